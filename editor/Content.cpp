// The content component: composes the areas, paints them in order, runs the tick and routes the pointer.
#include "editor/Content.h"

#include "plugin/KestoPlugin.h"

namespace kui
{
using controls::HeaderControl;

Content::Content (KestoPlugin& processor, std::shared_ptr<Assets> sharedAssets)
    : assets (std::move (sharedAssets)),
      link (processor),
      boardArea (link, *assets),
      knobArea (link, *assets, boardArea),
      screenArea (*assets),
      lfoArea (link, *assets, knobArea, hover),
      bandArea (link, *assets, hover),
      meterArea (link, *assets)
{
    showMenu = [this] (const juce::PopupMenu& menu, juce::Point<float> at, std::function<void (int)> done)
    {
        showMenuAtPointer (menu, at, std::move (done));
    };

    setOpaque (true);
    setSize (1600, 1010);
}

Content::~Content() = default;

void Content::resized() {}

void Content::showMenuAtPointer (const juce::PopupMenu& menu, juce::Point<float> at, std::function<void (int)> done)
{
    const auto screen = localPointToGlobal (at).roundToInt();
    juce::Component::SafePointer<Content> alive (this);
    juce::PopupMenu (menu).showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea ({ screen.x, screen.y, 1, 1 }),
                        [alive, done = std::move (done)] (int result)
                        {
                            if (alive != nullptr)
                                done (result);
                        });
}

//==============================================================================
void Content::paint (juce::Graphics& g)
{
    const auto pixelScale = g.getInternalContext().getPhysicalPixelScaleFactor();

    boardArea.paintBase (g, pixelScale);
    ++paints;

    // The header strip is drawn here.

    {
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (Board::boardClip.toNearestInt());
        boardArea.paintPedals (g, pixelScale, [this] (juce::Graphics& pg, const PedalPose& pose)
        {
            screenArea.paintOnPedal (pg, pose.pedal, pose.screenQuad (*assets));
            knobArea.paint (pg, pose);
        });
    }

    if (boardArea.isBypassed())
        boardArea.paintBypassOverlay (g);
    boardArea.paintPadlocks (g);

    // The magic strip is drawn here.

    lfoArea.paint (g);
    bandArea.paint (g);
    meterArea.paint (g);
    lfoArea.paintCable (g); // above everything
}

void Content::tick (double dt)
{
    clockSeconds += dt;
    bandArea.updateSpectrum (dt);
    lfoArea.recordScope();
    boardArea.tick (dt, clockSeconds);
    knobArea.advanceMorphs (clockSeconds);
    boardArea.commitPendingOrder (clockSeconds);
    if (boardArea.hasPainted())
        boardArea.decodeSomeFrames (clockSeconds);
    tickScreens (dt);

    // Only what changed is painted again: an idle board costs next to nothing. Every area
    // reports the rectangles whose pixels it changed since the last tick.
    juce::RectangleList<float> changed;
    boardArea.collectChanges (changed);
    knobArea.collectChanges (changed);
    std::array<PedalScreens::Window, kesto::numPedals> screenWindows;
    for (int p = 0; p < kesto::numPedals; ++p)
        screenWindows[(size_t) p] = boardArea.pose (p).screenQuad (*assets);
    screenArea.collectChanges (changed, screenWindows);
    lfoArea.collectChanges (changed);
    bandArea.collectChanges (changed);
    meterArea.collectChanges (changed);

    repaintArea.clear();
    for (const auto& r : changed)
        repaintArea.add (r.getSmallestIntegerContainer().expanded (2));
    repaintArea.consolidate();
    for (const auto& r : repaintArea)
        repaint (r);
}

void Content::tickScreens (double dt)
{
    PedalScreens::Inputs in;
    in.tempo = link.tempo();
    for (int p = 0; p < kesto::numPedals; ++p)
    {
        auto& pedal = in.pedals[(size_t) p];
        pedal.ledLevel = boardArea.pedal (p).ledLevel;
        for (int k = 0; k < kesto::numKnobsPerPedal; ++k)
            pedal.knobs[(size_t) k] = knobArea.displayedValue (kesto::numKnobsPerPedal * p + k);
        pedal.level = link.pedalLevel (p);
    }
    screenArea.tick (dt, in);
}

//==============================================================================
// Pointer routing.

juce::MouseCursor Content::cursorFor (juce::Point<float> pt) const
{
    const bool pointing = knobArea.knobAt (pt) >= 0 || boardArea.footswitchAt (pt) >= 0 || boardArea.padlockAt (pt) >= 0
                       || controls::randomiserControlAt (pt).kind != controls::RandomiserControl::Kind::none
                       || controls::lfoSelectorAt (pt).kind != controls::LfoSelector::Kind::none
                       || controls::resetBandsBounds().contains (pt)
                       || controls::headerControlAt (pt) != HeaderControl::none;
    if (pointing)
        return juce::MouseCursor::PointingHandCursor;
    if (controls::bandColumnAt (pt) >= 0)
        return juce::MouseCursor::UpDownResizeCursor;
    if (boardArea.pedalBodyAt (pt) >= 0 || controls::isOverLfoGrabArea (pt))
        return juce::MouseCursor::DraggingHandCursor;
    return juce::MouseCursor::NormalCursor;
}

