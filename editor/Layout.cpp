// The editor's layout: the spectrum axis and the band columns on it.
#include "editor/Layout.h"

#include <array>
#include <cmath>

#include "engine/BandSplitter.h"
#include "engine/Parameters.h"

namespace kui::layout
{
namespace
{
constexpr std::array<float, kesto::numBands + 1> bandEdgesHz {
    20.0f, (float) BandSplitter::crossoverHz[0], (float) BandSplitter::crossoverHz[1], (float) BandSplitter::crossoverHz[2], 20000.0f
};
} // namespace

float spectrumX (float hz)
{
    // The axis spans 20 Hz to 20 kHz, a factor of 1000, so the log ratio runs from 0 at the left
    // edge to 1 at the right. For example, 632 Hz (about 20 × √1000) gives 0.5, which is x = 394 +
    // 406 = 800.
    return spectrumWell.getX() + spectrumWell.getWidth() * std::log (hz / 20.0f) / std::log (1000.0f);
}

float bandEdgeHz (int edge) { return bandEdgesHz[(size_t) edge]; }

juce::Rectangle<float> bandColumn (int band)
{
    const auto x = spectrumX (bandEdgeHz (band));
    // The column runs from edge `band` to edge `band + 1`, so `band` must be at most one less than
    // the last edge index.
    return { x, spectrumWell.getY(), spectrumX (bandEdgeHz (band + 1)) - x, spectrumWell.getHeight() };
}

} // namespace kui::layout
