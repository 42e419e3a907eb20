// Hit areas of the header, magic-strip and bottom-panel controls, in content units.
#include "editor/Controls.h"

#include <array>

#include "editor/Layout.h"
#include "engine/Parameters.h"

namespace kui::controls
{
namespace
{
const juce::Rectangle<float> bypassButton { 396.0f, 14.0f, 148.0f, 44.0f };
const juce::Rectangle<float> soundBox { 560.0f, 14.0f, 380.0f, 44.0f };
const juce::Rectangle<float> saveButton { 952.0f, 14.0f, 104.0f, 44.0f };
const juce::Rectangle<float> mixControl { 1340.0f, 16.0f, 40.0f, 40.0f };
const juce::Rectangle<float> gearButton { 1530.0f, 16.0f, 44.0f, 40.0f };
const juce::Rectangle<float> randomiserButton { 1030.0f, 102.0f, 56.0f, 56.0f };

const std::array<juce::Rectangle<float>, 4> modeButtons { {
    { 490.0f, 115.0f, 70.0f, 30.0f },
    { 562.0f, 115.0f, 86.0f, 30.0f },
    { 650.0f, 115.0f, 56.0f, 30.0f },
    { 708.0f, 115.0f, 92.0f, 30.0f },
} };

const std::array<juce::Rectangle<float>, 3> intensityButtons { {
    { 816.0f, 115.0f, 68.0f, 30.0f },
    { 886.0f, 115.0f, 68.0f, 30.0f },
    { 956.0f, 115.0f, 58.0f, 30.0f },
} };

} // namespace

// Maps each header control to its fixed rectangle. none, or any value outside the listed cases,
// gives an empty rectangle that contains no point.
juce::Rectangle<float> headerControlBounds (HeaderControl c)
{
    switch (c)
    {
        case HeaderControl::soundBox: return soundBox;
        case HeaderControl::save:     return saveButton;
        case HeaderControl::bypass:   return bypassButton;
        case HeaderControl::gear:     return gearButton;
        case HeaderControl::mix:      return mixControl;
        case HeaderControl::none:     break;
    }
    return {};
}

// Tests the controls in soundBox, save, bypass, gear, mix order and returns the first hit, or
// none.
HeaderControl headerControlAt (juce::Point<float> pt)
{
    for (auto c : { HeaderControl::soundBox, HeaderControl::save, HeaderControl::bypass,
                    HeaderControl::gear, HeaderControl::mix })
        if (headerControlBounds (c).contains (pt))
            return c;
    return HeaderControl::none;
}

// Mode buttons are tested before intensity buttons and then the randomiser. A miss returns the
// default: kind none with index 0.
RandomiserControl randomiserControlAt (juce::Point<float> pt)
{
    using Kind = RandomiserControl::Kind;
    for (int i = 0; i < (int) modeButtons.size(); ++i)
        if (modeButtons[(size_t) i].contains (pt))
            return { Kind::mode, i };
    for (int i = 0; i < (int) intensityButtons.size(); ++i)
        if (intensityButtons[(size_t) i].contains (pt))
            return { Kind::intensity, i };
    if (randomiserButton.contains (pt))
        return { Kind::randomiser, 0 };
    return {};
}

juce::Rectangle<float> randomiserButtonBounds() { return randomiserButton; }

juce::Rectangle<float> lfoRowBounds (int lfo) { return layout::lfoRow (lfo); }
juce::Rectangle<float> lfoGrabBounds (int lfo) { return layout::lfoGrab (lfo); }

// Returns the first LFO row, counting from 0, whose bounds contain the point, or -1.
int lfoRowAt (juce::Point<float> pt)
{
    for (int n = 0; n < kesto::numLfos; ++n)
        if (lfoRowBounds (n).contains (pt))
            return n;
    return -1;
}

// True when any LFO's grab area holds the point; it does not report which LFO.
bool isOverLfoGrabArea (juce::Point<float> pt)
{
    for (int n = 0; n < kesto::numLfos; ++n)
        if (lfoGrabBounds (n).contains (pt))
            return true;
    return false;
}

// For each LFO the shape selector is tested before the rate selector. The first hit wins, and a
// miss gives kind none.
LfoSelector lfoSelectorAt (juce::Point<float> pt)
{
    for (int n = 0; n < kesto::numLfos; ++n)
    {
        if (layout::lfoShapeSelector (n).contains (pt))
            return { LfoSelector::Kind::shape, n };
        if (layout::lfoRateSelector (n).contains (pt))
            return { LfoSelector::Kind::rate, n };
    }
    return {};
}

juce::Rectangle<float> resetBandsBounds() { return layout::resetBands; }

// Points above or below the spectrum well give -1 at once. Columns are half-open in x, from
// bandEdgeHz(n) inclusive to bandEdgeHz(n + 1) exclusive, so a point on a shared edge belongs to
// the higher band. Past the last edge the result is -1.
int bandColumnAt (juce::Point<float> pt)
{
    if (pt.y < layout::spectrumWell.getY() || pt.y >= layout::spectrumWell.getBottom())
        return -1;
    for (int n = 0; n < kesto::numBands; ++n)
        if (pt.x >= layout::spectrumX (layout::bandEdgeHz (n)) && pt.x < layout::spectrumX (layout::bandEdgeHz (n + 1)))
            return n;
    return -1;
}

// The reset button is tested before the columns, so it wins wherever it overlaps one. The reset
// target carries band 0.
BandTarget bandTargetAt (juce::Point<float> pt)
{
    if (resetBandsBounds().contains (pt))
        return { BandTarget::Kind::reset, 0 };
    if (const auto band = bandColumnAt (pt); band >= 0)
        return { BandTarget::Kind::column, band };
    return {};
}

} // namespace kui::controls
