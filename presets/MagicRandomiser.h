// The magic randomiser: a new sound, name and subtitle from a style, an intensity and the padlocks.
#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include "engine/PresetState.h"

/** Builds a new sound from current, reading "style", "inten" and "lock0".."lock5" from the
    "UI" tree. Locked pedals keep their switch, knobs and chain position. Changes nothing
    itself: no parameter, display string, history entry or UI property. Message thread.
    This overload draws from a fresh, randomly seeded juce::Random. */
PresetState generateMagicState (const PresetState& current, const juce::ValueTree& uiTree);

/** The same roll drawing from the given source, so that a seed reproduces it. */
PresetState generateMagicState (const PresetState& current, const juce::ValueTree& uiTree, juce::Random& random);

namespace magic
{
/** round(2x) / 2 with halves away from zero: the half-decibel grid of the band gains. */
float roundToHalf (float x) noexcept;
} // namespace magic
