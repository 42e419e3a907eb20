// The header strip's faces.
#include "editor/Header.h"

#include <cmath>

#include "editor/HeaderActions.h"
#include "editor/Layout.h"
#include "editor/Palette.h"
#include "presets/SoundSession.h"

namespace kui
{
namespace ix = kesto::paramIndex;

namespace
{
// The red used for the bypass glow, border and captions while the effect is bypassed.
constexpr juce::uint32 bypassRed = 0xffff5a52;

// Repainted whenever bypass or its hover changes; it reaches 8 units past the button on each side
// (388 against 396, 164 against 148 wide) so the whole glow around the button is included.
const juce::Rectangle<float> bypassGlow { 388.0f, 6.0f, 164.0f, 60.0f };
// Covers both the knob (1340..1380, 16..56) and the percentage text drawn under it (1320..1400,
// 56..68), so a MIX change repaints both.
const juce::Rectangle<float> mixArea { 1320.0f, 12.0f, 80.0f, 58.0f };
// meterWidth also sets meterKey's resolution: a full bar is 90 * 8 = 720 steps.
constexpr float inMeterX = 1230.0f, outMeterX = 1400.0f, meterWidth = 90.0f;

/** A point at an angle (radians clockwise from straight up) and a radius around a centre. */
juce::Point<float> polar (juce::Point<float> c, float angle, float radius)
{
    // Sine gives x and minus cosine gives y because screen y grows downward: angle pi/2, radius 10
    // around (0, 0) gives (10, 0), and angle 0 gives (0, -10).
    return { c.x + std::sin (angle) * radius, c.y - std::cos (angle) * radius };
}

// Curved joins and rounded ends, shared by every stroked icon in the header.
const juce::PathStrokeType roundStroke (float width)
{
    return juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
}

// Spans the label row (18..30) and both bars (34..38 and 43..47), so one rectangle repaints a
// whole meter.
juce::Rectangle<float> meterArea (float x) { return { x, 18.0f, meterWidth, 30.0f }; }

/** A meter's bar length in eighths of a unit, negative when the bar ends red (so any visible change differs). */
int meterKey (float level)
{
    // Level changes smaller than an eighth of a unit of bar give the same key and cause no
    // repaint. Example: level 0.5 is -6.02 dB, fill (48 - 6.02) / 48 = 0.8746, times 720 rounds to
    // 630.
    const auto fill = Header::meterFill (level);
    const auto eighths = (int) std::lround (fill * meterWidth * 8.0f);
    // Same -1 dB test that paintMeter uses to turn the gradient's end red, so a colour change
    // alone also changes the key.
    const auto red = 20.0f * std::log10 (level + 1.0e-9f) > -1.0f;
    // Subtracting one more keeps every red key apart from every non-red key, zero included.
    return red ? -eighths - 1 : eighths;
}
} // namespace


namespace
{
// paintBypass, paintSoundBox, paintSaveButton and paintGear draw at these same coordinates as
// literals, so a moved control needs both places changed.
const juce::Rectangle<float> bypassButton { 396.0f, 14.0f, 148.0f, 44.0f };
const juce::Rectangle<float> soundBoxArea { 560.0f, 14.0f, 380.0f, 44.0f };
const juce::Rectangle<float> saveButton { 952.0f, 14.0f, 104.0f, 44.0f };
const juce::Rectangle<float> mixControl { 1340.0f, 16.0f, 40.0f, 40.0f };
const juce::Rectangle<float> gearButton { 1530.0f, 16.0f, 44.0f, 40.0f };
} // namespace

// Control::none yields an empty rectangle, which contains no point.
juce::Rectangle<float> Header::controlBounds (Control c)
{
    switch (c)
    {
        case Control::soundBox: return soundBoxArea;
        case Control::save:     return saveButton;
        case Control::bypass:   return bypassButton;
        case Control::gear:     return gearButton;
        case Control::mix:      return mixControl;
        case Control::none:     break;
    }
    return {};
}

Header::Control Header::controlAt (juce::Point<float> pt)
{
    // As laid out the rectangles do not overlap, so at most one matches; the order only decides if
    // they are moved to overlap.
    for (auto c : { Control::soundBox, Control::save, Control::bypass, Control::gear, Control::mix })
        if (controlBounds (c).contains (pt))
            return c;
    return Control::none;
}

Header::Header (ProcessorLink& l, const Assets& a) : link (l), assets (a) {}

juce::String Header::upperLine (const juce::String& subtitle, int count, int position)
{
    if (count <= 1)
        return subtitle;
    // Position is shown one-based after the separator: position 0 of 3 reads 1/3.
    return subtitle + utf8 ("  \xc2\xb7  ") + juce::String (position + 1) + "/" + juce::String (count);
}

juce::String Header::mixText (float value)
{
    // nearbyint in the default rounding mode rounds halves to even: 0.625 gives 62.5, shown as 62.
    return "MIX " + juce::String ((int) std::nearbyint (100.0 * (double) value)) + "%";
}

float Header::meterFill (float level)
{
    // The 1e-9 keeps log10 finite at silence. Anything at or below -48 dB fills nothing and 0 dB
    // or more fills all; -12 dB gives 36 / 48 = 0.75.
    const auto db = std::max (-100.0f, 20.0f * std::log10 (level + 1.0e-9f));
    return juce::jlimit (0.0f, 1.0f, (db + 48.0f) / 48.0f);
}

bool Header::isShowingSaved() const
{
    // savedUntil starts at 0, so nothing shows until showSavedUntil is called.
    return juce::Time::getMillisecondCounter() < savedUntil;
}

// Gathers every input that changes the header's pixels; the meters are stored as keys, so sub-step
// level changes compare equal.
Header::Look Header::lookNow() const
{
    Look look;
    look.bypass = link.value (ix::bypass) > 0.5f;
    look.bypassHovered = bypassHovered;
    look.saved = isShowingSaved();
    const auto& session = link.session();
    look.count = session.size();
    look.position = session.position();
    look.name = session.name;
    look.subtitle = session.subtitle;
    look.inputFill = meterKey (link.inputLevel());
    look.outputFill = meterKey (link.outputLevel());
    look.mix = link.value (ix::mix);
    return look;
}

void Header::collectChanges (juce::RectangleList<float>& changed)
{
    // Nothing is reported on the first call; that call only records the baseline.
    const auto look = lookNow();
    if (lookKnown)
    {
        // A hover change also repaints the full glow area, since the border colour follows hover.
        if (look.bypass != last.bypass || look.bypassHovered != last.bypassHovered)
            changed.add (bypassGlow);
        if (look.count != last.count || look.position != last.position || look.name != last.name
            || look.subtitle != last.subtitle)
            changed.add (controlBounds (Control::soundBox));
        if (look.saved != last.saved)
            changed.add (controlBounds (Control::save));
        if (look.inputFill != last.inputFill)
            changed.add (meterArea (inMeterX));
        if (look.outputFill != last.outputFill)
            changed.add (meterArea (outMeterX));
        // Compared exactly, so any change of the MIX value repaints the knob and its percentage.
        if (look.mix != last.mix)
            changed.add (mixArea);
    }
    // Stored on every call, so each change is reported once, against the previous call.
    last = look;
    lookKnown = true;
}

//==============================================================================
void Header::paint (juce::Graphics& g) const
{
    // Skips all drawing when the clip region does not touch the header strip.
    if (! g.clipRegionIntersects (layout::header.toNearestInt()))
        return;

    paintLogo (g);
    // Reads the same parameter threshold as lookNow, so what is drawn matches what collectChanges
    // compared.
    paintBypass (g, link.value (ix::bypass) > 0.5f);
    paintSoundBox (g);
    paintSaveButton (g);
    paintMeter (g, inMeterX, "IN", link.inputLevel());
    paintMeter (g, outMeterX, "OUT", link.outputLevel());

    const auto mix = link.value (ix::mix);
    paintMixKnob (g, controlBounds (Control::mix), mix, juce::Colour (palette::accent));
    g.setFont (makeFont (assets, 2, 9.5f));
    g.setColour (juce::Colour (palette::muted));
    // The text row lies under the knob, inside mixArea, so it repaints along with the knob.
    g.drawText (mixText (mix), juce::Rectangle<float> (1320.0f, 56.0f, 80.0f, 12.0f), juce::Justification::centred, false);

    paintGear (g);
}

void Header::paintLogo (juce::Graphics& g) const
{
    g.setColour (juce::Colour (0xff1f1c24));
    g.fillRoundedRectangle (28.0f, 19.0f, 34.0f, 34.0f, 9.0f);
    g.setColour (juce::Colour (0xff3a3542));
    g.drawRoundedRectangle (28.5f, 19.5f, 33.0f, 33.0f, 9.0f, 1.0f);

    juce::Path chevron;
    chevron.startNewSubPath (36.0f, 28.0f);
    chevron.lineTo (45.0f, 43.0f);
    chevron.lineTo (54.0f, 28.0f);
    g.setColour (juce::Colour (palette::accent));
    g.strokePath (chevron, roundStroke (2.6f));
    // A 4-unit dot centred at (45, 27), just above the middle of the chevron's open top.
    g.fillEllipse (43.0f, 25.0f, 4.0f, 4.0f);

    g.setFont (makeFont (assets, 0, 24.0f, 0.3f));
    g.setColour (juce::Colour (0xfff1ebdf));
    g.drawText ("KESTO", juce::Rectangle<float> (74.0f, 16.0f, 200.0f, 24.0f), juce::Justification::centredLeft, false);

    g.setFont (makeFont (assets, 2, 9.5f, 0.25f));
    g.setColour (juce::Colour (palette::muted));
    g.drawText (utf8 ("PEDALERA \xc2\xb7 ORVANE"), juce::Rectangle<float> (75.0f, 42.0f, 260.0f, 14.0f),
                juce::Justification::centredLeft, false);
}

void Header::paintBypass (juce::Graphics& g, bool on) const
{
    const juce::Colour red (bypassRed);
    if (on)
    {
        // Radial gradient centred on the button's centre (470, 36), fading to transparent 104
        // units out; filling bypassGlow limits it to that area.
        g.setGradientFill (juce::ColourGradient (red.withAlpha (0.35f), 470.0f, 36.0f, red.withAlpha (0.0f), 574.0f, 36.0f, true));
        g.fillRoundedRectangle (bypassGlow, 16.0f);
    }

    g.setColour (juce::Colour (on ? 0xff3a1416 : palette::face));
    g.fillRoundedRectangle (396.0f, 14.0f, 148.0f, 44.0f, 10.0f);
    if (on)
        g.setColour (red);
    else
        g.setColour (juce::Colour (bypassHovered ? palette::muted : palette::edge));
    // Inset by half a unit so the 1-unit line falls on whole pixels inside the face.
    g.drawRoundedRectangle (396.5f, 14.5f, 147.0f, 43.0f, 10.0f, on ? 1.5f : 1.0f);

    // The power sign: a ring open at the top and a stroke down into the gap.
    juce::Path ring;
    // The arc runs from 0.7 to 2*pi - 0.7 radians clockwise from the top, leaving a gap of 0.7
    // radians each side of straight up for the stroke below.
    ring.addCentredArc (422.0f, 36.0f, 8.0f, 8.0f, 0.0f, 0.7f, 5.58319f, true);
    g.setColour (on ? red : juce::Colour (palette::ink));
    g.strokePath (ring, roundStroke (2.0f));
    // Starts 2 units above the ring's top (36 - 8 = 28) and ends just above the centre.
    g.drawLine (422.0f, 26.0f, 422.0f, 35.0f, 2.0f);

    g.setFont (makeFont (assets, 1, 14.0f, 0.12f));
    g.setColour (juce::Colour (on ? 0xffffd6d3 : palette::ink));
    g.drawText ("BYPASS", juce::Rectangle<float> (438.0f, 21.0f, 100.0f, 18.0f), juce::Justification::centredLeft, false);

    g.setFont (makeFont (assets, 2, 9.0f));
    g.setColour (juce::Colour (on ? bypassRed : palette::dim));
    g.drawText (on ? "efecto apagado" : "efecto prendido", juce::Rectangle<float> (438.0f, 38.0f, 100.0f, 13.0f),
                juce::Justification::centredLeft, false);
}

void Header::paintSoundBox (juce::Graphics& g) const
{
    g.setColour (juce::Colour (palette::well));
    g.fillRoundedRectangle (560.0f, 14.0f, 380.0f, 44.0f, 10.0f);
    g.setColour (juce::Colour (palette::edge));
    g.drawRoundedRectangle (560.5f, 14.5f, 379.0f, 43.0f, 10.0f, 1.0f);

    const auto& session = link.session();
    const auto count = session.size(), position = session.position();
    // The tip lies on the side the arrow points to: left of backX for the left arrow, right of it
    // for the right one.
    const auto arrow = [&g] (float tipX, float backX, bool enabled)
    {
        juce::Path p;
        p.startNewSubPath (backX, 29.0f);
        p.lineTo (tipX, 36.0f);
        p.lineTo (backX, 43.0f);
        g.setColour (juce::Colour (enabled ? palette::text : 0xff4a4652));
        g.strokePath (p, roundStroke (2.0f));
    };
    // With fewer than two sounds both arrows stay lit, because HeaderActions::arrowPressed then
    // steps presets instead of the history.
    arrow (577.0f, 583.0f, leftArrowEnabled (count, position));
    arrow (923.0f, 917.0f, rightArrowEnabled (count, position));

    g.setFont (makeFont (assets, 2, 9.5f, 0.15f));
    g.setColour (juce::Colour (palette::muted));
    // Clipped with an ellipsis when too long for the 300-unit column.
    g.drawText (upperLine (session.subtitle, count, position), juce::Rectangle<float> (600.0f, 19.0f, 300.0f, 20.0f),
                juce::Justification::centred, true);

    g.setFont (makeFont (assets, 1, 16.0f));
    g.setColour (juce::Colour (0xfff1ebdf));
    g.drawText (session.name, juce::Rectangle<float> (600.0f, 34.0f, 300.0f, 20.0f), juce::Justification::centred, true);
}

void Header::paintSaveButton (juce::Graphics& g) const
{
    const auto saved = isShowingSaved();
    g.setColour (juce::Colour (palette::face));
    g.fillRoundedRectangle (952.0f, 14.0f, 104.0f, 44.0f, 10.0f);
    g.setColour (juce::Colour (saved ? palette::accent : palette::edge));
    g.drawRoundedRectangle (952.5f, 14.5f, 103.0f, 43.0f, 10.0f, 1.0f);

    const auto font = makeFont (assets, 1, 14.0f);
    g.setFont (font);
    const juce::Rectangle<float> face (952.0f, 14.0f, 104.0f, 44.0f);
    if (! saved)
    {
        g.setColour (juce::Colour (palette::ink));
        g.drawText ("Guardar", face, juce::Justification::centred, false);
        return;
    }

    // "Guardado ✓": the fonts have no check mark, so it is drawn, centred with the word.
    const juce::String word ("Guardado ");
    constexpr float tickWidth = 9.0f;
    const auto wordWidth = font.getStringWidthFloat (word);
    // Word and tick are centred as one: with a 60-unit word, x = 1004 - (60 + 9) / 2 = 969.5.
    const auto x = face.getCentreX() - (wordWidth + tickWidth) / 2.0f;
    // This colour stays set for the tick stroked below.
    g.setColour (juce::Colour (palette::lit));
    g.drawText (word, juce::Rectangle<float> (x, face.getY(), wordWidth + 1.0f, face.getHeight()),
                juce::Justification::centredLeft, false);
    const auto tx = x + wordWidth, ty = face.getCentreY();
    juce::Path tick;
    // The tick starts where the word ends, dips 3.4 below the centre line and rises to 4.2 above
    // it, 9 units across.
    tick.startNewSubPath (tx, ty);
    tick.lineTo (tx + 3.2f, ty + 3.4f);
    tick.lineTo (tx + tickWidth, ty - 4.2f);
    g.strokePath (tick, roundStroke (1.8f));
}

void Header::paintMeter (juce::Graphics& g, float x, const juce::String& label, float level) const
{
    g.setFont (makeFont (assets, 2, 10.0f));
    g.setColour (juce::Colour (palette::muted));
    g.drawText (label, juce::Rectangle<float> (x, 18.0f, 40.0f, 12.0f), juce::Justification::centredLeft, false);

    // Same clamp as meterFill; only the -1 dB test below uses it.
    const auto db = std::max (-100.0f, 20.0f * std::log10 (level + 1.0e-9f));
    const auto n = meterFill (level);
    const juce::ColourGradient gradient (juce::Colour (0xff6fa58a), x, 0.0f,
                                         juce::Colour (db > -1.0f ? 0xffe5484d : palette::accent), x + meterWidth, 0.0f, false);
    // Two bars 9 units apart; the second is 97% as long, so a fill of 0.5 draws 45 and 43.65
    // units.
    for (int j = 0; j < 2; ++j)
    {
        const auto y = 34.0f + 9.0f * (float) j;
        g.setColour (juce::Colour (0xff25222b));
        g.fillRoundedRectangle (x, y, meterWidth, 4.0f, 2.0f);
        const auto w = std::max (0.0f, n * meterWidth * (j == 0 ? 1.0f : 0.97f));
        // Skips the gradient fill at silence, where the bar would have no length.
        if (w > 0.0f)
        {
            g.setGradientFill (gradient);
            g.fillRoundedRectangle (x, y, w, 4.0f, 2.0f);
        }
    }
}

void Header::paintGear (juce::Graphics& g) const
{
    g.setColour (juce::Colour (palette::face));
    g.fillRoundedRectangle (1530.0f, 16.0f, 44.0f, 40.0f, 10.0f);
    g.setColour (juce::Colour (palette::edge));
    g.drawRoundedRectangle (1530.5f, 16.5f, 43.0f, 39.0f, 10.0f, 1.0f);

    const juce::Point<float> c (1552.0f, 36.0f);
    juce::Path icon;
    icon.addEllipse (c.x - 4.0f, c.y - 4.0f, 8.0f, 8.0f);
    // Eight spokes, one every 45 degrees, from radius 6.5 to 9.5 around a ring of radius 4.
    for (int k = 0; k < 8; ++k)
    {
        const auto a = (float) k * juce::MathConstants<float>::pi / 4.0f;
        icon.startNewSubPath (polar (c, a, 6.5f));
        icon.lineTo (polar (c, a, 9.5f));
    }
    g.setColour (juce::Colour (palette::ink));
    g.strokePath (icon, roundStroke (1.8f));
}

void Header::paintMixKnob (juce::Graphics& g, juce::Rectangle<float> r, float v, juce::Colour pointer)
{
    // Radius comes from the width alone, so the rectangle is taken as square (the MIX control is
    // 40 by 40).
    const auto radius = r.getWidth() / 2.0f;
    const juce::Point<float> c (r.getX() + radius, r.getY() + r.getHeight() / 2.0f);

    g.setColour (juce::Colour (0x99000000));
    // A shadow: the same circle moved 3 units down, drawn first so only its lower edge shows.
    g.fillEllipse (r.translated (0.0f, 3.0f));

    // 36 wedges of 10 degrees in alternating shades make the ribbed rim; an inner proportion of 0
    // makes them full pie slices.
    for (int k = 0; k < 36; ++k)
    {
        juce::Path segment;
        const auto from = juce::degreesToRadians (10.0f * (float) k);
        segment.addPieSegment (r, from, from + juce::degreesToRadians (10.0f), 0.0f);
        g.setColour (juce::Colour (k % 2 == 0 ? 0xff2a282e : 0xff18171b));
        g.fillPath (segment);
    }

    // For the 40-unit knob, radius 20 gives an inset of 5.6 and a cap 28.8 across.
    const auto inset = 0.28f * radius;
    const juce::Rectangle<float> cap (r.getX() + inset, r.getY() + inset,
                                      std::max (0.0f, r.getWidth() - 2.0f * inset), std::max (0.0f, r.getHeight() - 2.0f * inset));
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff5d5964), cap.getX() + 0.3f * cap.getWidth(), cap.getY() + 0.25f * cap.getHeight(),
                                             juce::Colour (0xff1c1a20), cap.getRight(), cap.getBottom(), true));
    g.fillEllipse (cap);

    // v = 0 points to -135 degrees, v = 0.5 straight up, v = 1 to +135 degrees.
    const auto theta = juce::degreesToRadians (270.0f * v - 135.0f);
    g.setColour (pointer);
    g.drawLine (juce::Line<float> (polar (c, theta, 0.25f * radius), polar (c, theta, 0.66f * radius)), 2.2f);
}

