// The colours the editor's areas share (ARGB); each area keeps its own special ones beside its drawing.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace kui::palette
{
constexpr juce::uint32 text = 0xffe9e5dc;
constexpr juce::uint32 accent = 0xffd9b97a;
constexpr juce::uint32 muted = 0xff9a93a3;
constexpr juce::uint32 dim = 0xff6c6773;
} // namespace kui::palette
