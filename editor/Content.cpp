// The content component: composes the areas, paints them in order, runs the tick and routes the pointer.
#include "editor/Content.h"

#include <cmath>

#include "editor/Layout.h"
#include "presets/SoundSession.h"

namespace kui
{
using controls::HeaderControl;

Content::Content (EditorHost& host, std::shared_ptr<Assets> sharedAssets)
    : assets (std::move (sharedAssets)),
      link (host),
      boardArea (link, *assets),
      knobArea (link, *assets, boardArea),
      screenArea (*assets),
      headerArea (link, *assets),
      magicArea (link, *assets),
      lfoArea (link, *assets, knobArea, hover),
      bandArea (link, *assets, hover),
      meterArea (link, *assets)
{
    headerActions = std::make_unique<HeaderActions> (link, *assets, boardArea, knobArea, headerArea, magicArea, *this,
                                                     [this] { return clockSeconds; }, onScale, gpuSwitch);
    // The first sound of the history is the one the editor opens on.
    link.session().startIfEmpty (link.captureSound());

    showMenu = [this] (const juce::PopupMenu& menu, juce::Point<float> at, std::function<void (int)> done)
    {
        showMenuAtPointer (menu, at, std::move (done));
    };

    setOpaque (true);
    setSize (layout::contentWidth, layout::contentHeight);
}

Content::~Content()
{
    // A recall cut short by the closing window still leaves the processor on the recalled sound.
    headerActions->finishRecall();
}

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

    {
        // Where a pasted screen will cover every pixel, the base beneath it need not be drawn:
        // an idle tick repaints little else than the screens.
        juce::Graphics::ScopedSaveState saved (g);
        for (int p = 0; p < kesto::numPedals; ++p)
            if (screenArea.isRendered (p) && boardArea.cachedFrame (p, Board::restFrame).isValid())
            {
                const auto covered = PedalScreens::coveredBounds (boardArea.pose (p).screenQuad (*assets))
                                         .getIntersection (layout::boardClip);
                const auto whole = juce::Rectangle<int>::leftTopRightBottom ((int) std::ceil (covered.getX()), (int) std::ceil (covered.getY()),
                                                                             (int) std::floor (covered.getRight()), (int) std::floor (covered.getBottom()));
                if (! covered.isEmpty() && ! whole.isEmpty())
                    g.excludeClipRegion (whole);
            }
        boardArea.paintBase (g, pixelScale);
    }

    headerArea.paint (g);

    {
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (layout::boardClip.toNearestInt());
        boardArea.paintPedals (g, pixelScale, [this] (juce::Graphics& pg, const PedalPose& pose)
        {
            screenArea.paintOnPedal (pg, pose.pedal, pose.screenQuad (*assets));
            knobArea.paint (pg, pose);
        });
        magicArea.paintFlash (g, clockSeconds);
    }

    if (boardArea.isBypassed())
        boardArea.paintBypassOverlay (g);
    boardArea.paintPadlocks (g);

    magicArea.paintStrip (g, clockSeconds);
    lfoArea.paint (g);
    bandArea.paint (g);
    meterArea.paint (g);
    magicArea.paintBolts (g, clockSeconds);
    lfoArea.paintCable (g); // above everything
}

void Content::tick (double dt)
{
    clockSeconds += dt;
    bandArea.updateSpectrum (dt);
    lfoArea.recordScope();
    boardArea.tick (dt, clockSeconds);
    knobArea.advanceMorphs (clockSeconds);
    knobArea.endRestingWheel (clockSeconds);
    bandArea.endRestingWheel (clockSeconds);
    magicArea.advance (clockSeconds);
    boardArea.commitPendingOrder (clockSeconds);
    if (boardArea.hasPainted())
        boardArea.decodeSomeFrames (clockSeconds);
    tickScreens (dt);

    // Only what changed is painted again: an idle board costs next to nothing. Every area
    // reports the rectangles whose pixels it changed since the last tick.
    juce::RectangleList<float> changed;
    boardArea.collectChanges (changed);
    knobArea.collectChanges (changed);
    headerArea.collectChanges (changed);
    magicArea.collectChanges (changed, clockSeconds);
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
    headerArea.setBypassHovered (hover.bypass);
    hover.randomiser = controls::randomiserControlAt (pt);
    magicArea.setHover (hover.randomiser);
    hover.band = controls::bandTargetAt (pt);
    hover.lfoSelector = controls::lfoSelectorAt (pt);
    setMouseCursor (cursorFor (pt));
}

void Content::mouseExit (const juce::MouseEvent&)
{
    boardArea.clearHover();
    knobArea.clearHover();
    hover.randomiser = {};
    magicArea.setHover ({});
    hover.band = {};
    hover.lfoSelector = {};
}

void Content::mouseDown (const juce::MouseEvent& e)
{
    const auto pt = e.position;
    pressState = { pt, false, false };
    magicArea.setArmed (false);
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
        case HeaderControl::soundBox: headerActions->presetSelectorPressed (pt.x); return;
        case HeaderControl::save:     headerActions->saveButtonPressed(); return;
        case HeaderControl::bypass:   headerActions->bypassPressed(); return;
        case HeaderControl::gear:     headerActions->settingsPressed(); return;
        case HeaderControl::none:
            break;
    }

    using RandomiserKind = controls::RandomiserControl::Kind;
    if (const auto control = controls::randomiserControlAt (pt); control.kind != RandomiserKind::none)
    {
        if (control.kind == RandomiserKind::mode)
            headerActions->styleButtonPressed (control.index);
        else if (control.kind == RandomiserKind::intensity)
            headerActions->intensityButtonPressed (control.index);
        pressState.randomiserArmed = control.kind == RandomiserKind::randomiser;
        magicArea.setArmed (pressState.randomiserArmed);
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
    if (pressState.randomiserArmed && controls::randomiserButtonBounds().contains (e.position))
        headerActions->randomiseReleased();
    boardArea.endPress();
    lfoArea.endPress();
    bandArea.endPress();
    pressState.randomiserArmed = false;
    magicArea.setArmed (false);
}

void Content::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (const auto knob = knobArea.knobAt (e.position); knob >= 0)
        knobArea.wheel (knob, wheel.deltaY, clockSeconds);
    bandArea.wheel (e.position, wheel.deltaY, clockSeconds);
}

} // namespace kui
