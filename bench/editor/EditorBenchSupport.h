// What the editor benchmarks share with the window's repaint.
#pragma once

#include "editor/Content.h"

namespace editorbench
{
/** The window pixels the content's last tick asked to repaint, at a window scale. */
inline juce::RectangleList<int> askedPixels (const kui::Content& content, float scale)
{
    juce::RectangleList<int> pixels;
    for (const auto& r : content.lastRepaintArea())
        pixels.add (r.toFloat().transformedBy (juce::AffineTransform::scale (scale)).getSmallestIntegerContainer());
    return pixels;
}
} // namespace editorbench
