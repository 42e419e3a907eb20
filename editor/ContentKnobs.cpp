// Knobs of the pedals and the MIX control: hit test, drawing, drag, wheel, menu and morphs.
#include "editor/Content.h"

namespace kui
{

// No knob is hit-tested or drawn yet, so presses over a knob reach the footswitch and
// body tests below it in the routing.
int Content::knobAt (juce::Point<float>) const { return -1; }

void Content::paintKnobs (juce::Graphics&, int, const FrameGeometry&, float) {}
void Content::tickKnobs (int, double) {}
void Content::knobPressed (int, const juce::MouseEvent&) {}
void Content::knobDragged (const juce::MouseEvent&, float) {}
void Content::knobReleased() {}
void Content::knobWheel (int, const juce::MouseWheelDetails&) {}
void Content::knobContextMenu (int, const juce::MouseEvent&) {}
void Content::mixDragged (const juce::MouseEvent&, float) {}

} // namespace kui
