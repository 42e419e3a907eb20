// The content component: composes the areas, paints them in order, runs the tick and routes the pointer.
#include "editor/Content.h"

#include <cmath>

#include "editor/KeyCommands.h"
#include "editor/Layout.h"
#include "presets/SoundSession.h"

namespace kui
{
Content::Content (EditorHost& editorHost, std::shared_ptr<Assets> sharedAssets)
    : assets (std::move (sharedAssets)),
      host (editorHost),
      link (editorHost),
      boardArea (link, *assets),
      knobArea (link, *assets, boardArea),
      screenArea (*assets),
      headerArea (link, *assets),
      magicArea (link, *assets),
      tempoArea (link, *assets, *this),
      lfoArea (link, *assets, knobArea, areaMenu),
      bandArea (link, *assets),
      meterArea (link, *assets),
      midiArea (link, *assets, boardArea, knobArea, areaMenu),
      // The MIX control (the knobs') shares no point with the header's other controls or the
      // magic strip, and the knobs leave a left press on a padlock to the board.
      pointerAreas { &midiArea, &headerArea, &tempoArea, &magicArea, &knobArea, &boardArea, &lfoArea, &bandArea }
{
    headerActions = std::make_unique<HeaderActions> (link, *assets, boardArea, knobArea, headerArea, magicArea, *this,
                                                     [this] { return clockSeconds; }, onScale, gpuSwitch);
    edits = std::make_unique<UndoRedo> (link, *headerActions);
    headerArea.connect (*headerActions);
    magicArea.connect (*headerActions);
    // The first sound of the history is the one the editor opens on.
    link.session().startIfEmpty (link.captureSound());
    installSoundLoader();

    showMenu = [this] (const juce::PopupMenu& menu, juce::Point<float> at, std::function<void (int)> done)
    {
        showMenuAtPointer (menu, at, std::move (done));
    };
    // What a menu's choice writes is one undo step.
    areaMenu = [this] (const juce::PopupMenu& menu, juce::Point<float> at, std::function<void (int)> done)
    {
        showMenu (menu, at, [this, done = std::move (done)] (int result)
        {
            const EditRecorder::Group edit (link.edits());
            done (result);
        });
    };

    setOpaque (true);
    setWantsKeyboardFocus (true);
    setSize (layout::contentWidth, layout::contentHeight);
}

Content::~Content()
{
    // A recall cut short by the closing window still leaves the processor on the recalled sound.
    headerActions->finishRecall();
    if (host.soundLoaderOwner == this)
    {
        host.loadSoundInEditor = nullptr;
        host.soundLoaderOwner = nullptr;
    }
    midiArea.cancel();
}

void Content::installSoundLoader()
{
    // A program change recalls its sound as the preset menu does.
    host.loadSoundInEditor = [this] (int index) { headerActions->loadSound (index); };
    host.soundLoaderOwner = this;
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
    tempoArea.paint (g);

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
    midiArea.paint (g);
}

void Content::tick (double dt)
{
    // What the tick writes is a recall arriving, never an edit of its own.
    const EditRecorder::Replay replay (link.edits());
    clockSeconds += dt;
    bandArea.updateSpectrum (dt);
    lfoArea.recordScope();
    boardArea.tick (dt, clockSeconds);
    knobArea.advanceMorphs (clockSeconds);
    knobArea.endRestingWheel (clockSeconds);
    bandArea.endRestingWheel (clockSeconds);
    magicArea.advance (clockSeconds);
    // Another editor that took the program changes may have closed since.
    if (host.soundLoaderOwner == nullptr)
        installSoundLoader();
    // Escape must reach the content while a control waits for MIDI; a focus taken only for
    // that goes back when the learn ends, so the host keeps its keys as before.
    if (midiArea.waiting() >= 0)
    {
        midiArea.tick (clockSeconds);
        if (! focusedForMidi && isShowing() && ! hasKeyboardFocus (true))
        {
            focusedForMidi = true;
            grabKeyboardFocus();
        }
    }
    else if (focusedForMidi)
    {
        focusedForMidi = false;
        giveAwayKeyboardFocus();
    }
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
    tempoArea.collectChanges (changed);
    magicArea.collectChanges (changed, clockSeconds);
    std::array<PedalScreens::Window, kesto::numPedals> screenWindows;
    for (int p = 0; p < kesto::numPedals; ++p)
        screenWindows[(size_t) p] = boardArea.pose (p).screenQuad (*assets);
    screenArea.collectChanges (changed, screenWindows);
    lfoArea.collectChanges (changed);
    bandArea.collectChanges (changed);
    meterArea.collectChanges (changed);
    midiArea.collectChanges (changed);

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
    // Where areas meet, a control that points wins over a band column, and that over a grab.
    using C = juce::MouseCursor;
    const auto rank = [] (C::StandardCursorType c)
    {
        return c == C::PointingHandCursor ? 3 : c == C::UpDownResizeCursor ? 2 : c == C::DraggingHandCursor ? 1 : 0;
    };
    auto shown = C::NormalCursor;
    for (const auto* area : pointerAreas)
        if (const auto c = area->cursorAt (pt); rank (c) > rank (shown))
            shown = c;
    return shown;
}

void Content::mouseMove (const juce::MouseEvent& e)
{
    for (auto* area : pointerAreas)
        area->updateHover (e.position);
    setMouseCursor (cursorFor (e.position));
}

void Content::mouseExit (const juce::MouseEvent&)
{
    for (auto* area : pointerAreas)
        area->clearHover();
}

void Content::mouseDown (const juce::MouseEvent& e)
{
    pressState = { e.position, false };
    pressOwner = nullptr;
    pressEdit.emplace (link.edits());
    for (auto* area : pointerAreas)
        area->endPress();

    const auto pointer = Pointer::from (e, pressState.downAt, false);
    if (! pointer.popup && ! e.mods.isLeftButtonDown())
        return;
    for (auto* area : pointerAreas)
        if (area->hitTest (pointer.at) && area->pressAt (pointer))
        {
            pressOwner = area;
            return;
        }
}

void Content::mouseDrag (const juce::MouseEvent& e)
{
    if (e.position.getDistanceFrom (pressState.downAt) > 3.0f)
        pressState.moved = true;
    if (pressOwner != nullptr)
        pressOwner->dragTo (Pointer::from (e, pressState.downAt, pressState.moved));
}

void Content::mouseUp (const juce::MouseEvent& e)
{
    if (pressOwner != nullptr)
        pressOwner->releaseAt (Pointer::from (e, pressState.downAt, pressState.moved));
    pressOwner = nullptr;
    for (auto* area : pointerAreas)
        area->endPress();
    pressEdit.reset();
}

bool Content::keyPressed (const juce::KeyPress& key)
{
    // Escape gives up a MIDI learn; with none waiting it is the host's.
    if (key == juce::KeyPress::escapeKey)
        return midiArea.cancel();
    const EditRecorder::Group edit (link.edits());
    switch (keyCommandFor (key))
    {
        case KeyCommand::undo:          edits->undo(); return true;
        case KeyCommand::redo:          edits->redo(); return true;
        case KeyCommand::save:          headerActions->saveButtonPressed(); return true;
        case KeyCommand::previousSound: headerActions->arrowPressed (-1); return true;
        case KeyCommand::nextSound:     headerActions->arrowPressed (1); return true;
        case KeyCommand::roll:          headerActions->randomiseReleased(); return true;
        case KeyCommand::tapTempo:      return tempoArea.tap (TempoDisplay::tapClock());
        case KeyCommand::none:          break;
    }
    return false;
}

void Content::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    for (auto* area : pointerAreas)
        area->wheelAt (e.position, wheel.deltaY, clockSeconds);
}

} // namespace kui
