// What the audio thread publishes for the editor: lock-free values and the monitor FIFO.
#pragma once

#include <array>
#include <atomic>
#include <type_traits>
#include <juce_core/juce_core.h>

#include "engine/Parameters.h"

/** Written by the audio thread with sequentially consistent exchanges, read by the
    editor's timer. The monitor FIFO is single-producer (audio) single-consumer (editor). */
struct PublishedValues
{
    /** The audio thread is the only writer: a value that has not changed needs no exchange,
        and a locked exchange stalls the pipeline. */
    template <typename T>
    static void publish (std::atomic<T>& slot, std::type_identity_t<T> value) noexcept
    {
        if (slot.load (std::memory_order_relaxed) != value)
            slot.exchange (value);
    }

    static constexpr int historySize = 512;
    static constexpr int monitorSize = 8192;

    std::atomic<float> inputLevel { 0.0f };
    std::atomic<float> outputLevel { 0.0f };
    std::atomic<float> loudness { -70.0f };
    std::atomic<float> tempo { 100.0f };
    std::atomic<bool> hostTempo { false }; // the tempo is the host's, not the player's
    std::array<std::atomic<float>, kesto::numLfos> lfoValue {};
    std::array<std::atomic<float>, kesto::numKnobSlots> modulatedKnob {};
    std::array<std::atomic<float>, kesto::numPedals> pedalLevel {};
    std::array<std::atomic<float>, historySize> history {};
    std::atomic<int> historyWriteIndex { 0 };

    juce::AbstractFifo monitorFifo { monitorSize };
    std::array<float, monitorSize> monitorBuffer {};

    PublishedValues()
    {
        for (auto& v : modulatedKnob)
            v.store (0.5f);
    }
};
