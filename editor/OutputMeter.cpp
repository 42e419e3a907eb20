// The output meter: loudness readout and level history bars.
#include "editor/OutputMeter.h"

#include <cmath>

#include "editor/Knobs.h"
#include "editor/Layout.h"
#include "editor/Palette.h"
#include "engine/PublishedValues.h"

namespace kui
{
namespace
{
// The bars mirror about this line: each spans centreY - h to centreY + h, so the tallest
// half-height of 108.48 stays inside barsBounds (734 to 952).
constexpr float centreY = 843.0f;
} // namespace

OutputMeter::OutputMeter (const ProcessorLink& l, const Assets& a) : link (l), assets (a) {}

juce::String OutputMeter::loudnessText (float lufs)
{
    // Written as a negated comparison so a NaN reading, for which every comparison is false, also
    // shows "-- LUFS".
    if (! (lufs > -69.0f))
        return "-- LUFS";
    return juce::String (lufs, 1) + " LUFS";
}

float OutputMeter::barHalfHeight (int i) const
{
    // Bar 0 reads the entry 156 places behind the write index, and bar 155 reads the one just
    // before it.
    const auto entry = link.historyEntry (link.historyWriteIndex() - numBars + i);
    const auto v = std::isfinite (entry) ? juce::jlimit (0.0f, 1.0f, entry) : 0.0f;
    // The 0.7 power lifts quiet levels: v = 0.5 gives 0.616 × 108.48 ≈ 66.8. The floor of 1 keeps
    // silence visible as a 2-unit stroke.
    return std::max (std::pow (v, 0.7f) * 226.0f * 0.48f, 1.0f);
}

void OutputMeter::paint (juce::Graphics& g) const
{
    // The whole meter lies in the meter panel, so a repaint that misses the panel draws nothing.
    if (! g.clipRegionIntersects (layout::meterPanel.toNearestInt()))
        return;
    g.setFont (makeFont (assets, 2, 10.0f, 0.25f));
    g.setColour (juce::Colour (palette::muted));
    g.drawText ("SALIDA", juce::Rectangle<float> (1252.0f, 702.0f, 120.0f, 14.0f), juce::Justification::centredLeft, false);

    g.setFont (makeFont (assets, 3, 11.0f));
    g.setColour (juce::Colour (palette::accent));
    g.drawText (loudnessText (link.loudness()), readoutBounds(), juce::Justification::centredRight, false);

    g.setColour (juce::Colour (0xff25222b));
    g.fillRect (1250.0f, centreY, 312.0f, 1.0f);

    // The gradient runs horizontally across the 312-unit span of bars: LFO colour 0 at the left,
    // colour 2 in the middle and colour 1 at the right.
    juce::ColourGradient gradient (Knobs::lfoColour (0), 1250.0f, 0.0f, Knobs::lfoColour (1), 1562.0f, 0.0f, false);
    gradient.addColour (0.5, Knobs::lfoColour (2));
    g.setGradientFill (gradient);
    juce::RectangleList<float> bars;
    for (int i = 0; i < numBars; ++i)
    {
        const auto h = barHalfHeight (i);
        // Bars are 2 units apart and 1.4 wide, so 156 of them fill exactly 312 units.
        bars.addWithoutMerging ({ 1250.0f + 2.0f * (float) i, centreY - h, 1.4f, 2.0f * h });
    }
    g.fillRectList (bars);

    g.setFont (makeFont (assets, 2, 9.0f));
    g.setColour (juce::Colour (palette::dim));
    g.drawText (utf8 ("\xc3\xbaltimos 4 segundos"), juce::Rectangle<float> (1252.0f, 964.0f, 200.0f, 14.0f),
                juce::Justification::centredLeft, false);
}

void OutputMeter::collectChanges (juce::RectangleList<float>& changed)
{
    const auto text = loudnessText (link.loudness());
    // The formatted text is compared rather than the value, so changes finer than 0.1 LUFS cause
    // no repaint.
    if (! known || text != lastText)
        changed.add (readoutBounds());
    lastText = text;

    // Before the first call nothing is stored, so both regions are added once.
    bool moved = ! known;
    for (int i = 0; i < numBars; ++i)
    {
        const auto h = barHalfHeight (i);
        // Every height is stored even after a change is found, so the next call compares against
        // the current bars.
        moved = moved || h != lastBars[(size_t) i];
        lastBars[(size_t) i] = h;
    }
    if (moved)
        changed.add (barsBounds());
    known = true;
}

} // namespace kui
