// Hit areas of the header, magic-strip and bottom-panel controls, in content units.
#include "editor/Controls.h"

#include <array>
#include <cmath>

#include "engine/BandSplitter.h"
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

constexpr std::array<float, kesto::numBands + 1> bandEdgesHz {
    20.0f, (float) BandSplitter::crossoverHz[0], (float) BandSplitter::crossoverHz[1], (float) BandSplitter::crossoverHz[2], 20000.0f
};

// 20 Hz at x 394 to 20 kHz at x 1206, logarithmic.
float xOfFrequency (float hz) { return 394.0f + 812.0f * std::log (hz / 20.0f) / std::log (1000.0f); }
} // namespace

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

HeaderControl headerControlAt (juce::Point<float> pt)
{
    for (auto c : { HeaderControl::soundBox, HeaderControl::save, HeaderControl::bypass,
                    HeaderControl::gear, HeaderControl::mix })
        if (headerControlBounds (c).contains (pt))
            return c;
    return HeaderControl::none;
}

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

juce::Rectangle<float> lfoRowBounds (int lfo)
{
    return { 40.0f, 726.0f + 84.0f * (float) lfo, 308.0f, 74.0f };
}

juce::Rectangle<float> lfoGrabBounds (int lfo)
{
    return { 136.0f, 732.0f + 84.0f * (float) lfo, 202.0f, 44.0f };
}

int lfoRowAt (juce::Point<float> pt)
{
    for (int n = 0; n < kesto::numLfos; ++n)
        if (lfoRowBounds (n).contains (pt))
            return n;
    return -1;
}

bool isOverLfoGrabArea (juce::Point<float> pt)
{
    for (int n = 0; n < kesto::numLfos; ++n)
        if (lfoGrabBounds (n).contains (pt))
            return true;
    return false;
}

LfoSelector lfoSelectorAt (juce::Point<float> pt)
{
    for (int n = 0; n < kesto::numLfos; ++n)
    {
        const auto y = 84.0f * (float) n;
        if (juce::Rectangle<float> (50.0f, 754.0f + y, 72.0f, 18.0f).contains (pt))
            return { LfoSelector::Kind::shape, n };
        if (juce::Rectangle<float> (50.0f, 774.0f + y, 72.0f, 18.0f).contains (pt))
            return { LfoSelector::Kind::rate, n };
    }
    return {};
}

float bandEdgeHz (int edge) { return bandEdgesHz[(size_t) edge]; }

juce::Rectangle<float> resetBandsBounds()
{
    return { 1110.0f, 700.0f, 96.0f, 26.0f };
}

int bandColumnAt (juce::Point<float> pt)
{
    if (pt.y < 734.0f || pt.y >= 962.0f)
        return -1;
    for (int n = 0; n < kesto::numBands; ++n)
        if (pt.x >= xOfFrequency (bandEdgesHz[(size_t) n]) && pt.x < xOfFrequency (bandEdgesHz[(size_t) n + 1]))
            return n;
    return -1;
}

BandTarget bandTargetAt (juce::Point<float> pt)
{
    if (resetBandsBounds().contains (pt))
        return { BandTarget::Kind::reset, 0 };
    if (const auto band = bandColumnAt (pt); band >= 0)
        return { BandTarget::Kind::column, band };
    return {};
}

} // namespace kui::controls
