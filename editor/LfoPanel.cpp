// The LFO panel: rows, scopes, selectors, depth sliders, the drag onto a knob and its cable.
#include "editor/LfoPanel.h"

#include <cmath>

#include "editor/Knobs.h"
#include "editor/Layout.h"
#include "editor/Palette.h"


namespace kui
{
namespace ix = kesto::paramIndex;

namespace
{

using layout::lfoRowTop;

/** The scope area of a row: the trace swings 12.6 units about y + 21, plus its stroke. */
juce::Rectangle<float> scopeBounds (int lfo) { return { 133.0f, lfoRowTop (lfo) + 6.0f, 208.0f, 30.0f }; }

/** The cable's curve from the row's right side to the pointer. */
juce::Path cablePath (int lfo, juce::Point<float> end)
{
    // The cable leaves the row's right side horizontally toward x 388. Its second control point
    // lies 80 units below the pointer, so the curve reaches the pointer from below.
    const juce::Point<float> start { 328.0f, lfoRowTop (lfo) + 37.0f };
    juce::Path path;
    path.startNewSubPath (start);
    path.cubicTo ({ 388.0f, start.y }, { end.x, end.y + 80.0f }, end);
    return path;
}
} // namespace

LfoPanel::LfoPanel (ProcessorLink& l, const Assets& a, Knobs& k, const MenuPresenter& menus)
    : link (l), assets (a), knobs (k), showMenu (menus)
{
}

juce::Colour LfoPanel::colour (int lfo) { return Knobs::lfoColour (lfo); }


int LfoPanel::target (int lfo) const
{
    // The target parameter holds 0 for no target and knob + 1 otherwise, so a value of 4 gives
    // knob 3.
    const auto t = (int) link.value (ix::lfoTarget (lfo));
    return t >= 1 ? t - 1 : -1;
}

juce::String LfoPanel::shapeLabel (int shape)
{
    // The index is clamped to the table, so an out-of-range choice value shows the nearest label
    // instead of reading past the array.
    return utf8 (kesto::lfoShapeTexts[(size_t) juce::jlimit (0, (int) kesto::lfoShapeTexts.size() - 1, shape)].panel);
}

juce::String LfoPanel::rateLabel (int rate)
{
    return utf8 (kesto::lfoRateTexts[(size_t) juce::jlimit (0, (int) kesto::lfoRateTexts.size() - 1, rate)].panel);
}

juce::String LfoPanel::targetText (int targetValue)
{
    // Zero, the "no target" value, and anything past the last knob slot both give the hint text.
    if (targetValue < 1 || targetValue > kesto::numKnobSlots)
        return "arrastra a una perilla";
    // With three knobs per pedal, target value 8 gives knob 7, which is pedal 2, knob 1.
    const auto knob = targetValue - 1;
    const auto pedal = knob / kesto::numKnobsPerPedal;
    return utf8 ("\xe2\x86\x92 ") + kesto::pedalNames[(size_t) pedal] + utf8 (" \xc2\xb7 ")
         + kesto::knobLabels[(size_t) pedal][(size_t) (knob % kesto::numKnobsPerPedal)];
}

float LfoPanel::scopeSample (int lfo, int age) const
{
    // scopePos is the next slot to be written, so it holds the oldest sample. With scopePos 10,
    // age 0 reads slot 10 and age 89 reads slot 9, the newest.
    return scopes[(size_t) lfo][(size_t) ((age + scopePos) % scopeLength)];
}

void LfoPanel::recordScope()
{
    for (int n = 0; n < kesto::numLfos; ++n)
    {
        auto value = link.lfoValue (n);
        // A non-finite output is stored as 0 so the trace path never gets a non-finite point.
        if (! std::isfinite (value))
            value = 0.0f;
        auto& ring = scopes[(size_t) n];
        // This is the slot written last tick; adding scopeLength before the modulo keeps the index
        // non-negative when scopePos is 0.
        const auto previous = ring[(size_t) ((scopePos + scopeLength - 1) % scopeLength)];
        // steadyTicks counts repeats of one value. collectChanges stops repainting a scope once
        // the count reaches scopeLength, because by then every slot holds that value and the trace
        // no longer moves.
        steadyTicks[(size_t) n] = value == previous ? steadyTicks[(size_t) n] + 1 : 0;
        ring[(size_t) scopePos] = value;
    }
    // The position advances once per tick after all LFOs are written, so the rings stay aligned.
    scopePos = (scopePos + 1) % scopeLength;
}

//==============================================================================
void LfoPanel::paint (juce::Graphics& g) const
{
    if (! g.clipRegionIntersects (layout::lfoPanel.toNearestInt()))
        return;
    g.setFont (makeFont (assets, 2, 10.0f, 0.25f));
    g.setColour (juce::Colour (palette::muted));
    g.drawText (utf8 ("MOVIMIENTO \xc2\xb7 LFO"), juce::Rectangle<float> (40.0f, 702.0f, 200.0f, 14.0f),
                juce::Justification::centredLeft, false);
    g.setFont (makeFont (assets, 2, 9.0f, 0.15f));
    g.setColour (juce::Colour (palette::dim));
    g.drawText ("ARRASTRA A UNA PERILLA", juce::Rectangle<float> (148.0f, 702.0f, 200.0f, 14.0f),
                juce::Justification::centredRight, false);

    // Each row is painted only when the clip region reaches it; the 2-unit margin also catches
    // dirty areas that touch only the row's edge.
    for (int n = 0; n < kesto::numLfos; ++n)
        if (g.clipRegionIntersects (layout::lfoRow (n).expanded (2.0f).getSmallestIntegerContainer()))
            paintRow (g, n);
}

void LfoPanel::paintRow (juce::Graphics& g, int n) const
{
    const auto y = lfoRowTop (n);
    const auto c = colour (n);
    const auto targetValue = (int) link.value (ix::lfoTarget (n));
    // A row counts as assigned when its target value is 1 or more; unassigned rows get a grey
    // outline and a fainter trace.
    const bool assigned = targetValue >= 1;
    // Depth is clamped so the fill and thumb stay on the 202-unit track.
    const auto depth = juce::jlimit (0.0f, 1.0f, link.value (ix::lfoDepth (n)));

    g.setColour (juce::Colour (0xff0f0e12));
    g.fillRoundedRectangle (40.0f, y, 308.0f, 74.0f, 10.0f);
    g.setColour (assigned ? c.withAlpha ((juce::uint8) 140) : juce::Colour (0xff34313a));
    g.drawRoundedRectangle (40.5f, y + 0.5f, 307.0f, 73.0f, 10.0f, 1.0f);

    g.setFont (makeFont (assets, 1, 13.0f, 0.1f));
    g.setColour (c);
    g.drawText ("LFO " + juce::String (n + 1), juce::Rectangle<float> (50.0f, y + 6.0f, 80.0f, 18.0f),
                juce::Justification::centredLeft, false);

    using Kind = Selector::Kind;
    // A selector's label brightens only while updateHover has recorded that exact kind and row.
    const auto selectorColour = [this, n] (Kind kind)
    {
        const bool hot = hoveredSelector.kind == kind && hoveredSelector.lfo == n;
        return juce::Colour (hot ? palette::text : palette::muted);
    };
    g.setFont (makeFont (assets, 2, 9.5f));
    g.setColour (selectorColour (Kind::shape));
    g.drawText (shapeLabel ((int) link.value (ix::lfoShape (n))), shapeSelectorBounds (n), juce::Justification::centredLeft, false);
    g.setColour (selectorColour (Kind::rate));
    g.drawText (rateLabel ((int) link.value (ix::lfoRate (n))), rateSelectorBounds (n), juce::Justification::centredLeft, false);

    // The scope: the last 90 ticks of the output, oldest at the left.
    juce::Path trace;
    for (int i = 0; i < scopeLength; ++i)
    {
        // The 90 samples spread over 202 units (i / 89), from x 136 to 338. The trace centre is y
        // + 21, and an output of ±1 swings 30 × 0.42 = 12.6 units, with positive values upward. So
        // an output of 1 is drawn at y + 8.4.
        const juce::Point<float> p { 136.0f + (float) i * 202.0f / 89.0f, y + 21.0f - 30.0f * 0.42f * scopeSample (n, i) };
        if (i == 0)
            trace.startNewSubPath (p);
        else
            trace.lineTo (p);
    }
    g.setColour (assigned ? c : c.withAlpha ((juce::uint8) 115));
    g.strokePath (trace, juce::PathStrokeType (2.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    g.setColour (juce::Colour (assigned ? 0xffcfc8bb : palette::dim));
    g.drawText (targetText (targetValue), juce::Rectangle<float> (136.0f, y + 38.0f, 202.0f, 14.0f),
                juce::Justification::centredLeft, false);

    g.setColour (juce::Colour (0xff25222b));
    g.fillRoundedRectangle (136.0f, y + 58.0f, 202.0f, 4.0f, 2.0f);
    g.setColour (c);
    // The fill is skipped at zero depth, but the thumb is always drawn. At depth 0.5 it is centred
    // at x 237, across the track at y + 60.
    if (depth > 0.0f)
        g.fillRoundedRectangle (136.0f, y + 58.0f, depth * 202.0f, 4.0f, 2.0f);
    g.fillEllipse (136.0f + depth * 202.0f - 5.0f, y + 55.0f, 10.0f, 10.0f);

    g.setFont (makeFont (assets, 2, 9.0f));
    g.setColour (juce::Colour (palette::muted));
    // The depth shows as a rounded percentage, so 0.337 reads 34%.
    g.drawText (juce::String (juce::roundToInt (depth * 100.0f)) + "%", juce::Rectangle<float> (298.0f, y + 40.0f, 40.0f, 12.0f),
                juce::Justification::centredRight, false);
}

void LfoPanel::paintCable (juce::Graphics& g) const
{
    // The cable is drawn only while an LFO drag is under way.
    if (dragSource < 0)
        return;
    const auto c = colour (dragSource);
    const auto path = cablePath (dragSource, dragPosition);
    // A wide translucent stroke under a thin solid one gives the cable a halo.
    g.setColour (c.withAlpha ((juce::uint8) 89));
    g.strokePath (path, juce::PathStrokeType (7.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.setColour (c);
    g.strokePath (path, juce::PathStrokeType (2.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.fillEllipse (dragPosition.x - 7.0f, dragPosition.y - 7.0f, 14.0f, 14.0f);
    g.setFont (makeFont (assets, 1, 12.0f));
    g.drawText ("LFO " + juce::String (dragSource + 1),
                juce::Rectangle<float> (dragPosition.x + 12.0f, dragPosition.y - 22.0f, 80.0f, 16.0f),
                juce::Justification::centredLeft, false);
}

juce::Rectangle<float> LfoPanel::cableBounds() const
{
    if (dragSource < 0)
        return {};
    // The 4.5-unit margin covers half of the 7-unit halo stroke. The union adds the end dot
    // (radius 7) and the label, which lies 12 to 92 units right of the pointer and 22 to 6 units
    // above it.
    return cablePath (dragSource, dragPosition).getBounds().expanded (4.5f)
        .getUnion ({ dragPosition.x - 8.0f, dragPosition.y - 24.0f, 104.0f, 32.0f });
}

LfoPanel::RowLook LfoPanel::lookOf (int n) const
{
    using Kind = Selector::Kind;
    RowLook look;
    look.shape = (int) link.value (ix::lfoShape (n));
    look.rate = (int) link.value (ix::lfoRate (n));
    look.target = (int) link.value (ix::lfoTarget (n));
    look.depth = link.value (ix::lfoDepth (n));
    look.shapeHovered = hoveredSelector == Selector { Kind::shape, n };
    look.rateHovered = hoveredSelector == Selector { Kind::rate, n };
    return look;
}

void LfoPanel::collectChanges (juce::RectangleList<float>& changed)
{
    for (int n = 0; n < kesto::numLfos; ++n)
    {
        const auto look = lookOf (n);
        // A changed setting or hover repaints the whole row, with 1 unit of margin for its
        // outline. Otherwise only a still-moving scope is repainted.
        if (look != lastLooks[(size_t) n])
            changed.add (layout::lfoRow (n).expanded (1.0f));
        else if (steadyTicks[(size_t) n] < scopeLength)
            changed.add (scopeBounds (n));
        lastLooks[(size_t) n] = look;
    }

    const auto cable = cableBounds();
    // On a cable change both the old and new areas are added, so the old curve is erased. When a
    // drag ends, cableBounds becomes empty and the last cable is cleared once.
    if (cable != lastCable)
    {
        changed.add (lastCable);
        changed.add (cable);
        lastCable = cable;
    }
}

//==============================================================================
juce::Rectangle<float> LfoPanel::shapeSelectorBounds (int n) { return layout::lfoShapeSelector (n); }
juce::Rectangle<float> LfoPanel::rateSelectorBounds (int n) { return layout::lfoRateSelector (n); }
juce::Rectangle<float> LfoPanel::depthSliderBounds (int n) { return { 136.0f, lfoRowTop (n) + 48.0f, 202.0f, 24.0f }; }

// Selectors are tested first, then the depth slider, then the rest of the row. The slider's top 2
// units overlap the grab area, and the slider wins there. Any other point in a row starts an LFO
// drag.
LfoPanel::PressTarget LfoPanel::pressTargetAt (juce::Point<float> pt)
{
    for (int n = 0; n < kesto::numLfos; ++n)
    {
        if (shapeSelectorBounds (n).contains (pt))
            return { PressKind::shapeMenu, n };
        if (rateSelectorBounds (n).contains (pt))
            return { PressKind::rateMenu, n };
        if (depthSliderBounds (n).contains (pt))
            return { PressKind::depth, n };
        if (layout::lfoRow (n).contains (pt))
            return { PressKind::lfoDrag, n };
    }
    return {};
}

juce::String LfoPanel::press (juce::Point<float> pt)
{
    const auto hit = pressTargetAt (pt);
    switch (hit.kind)
    {
        // A selector press changes nothing itself; pressAt opens the returned parameter's choice
        // menu.
        case PressKind::shapeMenu: return kesto::paramId (ix::lfoShape (hit.lfo));
        case PressKind::rateMenu:  return kesto::paramId (ix::lfoRate (hit.lfo));
        case PressKind::depth:
            depthDrag = hit.lfo;
            // The gesture opens before the first write, so the depth set by the press and every
            // later drag step make one host gesture.
            depthGesture.begin (ix::lfoDepth (hit.lfo));
            drag (pt);
            break;
        case PressKind::lfoDrag:
            // An LFO drag writes nothing until release; until then it only follows the pointer.
            dragSource = hit.lfo;
            dragPosition = pt;
            break;
        case PressKind::none:
            break;
    }
    return {};
}

void LfoPanel::drag (juce::Point<float> pt)
{
    if (depthDrag >= 0)
    {
        // x maps across the track from 136 to 338, so x 237 gives depth 0.5. Points past either
        // end clamp to 0 or 1.
        depthGesture.write (ix::lfoDepth (depthDrag), juce::jlimit (0.0f, 1.0f, (pt.x - 136.0f) / 202.0f));
    }
    else if (dragSource >= 0)
    {
        dragPosition = pt;
        // The knob under the pointer is marked as the drop target, and -1 clears the mark when no
        // knob is there.
        knobs.setLfoDrop (dragSource, knobs.knobAt (pt));
    }
}

void LfoPanel::release (juce::Point<float> pt)
{
    if (dragSource < 0)
        return;
    // A release away from every knob leaves the LFO's target unchanged. The drag state is cleared
    // in endPress, not here.
    if (const auto knob = knobs.knobAt (pt); knob >= 0)
    {
        link.setValue (ix::lfoTarget (dragSource), (float) (knob + 1));
        // An LFO dropped with next to no depth would not be seen to move the knob.
        if (link.value (ix::lfoDepth (dragSource)) < 0.05f)
            link.setValue (ix::lfoDepth (dragSource), 0.5f);
    }
}

void LfoPanel::endPress()
{
    dragSource = -1;
    depthDrag = -1;
    depthGesture.end();
}

//==============================================================================
juce::PopupMenu LfoPanel::choiceMenu (const juce::String& parameterId) const
{
    juce::PopupMenu menu;
    // Only choice parameters give a menu. Item ids are index + 1 because a result of 0 means the
    // menu was dismissed.
    const auto* choice = dynamic_cast<juce::AudioParameterChoice*> (link.parameter (parameterId));
    if (choice == nullptr)
        return menu;
    for (int i = 0; i < choice->choices.size(); ++i)
        menu.addItem (i + 1, choice->choices[i], true, i == choice->getIndex());
    return menu;
}

void LfoPanel::applyChoice (const juce::String& parameterId, int result)
{
    // A dismissed menu (0) changes nothing. The index is written as a value, the same form
    // paintRow reads back with an int cast.
    if (result > 0 && dynamic_cast<juce::AudioParameterChoice*> (link.parameter (parameterId)) != nullptr)
        link.setValue (parameterId, (float) (result - 1));
}

juce::PopupMenu LfoPanel::rowMenu (int lfo) const
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("LFO " + juce::String (lfo + 1));
    // The item is enabled only while the LFO has a target.
    menu.addItem (1, "Quitar destino", target (lfo) >= 0);
    return menu;
}

void LfoPanel::applyRowMenuResult (int lfo, int result)
{
    // Writing 0 sets the "no target" value that target() and paintRow read.
    if (result == 1)
        link.setValue (ix::lfoTarget (lfo), 0.0f);
}

//==============================================================================
// Pointer input.

int LfoPanel::rowAt (juce::Point<float> pt)
{
    for (int n = 0; n < kesto::numLfos; ++n)
        if (layout::lfoRow (n).contains (pt))
            return n;
    return -1;
}

bool LfoPanel::isOverGrabArea (juce::Point<float> pt)
{
    for (int n = 0; n < kesto::numLfos; ++n)
        if (layout::lfoGrab (n).contains (pt))
            return true;
    return false;
}

LfoPanel::Selector LfoPanel::selectorAt (juce::Point<float> pt)
{
    for (int n = 0; n < kesto::numLfos; ++n)
    {
        if (layout::lfoShapeSelector (n).contains (pt))
            return { Selector::Kind::shape, n };
        if (layout::lfoRateSelector (n).contains (pt))
            return { Selector::Kind::rate, n };
    }
    return {};
}

bool LfoPanel::hitTest (juce::Point<float> pt) const
{
    return rowAt (pt) >= 0;
}

juce::MouseCursor::StandardCursorType LfoPanel::cursorAt (juce::Point<float> pt) const
{
    // Selectors get the pointing cursor ahead of the grab area's dragging cursor.
    if (selectorAt (pt).kind != Selector::Kind::none)
        return juce::MouseCursor::PointingHandCursor;
    if (isOverGrabArea (pt))
        return juce::MouseCursor::DraggingHandCursor;
    return juce::MouseCursor::NormalCursor;
}

void LfoPanel::updateHover (juce::Point<float> pt)
{
    hoveredSelector = selectorAt (pt);
}

bool LfoPanel::pressAt (const Pointer& p)
{
    const auto pt = p.at;
    // A popup press outside every row is declined so another area can take it.
    if (p.popup)
    {
        if (const auto lfo = rowAt (pt); lfo >= 0)
        {
            showMenu (rowMenu (lfo), pt, [this, lfo] (int result) { applyRowMenuResult (lfo, result); });
            return true;
        }
        return false;
    }
    if (rowAt (pt) < 0)
        return false;
    // Every left press inside a row is claimed; a returned id opens that choice parameter's menu.
    if (const auto id = press (pt); id.isNotEmpty())
        showMenu (choiceMenu (id), pt, [this, id] (int result) { applyChoice (id, result); });
    return true;
}

void LfoPanel::dragTo (const Pointer& p)
{
    // Moves matter only once a press has started a depth drag or an LFO drag.
    if (depthDragLfo() >= 0 || lfoDragSource() >= 0)
        drag (p.at);
}

void LfoPanel::releaseAt (const Pointer& p)
{
    release (p.at);
}

} // namespace kui
