// Where the header, magic-strip and bottom-panel controls are, and what a point over them means.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace kui::controls
{

/** Header controls, in the order a press is offered to them. */
enum class HeaderControl { none, soundBox, save, bypass, gear, mix };

/** Magic-strip buttons: a style (mode 0..3), an intensity (0..2) or the randomiser itself. */
struct RandomiserControl
{
    enum class Kind { none, mode, intensity, randomiser };
    Kind kind = Kind::none;
    int index = 0;

    bool operator== (const RandomiserControl&) const = default;
};

/** An LFO row's shape or rate selector. */
struct LfoSelector
{
    enum class Kind { none, shape, rate };
    Kind kind = Kind::none;
    int lfo = 0;

    bool operator== (const LfoSelector&) const = default;
};

/** A band column of the EQ panel, or its "Restablecer" button. */
struct BandTarget
{
    enum class Kind { none, column, reset };
    Kind kind = Kind::none;
    int band = 0;

    bool operator== (const BandTarget&) const = default;
};

juce::Rectangle<float> headerControlBounds (HeaderControl);
HeaderControl headerControlAt (juce::Point<float>);

RandomiserControl randomiserControlAt (juce::Point<float>);
juce::Rectangle<float> randomiserButtonBounds();

juce::Rectangle<float> lfoRowBounds (int lfo);
juce::Rectangle<float> lfoGrabBounds (int lfo);
int lfoRowAt (juce::Point<float>);
bool isOverLfoGrabArea (juce::Point<float>);
LfoSelector lfoSelectorAt (juce::Point<float>);

juce::Rectangle<float> resetBandsBounds();
/** The band column (20 Hz .. 20 kHz on a log axis across the spectrum well), or -1. */
int bandColumnAt (juce::Point<float>);
BandTarget bandTargetAt (juce::Point<float>);

} // namespace kui::controls
