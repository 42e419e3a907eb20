// One sound as a plain record: chain, switches, knobs, bands, LFOs, name and subtitle.
#pragma once

#include "engine/Parameters.h"

/** Used by the sound history, the randomiser and the recall. "mix", "input",
    "output" and "bypass" are not part of a sound. */
struct PresetState
{
    std::array<int, kesto::numPedals> order { 0, 1, 2, 3, 4, 5 };
    std::array<bool, kesto::numPedals> on {};
    std::array<float, kesto::numKnobSlots> knobs {};
    std::array<float, kesto::numBands> bandGain {};
    std::array<bool, kesto::numBands> bandMute {};
    std::array<bool, kesto::numBands> bandSolo {};
    std::array<int, kesto::numLfos> lfoShape {};
    std::array<int, kesto::numLfos> lfoRate {};
    std::array<int, kesto::numLfos> lfoTarget {};
    std::array<float, kesto::numLfos> lfoDepth {};
    juce::String name;
    juce::String subtitle;

    bool operator== (const PresetState&) const = default;
};
