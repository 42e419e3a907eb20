// LFO panel and output meter: rows, selectors, depth sliders, LFO cable and drop on a knob.
#include "editor/Content.h"

namespace kui
{

// Rows stack at an 84-unit pitch and are 74 units tall, which leaves a 10-unit gap between them.
// For example, row 1 is {40, 810, 308, 74}.
juce::Rectangle<float> Content::lfoRowBounds (int lfo)
{
    return { 40.0f, 726.0f + 84.0f * (float) lfo, 308.0f, 74.0f };
}

juce::Rectangle<float> Content::lfoGrabBounds (int lfo)
{
    return { 136.0f, 732.0f + 84.0f * (float) lfo, 202.0f, 44.0f };
}

// Returns 10 * lfo + 1 for the upper selector, 10 * lfo + 2 for the lower one, or -1 on a miss.
// For example, a point at x 60, y 845 lies in row 1's upper span, 838..856, so the result is 11.
int Content::lfoSelectorAt (juce::Point<float> pt) const
{
    for (int n = 0; n < kesto::numLfos; ++n)
    {
        const auto y = 84.0f * (float) n;
        if (juce::Rectangle<float> (50.0f, 754.0f + y, 72.0f, 18.0f).contains (pt))
            return 10 * n + 1;
        if (juce::Rectangle<float> (50.0f, 774.0f + y, 72.0f, 18.0f).contains (pt))
            return 10 * n + 2;
    }
    return -1;
}

void Content::tickLfoHistory() {}
void Content::paintLfoPanel (juce::Graphics&) {}
void Content::paintOutputMeter (juce::Graphics&) {}
void Content::paintLfoCable (juce::Graphics&) {}
void Content::lfoRowPressed (int, const juce::MouseEvent&) {}
void Content::lfoRowContextMenu (int, const juce::MouseEvent&) {}
void Content::depthDragged (const juce::MouseEvent&, float) {}
void Content::lfoDragged (const juce::MouseEvent&) {}
void Content::lfoDropped (const juce::MouseEvent&) {}

} // namespace kui
