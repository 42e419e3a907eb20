// Where the editor's areas sit: the content size, every area's and row's rectangle, the spectrum's axis,
// and the window-scale limits. All in content units; the areas draw their own details inside these.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace kui::layout
{

/** The content's logical size; the editor scales it to the window. */
constexpr int contentWidth = 1600;
constexpr int contentHeight = 1010;
/** Window size / content size: the limits and the first window's. */
constexpr float minimumScale = 0.6f;
constexpr float maximumScale = 1.5f;
constexpr float defaultScale = 0.8f;

inline const juce::Rectangle<float> content { 0.0f, 0.0f, (float) contentWidth, (float) contentHeight };
/** The header strip, its rule just below. */
inline const juce::Rectangle<float> header { 0.0f, 0.0f, (float) contentWidth, 72.0f };
/** The header's tempo display, between "Guardar" and the input meter. */
inline const juce::Rectangle<float> tempoDisplay { 1068.0f, 14.0f, 150.0f, 44.0f };
/** The board panel (corner 22); the canvas of the board picture fills its top 552 units. */
inline const juce::Rectangle<float> board { 24.0f, 92.0f, 1552.0f, 584.0f };
inline const juce::Rectangle<float> boardCanvas { 24.0f, 92.0f, 1552.0f, 552.0f };
/** Inside the board, where pedals are drawn. */
inline const juce::Rectangle<float> boardClip { 30.0f, 98.0f, 1540.0f, 572.0f };
inline const juce::Rectangle<float> hintLine { 24.0f, 650.0f, 1552.0f, 14.0f };

/** The three bottom panels. */
inline const juce::Rectangle<float> lfoPanel { 24.0f, 690.0f, 340.0f, 300.0f };
inline const juce::Rectangle<float> bandPanel { 378.0f, 690.0f, 844.0f, 300.0f };
inline const juce::Rectangle<float> meterPanel { 1236.0f, 690.0f, 340.0f, 300.0f };

/** LFO row n (0..2) and the scope area a drag starts from. */
inline float lfoRowTop (int lfo) { return 726.0f + 84.0f * (float) lfo; }
inline juce::Rectangle<float> lfoRow (int lfo) { return { 40.0f, lfoRowTop (lfo), 308.0f, 74.0f }; }
inline juce::Rectangle<float> lfoGrab (int lfo) { return { 136.0f, lfoRowTop (lfo) + 6.0f, 202.0f, 44.0f }; }
/** The row's shape and rate selectors. */
inline juce::Rectangle<float> lfoShapeSelector (int lfo) { return { 50.0f, lfoRowTop (lfo) + 28.0f, 72.0f, 18.0f }; }
inline juce::Rectangle<float> lfoRateSelector (int lfo) { return { 50.0f, lfoRowTop (lfo) + 48.0f, 72.0f, 18.0f }; }

/** The spectrum well of the band panel: 20 Hz at its left edge to 20 kHz at its right, logarithmic. */
inline const juce::Rectangle<float> spectrumWell { 394.0f, 734.0f, 812.0f, 228.0f };
float spectrumX (float hz);
/** The band edges on that axis: 20 Hz, the band splitter's three crossovers, 20 kHz. */
float bandEdgeHz (int edge);
/** Band n's column of the well. */
juce::Rectangle<float> bandColumn (int band);
inline const juce::Rectangle<float> resetBands { 1110.0f, 700.0f, 96.0f, 26.0f };

} // namespace kui::layout
