// The twelve built-in sounds, expanded from compact records into parameter lists.
#pragma once

#include <utility>
#include <vector>

#include <juce_core/juce_core.h>

/** One built-in sound: a name and every non-excluded parameter as (identifier, real value),
    in the order order, pedals (switch then knobs), bands (gain, mute, solo), mix, LFOs. */
struct FactoryPreset
{
    juce::String name;
    std::vector<std::pair<juce::String, float>> values;
};

/** The twelve factory presets in menu order, 50 pairs each. Allocates; call once. */
std::vector<FactoryPreset> createFactoryPresets();
