// The eighteen pedal knobs and the MIX control: hit test, drawing in perspective, turning, menu and morphs.
#pragma once

#include <array>
#include <optional>

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/Area.h"
#include "editor/Assets.h"
#include "editor/HeldGesture.h"
#include "editor/PedalPose.h"
#include "editor/ProcessorLink.h"
#include "engine/Parameters.h"

namespace kui
{
class Board;

/** Message thread only. A knob index is 3 x pedal + knob (0..17), the pedal being the
    processor's pedal index; -1 means no knob. Knob values are their parameters' values
    (0..1); angles are degrees, 0 up the knob's face, clockwise. */
class Knobs : public Area
{
public:
    static constexpr int numKnobs = kesto::numKnobSlots;

    /** The spin of a knob to a recalled value. */
    struct KnobMorph
    {
        bool active = false;
        float from = 0.0f, to = 0.0f, current = 0.0f;
        float spinTurns = 0.0f;   // -2, -1, +1 or +2 extra turns
        float spinDegrees = 0.0f; // added to the drawn angle
        double startTime = 0.0, duration = 0.9;
    };

    Knobs (ProcessorLink&, const Assets&, const Board&);

    /** The knob under a point for the pedals' current poses; higher pedal indices win. */
    int knobAt (juce::Point<float>) const;
    /** What the knob shows: the LFO-modulated value while an LFO with some depth drives it,
        the morph's value while a morph runs, else the parameter's value. */
    float displayedValue (int index) const;
    /** The parameter's own (unmodulated) value. */
    float parameterValue (int index) const;
    /** Where the knob's pointer is drawn, morph spin included. */
    float drawnAngle (int index) const;
    static juce::Colour lfoColour (int lfo);
    /** Whether LFO n (0..2) is set to move this knob. */
    bool lfoTargets (int lfo, int index) const;

    /** Draws a pedal's three knobs on its picture in that pose. */
    void paint (juce::Graphics&, const PedalPose&) const;
    /** Everything paint may touch for one knob in that pose: rings, hover ring and readout. */
    juce::Rectangle<float> paintedBounds (const PedalPose&, int knob) const;

    /** Adds the areas of the knobs whose pixels differ from what the last call saw:
        turned or modulated pointers, rings, hover rings and readouts. */
    void collectChanges (juce::RectangleList<float>&);

    //==============================================================================
    int hoveredKnob() const noexcept { return hovered; }
    int draggedKnob() const noexcept { return dragged; }
    int lfoDropKnob() const noexcept { return lfoDrop; }
    bool isMixDragging() const noexcept { return mixDragging; }
    float dragStartValue() const noexcept { return dragStart; }

    // The eighteen knobs and the header's MIX control. A padlock lies above the knobs: a left
    // press on one is left to the board.
    bool hitTest (juce::Point<float>) const override;
    juce::MouseCursor::StandardCursorType cursorAt (juce::Point<float>) const override;
    void updateHover (juce::Point<float> pointer) override { hovered = knobAt (pointer); }
    void clearHover() override { hovered = -1; }
    /** A left press turns a knob or MIX; popup presses are left to the MIDI learn area. */
    bool pressAt (const Pointer&) override;
    void dragTo (const Pointer&) override;
    void wheelAt (juce::Point<float>, float deltaY, double now) override;

    /** Left press on a knob: a double click resets it, otherwise a drag starts, one host
        gesture until the release (as for MIX). */
    void press (int index, int numberOfClicks);
    /** Vertical drag from the press point: 220 units cover the range, five times finer with fine 0.2. */
    void drag (juce::Point<float> pointer, juce::Point<float> downAt, float fine);
    void pressMix();
    void dragMix (juce::Point<float> pointer, juce::Point<float> downAt, float fine);
    /** A wheel step at the content clock's time `now`: a burst of steps is one host gesture. */
    void wheel (int index, float deltaY, double now);
    /** The tick's check: a wheel burst that has rested long enough ends its gesture. */
    void endRestingWheel (double now);
    /** The LFO panel's drag marks the knob under the pointer (or -1) with that LFO's colour. */
    void setLfoDrop (int lfo, int knob);
    /** End of any press: closes a drag's and a wheel burst's gestures and clears the drag, MIX
        and drop state. */
    void endPress() override;

    void resetToDefault (int index);

    /** The knob's own context menu items and what a chosen one does (0 = dismissed); the MIDI
        learn area shows them with its own. */
    juce::PopupMenu contextMenu (int index) const;
    void applyMenuResult (int index, int result);

    //==============================================================================
    /** Spins every knob round to the recalled values; delay in seconds before the first starts. */
    void morphTo (const std::array<float, numKnobs>& targets, double delay, double now);
    void startMorph (int index, float target, double delay, double now);
    /** The knob-animation step of the tick: writes the morphing values to the parameters, one
        host gesture per knob from its first step to its arrival. */
    void advanceMorphs (double now);
    /** A loaded preset stops the morphs where they are. */
    void stopMorphs();
    /** A preset is about to be written over the knobs: running morphs close their gestures
        (one that goes on opens a new one with its next step). */
    void endMorphGestures();
    /** Every running morph writes its target at once (the editor is closing). */
    void finishMorphs();
    const KnobMorph& morph (int index) const { return morphs[(size_t) index]; }

private:
    juce::RangedAudioParameter* knobParameter (int index) const;
    static int knobParameterIndex (int index) { return kesto::paramIndex::knob (index / kesto::numKnobsPerPedal, index % kesto::numKnobsPerPedal); }

    ProcessorLink& link;
    const Assets& assets;
    const Board& board;

    int hovered = -1, dragged = -1, lfoDrop = -1, lfoDropSource = -1;
    bool mixDragging = false;
    float dragStart = 0.0f;

    /** What decides a knob's pixels besides its pedal's pose. */
    struct KnobLook
    {
        float angle = 0.0f, base = 0.0f;
        std::array<float, kesto::numLfos> ringDepth {}; // -1 where the LFO is not on this knob
        bool hovered = false, dragged = false, dropTarget = false;
        int dropSource = -1;

        bool operator== (const KnobLook&) const = default;
    };
    KnobLook lookOf (int index) const;

    std::array<KnobLook, numKnobs> lastLooks {};
    std::array<juce::Rectangle<float>, numKnobs> lastAreas {};
    bool looksKnown = false;

    std::array<KnobMorph, numKnobs> morphs {};
    juce::Random random;

    HeldGesture dragGesture { link }, wheelGesture { link };
    std::array<std::optional<HeldGesture>, numKnobs> morphGestures; // made with the link
};

} // namespace kui
