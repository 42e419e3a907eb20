// The sound the header shows (name and subtitle) and the history of sounds the arrows step through.
#pragma once

#include <optional>
#include <vector>

#include "engine/PresetState.h"

/** Owned by the plug-in so that it outlives every editor window; message thread only.
    The history keeps at most maxEntries sounds; after any change the position indexes an
    existing entry (-1 only while the history is empty). Nothing here is saved with the
    plug-in state. */
class SoundSession
{
public:
    static constexpr int maxEntries = 60;

    juce::String name { "Nuevo" };
    juce::String subtitle { "TODO APAGADO" };

    /** A captured sound given the name and subtitle the header shows. */
    PresetState named (PresetState sound) const;

    const std::vector<PresetState>& history() const noexcept { return entries; }
    int position() const noexcept { return current; }
    int size() const noexcept { return (int) entries.size(); }

    /** The live sound becomes the only entry (a preset was loaded, or nothing was kept yet). */
    void restart (const PresetState& live);
    /** The first entry when there is none yet: an editor opening for the first time. */
    void startIfEmpty (const PresetState& live);

    /** Before a new sound is added: drops the entries after the position, then keeps the live
        sound as the last entry (overwriting it, so that hand-made changes since the last recall
        stay in the history). */
    void keepLive (const PresetState& live);
    /** Appends a sound and moves to it; beyond maxEntries the oldest entry goes. */
    void append (const PresetState& sound);

    /** The position delta steps away, clamped to the history (no wrap-around), when it differs
        from the current one; the position then moves there. */
    std::optional<int> step (int delta);

private:
    std::vector<PresetState> entries;
    int current = -1;
};
