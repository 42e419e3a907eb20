// Pointer routing: hover fields, cursor shapes, the press priority, drag, release and wheel.
#include "editor/Content.h"

#include "engine/KestoProcessor.h"

namespace kui
{
namespace
{
// Header and magic-strip controls, content units.
const juce::Rectangle<float> bypassButton { 396.0f, 14.0f, 148.0f, 44.0f };
const juce::Rectangle<float> soundBox { 560.0f, 14.0f, 380.0f, 44.0f };
const juce::Rectangle<float> saveButton { 952.0f, 14.0f, 104.0f, 44.0f };
const juce::Rectangle<float> mixControl { 1340.0f, 16.0f, 40.0f, 40.0f };
const juce::Rectangle<float> gearButton { 1530.0f, 16.0f, 44.0f, 40.0f };
const juce::Rectangle<float> randomiserButton { 1030.0f, 102.0f, 56.0f, 56.0f };

const std::array<juce::Rectangle<float>, 4> modeButtons { {
    { 490.0f, 115.0f, 70.0f, 30.0f },
    { 562.0f, 115.0f, 86.0f, 30.0f },
    { 650.0f, 115.0f, 56.0f, 30.0f },
    { 708.0f, 115.0f, 92.0f, 30.0f },
} };

const std::array<juce::Rectangle<float>, 3> intensityButtons { {
    { 816.0f, 115.0f, 68.0f, 30.0f },
    { 886.0f, 115.0f, 68.0f, 30.0f },
    { 956.0f, 115.0f, 58.0f, 30.0f },
} };

// Codes are 0..3 for the mode buttons, 10..12 for the intensity buttons, 20 for the randomiser and
// -1 elsewhere. For example, (900, 130) falls in the second intensity button's 886..954 span and
// gives 11.
int randomiserControlAt (juce::Point<float> pt)
{
    for (int i = 0; i < (int) modeButtons.size(); ++i)
        if (modeButtons[(size_t) i].contains (pt))
            return i;
    for (int i = 0; i < (int) intensityButtons.size(); ++i)
        if (intensityButtons[(size_t) i].contains (pt))
            return 10 + i;
    return randomiserButton.contains (pt) ? 20 : -1;
}

// Returns the first LFO row, counting from 0, whose bounds hold the point, or -1.
int lfoRowAt (juce::Point<float> pt)
{
    for (int n = 0; n < kesto::numLfos; ++n)
        if (Content::lfoRowBounds (n).contains (pt))
            return n;
    return -1;
}
} // namespace

// Any clickable control wins the pointing hand first, even over a band column. Band columns get
// the vertical resize cursor. Pedal bodies and LFO grab areas get the dragging hand.
juce::MouseCursor Content::cursorFor (juce::Point<float> pt) const
{
    const bool pointing = knobAt (pt) >= 0 || footswitchAt (pt) >= 0 || padlockAt (pt) >= 0
                       || randomiserControlAt (pt) >= 0 || lfoSelectorAt (pt) >= 0
                       || resetBandsBounds().contains (pt) || soundBox.contains (pt) || saveButton.contains (pt)
                       || bypassButton.contains (pt) || gearButton.contains (pt) || mixControl.contains (pt);
    if (pointing)
        return juce::MouseCursor::PointingHandCursor;
    if (bandColumnAt (pt) >= 0)
        return juce::MouseCursor::UpDownResizeCursor;

    bool grab = pedalBodyAt (pt) >= 0;
    for (int n = 0; n < kesto::numLfos && ! grab; ++n)
        grab = lfoGrabBounds (n).contains (pt);
    return grab ? juce::MouseCursor::DraggingHandCursor : juce::MouseCursor::NormalCursor;
}

// Every hover field is refreshed from the same point before the cursor is chosen. hoveredBand uses
// 100 for the reset button so it never collides with a band index.
void Content::mouseMove (const juce::MouseEvent& e)
{
    const auto pt = e.position;
    updateBoardHover (pt);
    hoveredKnob = knobAt (pt);
    bypassHovered = bypassButton.contains (pt);
    updatePadlockHover (pt);
    hoveredRandomiserControl = randomiserControlAt (pt);
    hoveredBand = resetBandsBounds().contains (pt) ? 100 : bandColumnAt (pt);
    hoveredLfoSelector = lfoSelectorAt (pt);
    setMouseCursor (cursorFor (pt));
}

void Content::mouseExit (const juce::MouseEvent&)
{
    hoveredPedal = hoveredKnob = hoveredPadlock = -1;
    hoveredRandomiserControl = hoveredBand = hoveredLfoSelector = -1;
}

// All press state is cleared first, so a press that hits nothing leaves no drag from the last one.
// A popup-menu click only opens a knob or LFO row menu. A left press is offered to the header,
// magic strip, padlocks, knobs, footswitches, pedal bodies, LFO rows and reset in that order; the
// first hit returns, and the band panel gets whatever is left.
void Content::mouseDown (const juce::MouseEvent& e)
{
    const auto pt = e.position;
    mouseDownPosition = pt;
    draggedKnob = gainDragBand = lfoDragSource = depthDragLfo = pedalDrag = pressedFootswitch = -1;
    mixDragging = randomiserArmed = movedSincePress = false;

    if (e.mods.isPopupMenu())
    {
        if (const auto knob = knobAt (pt); knob >= 0)
            knobContextMenu (knob, e);
        else if (const auto row = lfoRowAt (pt); row >= 0)
            lfoRowContextMenu (row, e);
        return;
    }

    if (! e.mods.isLeftButtonDown())
        return;

    if (soundBox.contains (pt))            { presetSelectorPressed (pt.x); return; }
    if (saveButton.contains (pt))          { saveButtonPressed(); return; }
    if (bypassButton.contains (pt))        { bypassPressed(); return; }
    if (gearButton.contains (pt))          { settingsPressed(); return; }
    if (mixControl.contains (pt))
    {
        mixDragging = true;
        dragStartValue = parameterValue ("mix");
        return;
    }
    for (int i = 0; i < (int) modeButtons.size(); ++i)
        if (modeButtons[(size_t) i].contains (pt)) { styleButtonPressed (i); return; }
    for (int i = 0; i < (int) intensityButtons.size(); ++i)
        if (intensityButtons[(size_t) i].contains (pt)) { intensityButtonPressed (i); return; }
    // The randomiser only arms on press. mouseUp fires it only if the release is still over the
    // button, so sliding off cancels it.
    if (randomiserButton.contains (pt))    { randomiserArmed = true; return; }

    for (int p = 0; p < numPedals; ++p)
        if (padlockBounds (p).contains (pt)) { padlockPressed (p); return; }

    if (const auto knob = knobAt (pt); knob >= 0)        { knobPressed (knob, e); return; }
    if (const auto p = footswitchAt (pt); p >= 0)        { footswitchPressed (p); return; }
    if (const auto p = pedalBodyAt (pt); p >= 0)         { pedalBodyPressed (p); return; }
    if (const auto row = lfoRowAt (pt); row >= 0)        { lfoRowPressed (row, e); return; }
    if (resetBandsBounds().contains (pt))                { resetBandsPressed(); return; }
    bandMouseDown (e);
}

void Content::mouseDrag (const juce::MouseEvent& e)
{
    // Moves of 3 units or less from the press point do not count as movement, so a shaky click on
    // a pedal is not treated as a drag.
    if (e.position.getDistanceFrom (mouseDownPosition) > 3.0f)
        movedSincePress = true;
    // Shift scales drag movement to a fifth. Only one drag handler runs, chosen by which press
    // state mouseDown set.
    const auto fine = e.mods.isShiftDown() ? 0.2f : 1.0f;

    if (draggedKnob >= 0)         knobDragged (e, fine);
    else if (mixDragging)         mixDragged (e, fine);
    else if (gainDragBand >= 0)   bandMouseDrag (e, fine);
    else if (depthDragLfo >= 0)   depthDragged (e, fine);
    else if (lfoDragSource >= 0)  lfoDragged (e);
    else if (pedalDrag >= 0)      pedalDragged (e.position);
}

void Content::mouseUp (const juce::MouseEvent& e)
{
    if (draggedKnob >= 0)
        knobReleased();
    if (pressedFootswitch >= 0)
        footswitchReleased (e.position);
    if (randomiserArmed && randomiserButton.contains (e.position))
        randomiseReleased();
    if (lfoDragSource >= 0)
        lfoDropped (e);
    // A pedal press that never moved past the threshold ends without calling pedalReleased.
    if (pedalDrag >= 0 && movedSincePress)
        pedalReleased();

    // Every press and drag field goes back to -1 or false after handling, including lfoDropKnob,
    // so the next press starts clean.
    depthDragLfo = pressedFootswitch = pedalDrag = gainDragBand = lfoDragSource = lfoDropKnob = draggedKnob = -1;
    mixDragging = randomiserArmed = false;
}

void Content::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // The knob and band checks are separate ifs, so a point that reports both sends the wheel to
    // each.
    if (const auto knob = knobAt (e.position); knob >= 0)
        knobWheel (knob, wheel);
    if (bandColumnAt (e.position) >= 0)
        bandMouseWheel (e, wheel);
}

} // namespace kui