//==============================================================================
// Pointer input.

bool Header::hitTest (juce::Point<float> pt) const
{
    const auto control = controlAt (pt);
    // cursorAt and pressAt follow this rule too; controlAt alone would also claim MIX.
    return control != Control::none && control != Control::mix;
}

juce::MouseCursor::StandardCursorType Header::cursorAt (juce::Point<float> pt) const
{
    return hitTest (pt) ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor;
}

void Header::updateHover (juce::Point<float> pt)
{
    // Only BYPASS tracks hover; a point outside it clears the light.
    bypassHovered = controlBounds (Control::bypass).contains (pt);
}

bool Header::pressAt (const Pointer& p)
{
    // Returning false leaves the press unclaimed while a popup is open or before connect was
    // called.
    if (p.popup || actions == nullptr)
        return false;
    switch (controlAt (p.at))
    {
        // The x is passed on so HeaderActions can tell the arrows from the name area.
        case Control::soundBox: actions->presetSelectorPressed (p.at.x); return true;
        case Control::save:     actions->saveButtonPressed(); return true;
        case Control::bypass:   actions->bypassPressed(); return true;
        case Control::gear:     actions->settingsPressed(); return true;
        case Control::mix:
        case Control::none:
            break;
    }
    return false;
}

} // namespace kui
