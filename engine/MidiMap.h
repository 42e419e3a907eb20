// Which MIDI controller drives which parameter, MIDI learn, and the program changes a foot
// controller sends, shared lock-free between the message thread and the audio thread.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include <juce_data_structures/juce_data_structures.h>

#include "engine/Parameters.h"

/** A controller is a CC number (0..127) on a channel (0..15 here; 1..16 as musicians count).
    One controller drives one parameter and a parameter has at most one controller: binding a
    controller elsewhere moves it, binding a parameter again replaces its controller.

    Threads: bind, forget, setSwitchMode, clear, readFrom, arm, cancelLearning and takeLearned
    belong to the message thread (or a host's state call). The audio thread only calls
    targetOf, switchModeOf, offerLearned and requestProgram; every member they touch is an
    atomic word, so neither side ever waits for the other or allocates. */
class MidiMap
{
public:
    static constexpr int numChannels = 16, numControllers = 128;

    /** How a controller moves a switch (a pedal's footswitch, BYPASS). A momentary foot switch
        sends 127 while pressed and 0 on release: each press flips the switch. A latching one
        sends 127 for on and 0 for off: the switch follows it. */
    enum class SwitchMode : std::uint8_t
    {
        momentary,
        latching,
    };

    struct Binding
    {
        int channel = -1;    // 0..15; -1 when unbound
        int controller = -1; // 0..127
        SwitchMode mode = SwitchMode::momentary;

        bool isBound() const noexcept { return channel >= 0; }
        bool operator== (const Binding&) const = default;
    };

    //==============================================================================
    // Message thread.
    void bind (int parameter, int channel, int controller);
    void forget (int parameter);
    void setSwitchMode (int parameter, SwitchMode);
    void clear();
    Binding bindingOf (int parameter) const noexcept;

    /** The next controller heard on any channel is bound to `parameter` (host index); arming
        another parameter, or cancelLearning, gives up the previous one. */
    void arm (int parameter);
    void cancelLearning();
    /** The parameter waiting for a controller, or -1. */
    int armedParameter() const noexcept { return armed.load(); }
    /** Binds the controller the audio thread heard for the armed parameter, if any: returns that
        parameter (learning is over), or -1 when nothing was heard yet. */
    int takeLearned();

    /** The program change the audio thread received last (0..127), or -1; each is handed out once. */
    int takeProgramRequest() noexcept { return programRequest.exchange (-1); }

    /** The mappings as a "MIDI" tree of "CC" children (parameter identifier, CC number, channel
        1..16, and for switches their mode). readFrom replaces every mapping by those of such a
        tree; entries that do not make sense are skipped, and an invalid tree leaves none. */
    juce::ValueTree toTree() const;
    void readFrom (const juce::ValueTree&);
    static inline const juce::Identifier treeType { "MIDI" };

    //==============================================================================
    // Audio thread.
    /** The parameter (host index) the controller drives, or -1. */
    int targetOf (int channel, int controller) const noexcept
    {
        return (int) targets[(size_t) (channel * numControllers + controller)].load (std::memory_order_relaxed) - 1;
    }
    SwitchMode switchModeOf (int parameter) const noexcept
    {
        return (SwitchMode) modes[(size_t) parameter].load (std::memory_order_relaxed);
    }
    bool isLearning() const noexcept { return armed.load (std::memory_order_relaxed) >= 0; }
    /** While learning: keeps the first controller heard for the message thread to bind. */
    void offerLearned (int channel, int controller) noexcept
    {
        int nothing = -1;
        heard.compare_exchange_strong (nothing, channel * numControllers + controller);
    }
    void requestProgram (int program) noexcept { programRequest.store (program); }

private:
    static constexpr int numSlots = numChannels * numControllers;

    std::array<std::atomic<std::int8_t>, numSlots> targets {};                 // parameter + 1, 0 unbound
    std::array<std::atomic<std::int16_t>, kesto::paramIndex::count> slots {};  // slot + 1, 0 unbound
    std::array<std::atomic<std::uint8_t>, kesto::paramIndex::count> modes {};  // SwitchMode
    std::atomic<int> armed { -1 }, heard { -1 }, programRequest { -1 };
};