void Content::mouseMove (const juce::MouseEvent& e)
{
    const auto pt = e.position;
    boardArea.updateHover (pt);
    knobArea.updateHover (pt);
    hover.bypass = controls::headerControlBounds (HeaderControl::bypass).contains (pt);
    hover.randomiser = controls::randomiserControlAt (pt);
    hover.band = controls::bandTargetAt (pt);
    hover.lfoSelector = controls::lfoSelectorAt (pt);
    setMouseCursor (cursorFor (pt));
}

void Content::mouseExit (const juce::MouseEvent&)
{
    boardArea.clearHover();
    knobArea.clearHover();
    hover.randomiser = {};
    hover.band = {};
    hover.lfoSelector = {};
}

void Content::mouseDown (const juce::MouseEvent& e)
{
    const auto pt = e.position;
    pressState = { pt, false, false };
    knobArea.endPress();
    boardArea.endPress();
    lfoArea.endPress();
    bandArea.endPress();

    if (e.mods.isPopupMenu())
    {
        if (const auto knob = knobArea.knobAt (pt); knob >= 0)
            showMenu (knobArea.contextMenu (knob), pt, [this, knob] (int result) { knobArea.applyMenuResult (knob, result); });
        else if (const auto lfo = controls::lfoRowAt (pt); lfo >= 0)
            showMenu (lfoArea.rowMenu (lfo), pt, [this, lfo] (int result) { lfoArea.applyRowMenuResult (lfo, result); });
        return;
    }

    if (! e.mods.isLeftButtonDown())
        return;

    switch (controls::headerControlAt (pt))
    {
        case HeaderControl::mix:
            knobArea.pressMix();
            return;
        case HeaderControl::soundBox:
        case HeaderControl::save:
        case HeaderControl::bypass:
        case HeaderControl::gear:
            return; // the header's own actions take these presses
        case HeaderControl::none:
            break;
    }

    using RandomiserKind = controls::RandomiserControl::Kind;
    if (const auto control = controls::randomiserControlAt (pt); control.kind != RandomiserKind::none)
    {
        pressState.randomiserArmed = control.kind == RandomiserKind::randomiser;
        return;
    }

    if (const auto p = boardArea.padlockAt (pt); p >= 0)      { boardArea.pressPadlock (p); return; }
    if (const auto knob = knobArea.knobAt (pt); knob >= 0)    { knobArea.press (knob, e.getNumberOfClicks()); return; }
    if (const auto p = boardArea.footswitchAt (pt); p >= 0)   { boardArea.pressFootswitch (p); return; }
    if (const auto p = boardArea.pedalBodyAt (pt); p >= 0)    { boardArea.pressBody (p); return; }
    if (controls::lfoRowAt (pt) >= 0)
    {
        if (const auto id = lfoArea.press (pt); id.isNotEmpty())
            showMenu (lfoArea.choiceMenu (id), pt, [this, id] (int result) { lfoArea.applyChoice (id, result); });
        return;
    }
    bandArea.press (pt, e.getNumberOfClicks());
}

void Content::mouseDrag (const juce::MouseEvent& e)
{
    if (e.position.getDistanceFrom (pressState.downAt) > 3.0f)
        pressState.moved = true;
    const auto fine = e.mods.isShiftDown() ? 0.2f : 1.0f;

    if (knobArea.draggedKnob() >= 0)
        knobArea.drag (e.position, pressState.downAt, fine);
    else if (knobArea.isMixDragging())
        knobArea.dragMix (e.position, pressState.downAt, fine);
    else if (bandArea.gainDragBand() >= 0)
        bandArea.drag (e.position, pressState.downAt, fine);
    else if (lfoArea.depthDragLfo() >= 0 || lfoArea.lfoDragSource() >= 0)
        lfoArea.drag (e.position);
    else if (boardArea.draggedPedal() >= 0)
        boardArea.dragBody (e.position, pressState.downAt, pressState.moved);
}

void Content::mouseUp (const juce::MouseEvent& e)
{
    knobArea.endPress();
    lfoArea.release (e.position);
    boardArea.release (e.position, pressState.moved);
    boardArea.endPress();
    lfoArea.endPress();
    bandArea.endPress();
    pressState.randomiserArmed = false;
}

void Content::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (const auto knob = knobArea.knobAt (e.position); knob >= 0)
        knobArea.wheel (knob, wheel.deltaY);
    bandArea.wheel (e.position, wheel.deltaY);
}

} // namespace kui
