// The tempo the player sets: what REBOTE and the LFOs follow whenever the host reports none.
#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>

#include "engine/LfoBank.h"
#include "pedals/Rebote.h"

/** Written on the message thread (the editor, a restored state), read by the audio thread
    once per block: one lock-free atomic, mirrored into the "UI" tree so it is saved with the
    state. Presets never carry it. */
class PlayerTempo
{
public:
    /** The player's range is the one REBOTE's echo follows; until the player sets one, the
        tempo the engine takes when nobody gives one. */
    static constexpr double minimumBpm = ks::Rebote::minimumBpm, maximumBpm = ks::Rebote::maximumBpm;
    static constexpr double defaultBpm = HostTime {}.bpm;
    /** Its property in the "UI" tree. */
    static constexpr const char* uiKey = "tempo";

    /** Into the range; a value that is not a number gives the default. */
    static double clamp (double bpm) noexcept
    {
        return std::isfinite (bpm) ? std::clamp (bpm, minimumBpm, maximumBpm) : defaultBpm;
    }

    double get() const noexcept { return bpm.load (std::memory_order_relaxed); }
    void set (double newBpm) noexcept { bpm.store (clamp (newBpm), std::memory_order_relaxed); }

private:
    std::atomic<double> bpm { defaultBpm };
    static_assert (std::atomic<double>::is_always_lock_free);
};
