// The colours the editor's areas share (ARGB); each area keeps its own special ones beside its drawing.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace kui::palette
{
constexpr juce::uint32 text = 0xffe9e5dc;
constexpr juce::uint32 accent = 0xffd9b97a;
constexpr juce::uint32 muted = 0xff9a93a3;
constexpr juce::uint32 dim = 0xff6c6773;
/** The header's buttons: face, edge and the ink of their icons and words; the sunken well of its readouts. */
constexpr juce::uint32 face = 0xff19171d;
constexpr juce::uint32 edge = 0xff2c2932;
constexpr juce::uint32 ink = 0xffcfc8bb;
constexpr juce::uint32 well = 0xff0f0e12;
/** Warm lamp-lit figures: "Guardado", the tempo, a knob's readout, a locked padlock. */
constexpr juce::uint32 lit = 0xfff0d49c;
} // namespace kui::palette
