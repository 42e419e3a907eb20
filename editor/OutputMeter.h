// The "SALIDA" meter: the loudness readout and the mirrored four-second history of output peaks.
#pragma once

#include <array>

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/Assets.h"
#include "editor/ProcessorLink.h"

namespace kui
{

/** Message thread only; reads the loudness and the level history the audio thread publishes. */
class OutputMeter
{
public:
    static constexpr int numBars = 156;

    OutputMeter (const ProcessorLink&, const Assets&);

    void paint (juce::Graphics&) const;
    /** Adds the readout when its text changed and the bars when the history moved. */
    void collectChanges (juce::RectangleList<float>&);

    /** "-14.2 LUFS", or "-- LUFS" at -69 and below (silence). */
    static juce::String loudnessText (float lufs);
    /** Half the height of bar i (0 = oldest of the 156 most recent history entries). */
    float barHalfHeight (int i) const;

    static juce::Rectangle<float> readoutBounds() { return { 1416.0f, 700.0f, 144.0f, 18.0f }; }
    static juce::Rectangle<float> barsBounds() { return { 1250.0f, 734.0f, 312.0f, 218.0f }; }

private:
    const ProcessorLink& link;
    const Assets& assets;

    juce::String lastText;
    std::array<float, numBars> lastBars {};
    bool known = false;
};

} // namespace kui
