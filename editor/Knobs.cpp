// The pedal knobs and the MIX control.
#include "editor/Knobs.h"

#include <cmath>

#include "editor/Board.h"
#include "editor/Header.h"
#include "editor/Palette.h"
#include "pedals/KnobReadout.h"

namespace kui
{
namespace ix = kesto::paramIndex;

namespace
{
// One colour per LFO, read only through lfoColour, which clamps the index into the array.
constexpr std::array<juce::uint32, kesto::numLfos> lfoColours { 0xffe08a5a, 0xff5fc2b5, 0xffb08cff };

// Maps a normalised 0..1 value onto a 270-degree sweep: 0 gives -135, 0.5 gives 0 and 1 gives +135
// degrees.
float angleOf (float value) { return value * 270.0f - 135.0f; }

/** The ring of an LFO sits outside the face, one ring per LFO. */
float ringRadius (int lfo) { return 1.95f + 0.22f * (float) lfo; }
// Radius factor of the hover and drop ring, passed to face.arc in the same units ringRadius uses,
// so it sits inside the first LFO ring at 1.95.
constexpr float hoverRadius = 1.7f;

juce::Font readoutFont (const Assets& assets) { return makeFont (assets, 3, 11.0f); }

// The box is the text's width plus 14 units, centred on the knob and 46 units above its centre: a
// 60-unit text gives a 74-unit box starting at c.x - 37.
juce::Rectangle<float> readoutBox (const Assets& assets, const KnobFace& face, const juce::String& text)
{
    const auto width = readoutFont (assets).getStringWidthFloat (text) + 14.0f;
    return { face.c.x - 0.5f * width, face.c.y - 46.0f, width, 20.0f };
}
} // namespace

// HeldGesture is non-copyable and keeps a reference to the link, so each knob's morph gesture is
// built in place here.
Knobs::Knobs (ProcessorLink& l, const Assets& a, const Board& b)
    : link (l), assets (a), board (b)
{
    for (auto& gesture : morphGestures)
        gesture.emplace (link);
}

//==============================================================================
int Knobs::knobAt (juce::Point<float> pt) const
{
    // The highest pedal index is tried first, so where two pedals' knobs overlap it wins; a press
    // counts up to 15 % beyond the outer radius, and the result is the flat index pedal *
    // numKnobsPerPedal + knob.
    for (int p = kesto::numPedals - 1; p >= 0; --p)
    {
        const auto shown = board.pose (p);
        for (int k = 0; k < kesto::numKnobsPerPedal; ++k)
        {
            const auto face = shown.knob (assets, k);
            if (pt.getDistanceFrom (face.c) < face.rOuter * 1.15f)
                return p * kesto::numKnobsPerPedal + k;
        }
    }
    return -1;
}

juce::RangedAudioParameter* Knobs::knobParameter (int index) const
{
    // The flat knob index is split back into pedal (quotient) and knob (remainder) to find the
    // parameter id.
    return link.parameter (kesto::knobParamId (index / kesto::numKnobsPerPedal, index % kesto::numKnobsPerPedal));
}

float Knobs::parameterValue (int index) const
{
    return link.value (kesto::knobParamId (index / kesto::numKnobsPerPedal, index % kesto::numKnobsPerPedal));
}

bool Knobs::lfoTargets (int lfo, int index) const
{
    // An LFO's target parameter stores the knob's flat index plus one, so 0 means no target; the
    // float is truncated before comparing.
    return (int) link.value (ix::lfoTarget (lfo)) == index + 1;
}

float Knobs::displayedValue (int index) const
{
    // An LFO aiming at this knob with depth above 0.001 shows the link's modulated value;
    // otherwise a running morph shows its animated value, and only then the stored parameter.
    for (int n = 0; n < kesto::numLfos; ++n)
        if (lfoTargets (n, index) && link.value (ix::lfoDepth (n)) > 0.001f)
            return link.modulatedKnob (index);

    const auto& m = morphs[(size_t) index];
    return m.active ? m.current : parameterValue (index);
}

float Knobs::drawnAngle (int index) const
{
    const auto& m = morphs[(size_t) index];
    // During a morph the extra spin is added on top of the value's own angle, so the pointer
    // whirls while the value eases in.
    return angleOf (displayedValue (index)) + (m.active ? m.spinDegrees : 0.0f);
}

juce::Colour Knobs::lfoColour (int lfo)
{
    return juce::Colour (lfoColours[(size_t) juce::jlimit (0, kesto::numLfos - 1, lfo)]);
}

//==============================================================================
void Knobs::paint (juce::Graphics& g, const PedalPose& shown) const
{
    // Each knob is skipped unless its paintedBounds meet the clip; paintedBounds must therefore
    // cover everything drawn below.
    for (int k = 0; k < kesto::numKnobsPerPedal; ++k)
    {
        // A repaint of a screen or a meter must not stroke every knob on the board.
        if (! g.clipRegionIntersects (paintedBounds (shown, k).getSmallestIntegerContainer()))
            continue;
        const auto index = shown.pedal * kesto::numKnobsPerPedal + k;
        const auto face = shown.knob (assets, k);
        const auto theta = drawnAngle (index);

        // Modulation rings: the LFO's sweep around the knob's own value, and a dot riding it.
        const auto base = parameterValue (index);
        for (int n = 0; n < kesto::numLfos; ++n)
        {
            if (! lfoTargets (n, index))
                continue;
            const auto colour = lfoColour (n);
            const auto k1 = ringRadius (n);
            const auto half = link.value (ix::lfoDepth (n)) * 0.5f;
            const auto arc = face.arc (angleOf (juce::jlimit (0.0f, 1.0f, base - half)),
                                       angleOf (juce::jlimit (0.0f, 1.0f, base + half)), 25, k1);
            g.setColour (colour.withAlpha ((juce::uint8) 89));
            g.strokePath (arc, juce::PathStrokeType (5.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
            g.setColour (colour);
            g.strokePath (arc, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
            // The dot follows the drawn angle, so it shows where modulation or a morph currently
            // has the knob.
            const auto dot = face.at (theta, k1);
            g.fillEllipse (dot.x - 3.0f, dot.y - 3.0f, 6.0f, 6.0f);
        }

        // The pointer and its shadow.
        const juce::Line<float> pointer { face.at (theta, 0.18f), face.at (theta, 0.9f) };
        g.setColour (juce::Colour (0x99000000));
        g.drawLine (pointer.getStartX() + 0.5f, pointer.getStartY() + 1.0f,
                    pointer.getEndX() + 0.5f, pointer.getEndY() + 1.0f, 3.2f);
        g.setColour (juce::Colour (0xfff2ede2));
        g.drawLine (pointer, 2.2f);

        // While an LFO is being dragged onto this knob the ring takes that LFO's colour; otherwise
        // it is the accent colour.
        if (index == hovered || index == dragged || index == lfoDrop)
        {
            const auto dropping = index == lfoDrop && lfoDropSource >= 0;
            const auto colour = dropping ? lfoColour (lfoDropSource) : juce::Colour (palette::accent);
            g.setColour (colour.withAlpha ((juce::uint8) 204));
            g.strokePath (face.arc (0.0f, 360.0f, 41, hoverRadius), juce::PathStrokeType (1.5f));
        }

        if (index == dragged || index == hovered)
        {
            // The readout shows the stored value, matching the text paintedBounds measures, so the
            // box drawn here fits inside the repainted area.
            const auto text = ks::knobReadout (shown.pedal, k, base);
            const auto box = readoutBox (assets, face, text);
            g.setColour (juce::Colour (0xe60d0c10));
            g.fillRoundedRectangle (box, 6.0f);
            g.setColour (juce::Colour (palette::accent).withAlpha ((juce::uint8) 178));
            g.drawRoundedRectangle (box, 6.0f, 1.0f);
            g.setFont (readoutFont (assets));
            g.setColour (juce::Colour (palette::lit));
            g.drawText (text, box, juce::Justification::centred, false);
        }
    }
}

juce::Rectangle<float> Knobs::paintedBounds (const PedalPose& shown, int k) const
{
    const auto index = shown.pedal * kesto::numKnobsPerPedal + k;
    const auto face = shown.knob (assets, k);
    // The outermost ring, its 5-unit glow and the 6-unit dot; the readout box above.
    auto area = face.bounds (ringRadius (kesto::numLfos - 1)).expanded (4.0f);
    if (index == hovered || index == dragged)
        area = area.getUnion (readoutBox (assets, face, ks::knobReadout (shown.pedal, k, parameterValue (index))).expanded (1.0f));
    return area;
}

Knobs::KnobLook Knobs::lookOf (int index) const
{
    // Everything that changes a knob's drawing is collected here so collectChanges can compare it
    // with the previous tick's.
    KnobLook look;
    look.angle = drawnAngle (index);
    look.base = parameterValue (index);
    for (int n = 0; n < kesto::numLfos; ++n)
        look.ringDepth[(size_t) n] = lfoTargets (n, index) ? link.value (ix::lfoDepth (n)) : -1.0f;
    look.hovered = index == hovered;
    look.dragged = index == dragged;
    look.dropTarget = index == lfoDrop;
    look.dropSource = look.dropTarget ? lfoDropSource : -1;
    return look;
}

void Knobs::collectChanges (juce::RectangleList<float>& changed)
{
    for (int p = 0; p < kesto::numPedals; ++p)
    {
        const auto shown = board.pose (p);
        for (int k = 0; k < kesto::numKnobsPerPedal; ++k)
        {
            const auto index = p * kesto::numKnobsPerPedal + k;
            const auto look = lookOf (index);
            const auto area = paintedBounds (shown, k);
            auto& lastLook = lastLooks[(size_t) index];
            auto& lastArea = lastAreas[(size_t) index];
            // The first call marks every knob; afterwards both the new and the old area are added,
            // so a readout box that moved or shrank has its old pixels repainted too.
            if (! looksKnown || look != lastLook || area != lastArea)
            {
                changed.add (area);
                if (looksKnown)
                    changed.add (lastArea);
            }
            lastLook = look;
            lastArea = area;
        }
    }
    // Set only after the whole board has been stored once, so no stale lastArea is ever added.
    looksKnown = true;
}

//==============================================================================
bool Knobs::hitTest (juce::Point<float> pt) const
{
    // The header's MIX control counts as part of this layer as well as the knobs.
    return Header::controlBounds (Header::Control::mix).contains (pt) || knobAt (pt) >= 0;
}

juce::MouseCursor::StandardCursorType Knobs::cursorAt (juce::Point<float> pt) const
{
    return hitTest (pt) ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor;
}

bool Knobs::pressAt (const Pointer& p)
{
    const auto pt = p.at;
    // Popup presses are left to other handlers.
    if (p.popup)
        return false;
    if (Header::controlBounds (Header::Control::mix).contains (pt))
    {
        pressMix();
        return true;
    }
    // A padlock over a pedal takes the press before any knob beneath it.
    if (board.padlockAt (pt) >= 0)
        return false;
    if (const auto knob = knobAt (pt); knob >= 0)
    {
        press (knob, p.clicks);
        return true;
    }
    return false;
}

void Knobs::dragTo (const Pointer& p)
{
    // A knob drag takes precedence; MIX is only dragged when no knob is.
    if (draggedKnob() >= 0)
        drag (p.at, p.downAt, p.fine);
    else if (isMixDragging())
        dragMix (p.at, p.downAt, p.fine);
}

void Knobs::wheelAt (juce::Point<float> pt, float deltaY, double now)
{
    if (const auto knob = knobAt (pt); knob >= 0)
        wheel (knob, deltaY, now);
}

void Knobs::press (int index, int numberOfClicks)
{
    // A double click resets the knob and opens no drag or gesture.
    if (numberOfClicks >= 2)
    {
        resetToDefault (index);
        return;
    }

    dragged = index;
    // The value at press time is kept so the drag is measured from the press point, not
    // accumulated per move.
    dragStart = parameterValue (index);
    dragGesture.begin (knobParameterIndex (index));
}

void Knobs::drag (juce::Point<float> pointer, juce::Point<float> downAt, float fine)
{
    if (dragged < 0)
        return;
    // Moving up raises the value: at fine 1, 220 units cover the full range, so 55 units up from a
    // press at 0.5 gives 0.75.
    dragGesture.write (knobParameterIndex (dragged), juce::jlimit (0.0f, 1.0f, dragStart + (downAt.y - pointer.y) / 220.0f * fine));
}

void Knobs::pressMix()
{
    mixDragging = true;
    dragStart = link.value (ix::mix);
    dragGesture.begin (ix::mix);
}

void Knobs::dragMix (juce::Point<float> pointer, juce::Point<float> downAt, float fine)
{
    if (! mixDragging)
        return;
    // MIX uses 200 units for the full range rather than the knobs' 220.
    dragGesture.write (ix::mix, juce::jlimit (0.0f, 1.0f, dragStart + (downAt.y - pointer.y) / 200.0f * fine));
}

void Knobs::wheel (int index, float deltaY, double now)
{
    // Each unit of deltaY moves 0.08 of the range; the wheel gesture stays open across steps until
    // endRestingWheel finds the pause.
    wheelGesture.write (knobParameterIndex (index), juce::jlimit (0.0f, 1.0f, parameterValue (index) + deltaY * 0.08f), now);
}

void Knobs::endRestingWheel (double now)
{
    // Called from the tick, so the gesture closes within one tick of wheelPause passing.
    wheelGesture.endIfIdle (now, HeldGesture::wheelPause);
}

void Knobs::setLfoDrop (int lfo, int knob)
{
    lfoDropSource = lfo;
    // Without an LFO source no knob is marked as drop target.
    lfoDrop = lfo >= 0 ? knob : -1;
}

void Knobs::endPress()
{
    // Both gestures close on release, and all drag, MIX and drop state is cleared.
    dragGesture.end();
    wheelGesture.end();
    dragged = lfoDrop = lfoDropSource = -1;
    mixDragging = false;
}

void Knobs::resetToDefault (int index)
{
    // getDefaultValue is normalised, so it is converted to the parameter's own range before
    // writing; an unknown parameter writes nothing.
    if (auto* parameter = knobParameter (index))
        link.setValue (knobParameterIndex (index), parameter->convertFrom0to1 (parameter->getDefaultValue()));
}

//==============================================================================
juce::PopupMenu Knobs::contextMenu (int index) const
{
    // Item ids: 1 resets, 10 + n connects LFO n (ticked when it already targets this knob), 20
    // disconnects; applyMenuResult decodes the same ids.
    const auto pedal = index / kesto::numKnobsPerPedal, knob = index % kesto::numKnobsPerPedal;
    juce::PopupMenu menu;
    menu.addSectionHeader (juce::String (kesto::pedalNames[(size_t) pedal]) + " - "
                           + kesto::knobLabels[(size_t) pedal][(size_t) knob]);
    menu.addItem (1, "Valor por defecto");
    for (int n = 0; n < kesto::numLfos; ++n)
        menu.addItem (10 + n, "Conectar LFO " + juce::String (n + 1), true, lfoTargets (n, index));
    menu.addItem (20, "Quitar LFO de esta perilla");
    return menu;
}

void Knobs::applyMenuResult (int index, int result)
{
    if (result == 1)
    {
        resetToDefault (index);
    }
    else if (result >= 10 && result < 10 + kesto::numLfos)
    {
        // An LFO has one target: connecting it here takes it off any other knob.
        const auto n = result - 10;
        // Depth under 0.05 is raised to 0.5, so a freshly connected LFO moves the knob noticeably.
        link.setValue (ix::lfoTarget (n), (float) (index + 1));
        if (link.value (ix::lfoDepth (n)) < 0.05f)
            link.setValue (ix::lfoDepth (n), 0.5f);
    }
    else if (result == 20)
    {
        // Every LFO aimed at this knob is set to 0, meaning no target.
        for (int n = 0; n < kesto::numLfos; ++n)
            if (lfoTargets (n, index))
                link.setValue (ix::lfoTarget (n), 0.0f);
    }
}

//==============================================================================
void Knobs::morphTo (const std::array<float, numKnobs>& targets, double delay, double now)
{
    // Reseeded per recall, so each recall spins the knobs differently.
    random.setSeed (juce::Time::getHighResolutionTicks());
    for (int i = 0; i < numKnobs; ++i)
        startMorph (i, targets[(size_t) i], delay, now);
}

void Knobs::startMorph (int index, float target, double delay, double now)
{
    const auto current = parameterValue (index);
    auto& running = morphs[(size_t) index];
    // A new morph opens its own gesture when it starts moving.
    morphGestures[(size_t) index]->end();
    if (std::abs (target - current) < 0.002f)
    {
        // Too close to turn: set it exactly, and stop a morph of an earlier recall that would
        // carry it off again.
        running.active = false;
        running.spinDegrees = 0.0f;
        // A target equal to the stored value writes nothing.
        if (target != current)
            link.setValue (knobParameterIndex (index), target);
        return;
    }

    const auto pedal = index / kesto::numKnobsPerPedal, knob = index % kesto::numKnobsPerPedal;
    auto& m = morphs[(size_t) index];
    m.active = true;
    m.from = m.current = current;
    m.to = target;
    // One or two turns, clockwise or counter-clockwise, chosen at random.
    m.spinTurns = (random.nextBool() ? 2.0f : 1.0f) * (random.nextBool() ? 1.0f : -1.0f);
    m.spinDegrees = 0.0f;
    // Knobs start in a stagger: pedal 2, knob 1 with no delay starts 0.15 + 0.12 + 0.07 = 0.34 s
    // from now, and each lasts 0.9 to 1.2 s.
    m.startTime = now + delay + 0.15 + 0.06 * pedal + 0.07 * knob;
    m.duration = 0.9 + 0.3 * random.nextDouble();
}

void Knobs::advanceMorphs (double now)
{
    for (int i = 0; i < numKnobs; ++i)
    {
        auto& m = morphs[(size_t) i];
        if (! m.active)
            continue;
        const auto t = (now - m.startTime) / m.duration;
        // Before its start time a morph shows its from value and writes nothing.
        if (t < 0.0)
            continue;

        // Cubic ease-out: at t = 0.5 the rest is 0.125, so the value is 87.5 % of the way; the
        // spin unwinds on the same curve and reaches 0 at the end.
        const auto rest = std::pow (1.0 - std::min (t, 1.0), 3.0);
        m.current = m.from + (m.to - m.from) * (float) (1.0 - rest);
        m.spinDegrees = -m.spinTurns * 360.0f * (float) rest;
        // At the end the value snaps exactly to the target, free of rounding in the easing.
        if (t >= 1.0)
        {
            m.active = false;
            m.spinDegrees = 0.0f;
            m.current = m.to;
        }
        auto& gesture = *morphGestures[(size_t) i];
        // Each frame writes through the knob's own gesture, which skips values the parameter
        // already holds; the gesture closes when the morph ends.
        gesture.write (knobParameterIndex (i), m.current);
        if (! m.active)
            gesture.end();
    }
}

void Knobs::stopMorphs()
{
    // Parameters stay where the last frame wrote them, and the display falls back to the stored
    // value.
    for (auto& m : morphs)
        m.active = false;
    endMorphGestures();
}

void Knobs::endMorphGestures()
{
    for (auto& gesture : morphGestures)
        gesture->end();
}

// Each running morph jumps to its target in one write and its gesture closes, so nothing is left
// on its way.
void Knobs::finishMorphs()
{
    for (int i = 0; i < numKnobs; ++i)
    {
        auto& m = morphs[(size_t) i];
        if (! m.active)
            continue;
        m.active = false;
        m.spinDegrees = 0.0f;
        m.current = m.to;
        morphGestures[(size_t) i]->write (knobParameterIndex (i), m.to);
        morphGestures[(size_t) i]->end();
    }
}

} // namespace kui
