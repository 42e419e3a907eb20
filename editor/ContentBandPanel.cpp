// Band EQ panel: band columns, gains, mute and solo, "Restablecer" and the live spectrum.
#include "editor/Content.h"

#include <cmath>

#include "engine/KestoProcessor.h"

namespace kui
{
namespace
{
constexpr std::array<float, kesto::numBands + 1> bandEdgesHz { 20.0f, 120.0f, 1200.0f, 6000.0f, 20000.0f };

// 20 Hz at x 394 to 20 kHz at x 1206, logarithmic.
float xOfFrequency (float hz) { return 394.0f + 812.0f * std::log (hz / 20.0f) / std::log (1000.0f); }
} // namespace

juce::Rectangle<float> Content::resetBandsBounds()
{
    return { 1110.0f, 700.0f, 96.0f, 26.0f };
}

int Content::bandColumnAt (juce::Point<float> pt) const
{
    if (pt.y < 734.0f || pt.y >= 962.0f)
        return -1;
    for (int n = 0; n < kesto::numBands; ++n)
        if (pt.x >= xOfFrequency (bandEdgesHz[(size_t) n]) && pt.x < xOfFrequency (bandEdgesHz[(size_t) n + 1]))
            return n;
    return -1;
}

void Content::updateSampleRate()
{
    const auto rate = processor.getCurrentSampleRate();
    displaySampleRate = rate > 0.0 ? rate : 48000.0;
}

void Content::updateSpectrum (double) {}
void Content::paintBandPanel (juce::Graphics&) {}
void Content::resetBandsPressed() {}
void Content::bandMouseDown (const juce::MouseEvent&) {}
void Content::bandMouseDrag (const juce::MouseEvent&, float) {}
void Content::bandMouseWheel (const juce::MouseEvent&, const juce::MouseWheelDetails&) {}

} // namespace kui
