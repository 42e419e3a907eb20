// The tempo display: its faces, the taps, and the field a number is typed into.
#include "editor/TempoDisplay.h"

#include <algorithm>
#include <cmath>

#include "editor/Layout.h"
#include "editor/Palette.h"

namespace kui
{
namespace
{
// The readout takes the left 98 units of the display. The tap button sits 25 units in from the
// right edge, centred vertically.
const juce::Rectangle<float> readoutArea { layout::tempoDisplay.withWidth (98.0f) };
/** Where a tempo is typed: over the figures, below the label. */
const juce::Rectangle<float> fieldArea { readoutArea.getX() + 8.0f, 33.0f, 84.0f, 20.0f };
// Hit testing allows 2 units beyond this radius, so the button is a little easier to hit than it
// looks.
constexpr float tapRadius = 15.0f;
const juce::Point<float> tapCentre { layout::tempoDisplay.getRight() - 25.0f, layout::tempoDisplay.getCentreY() };

// Drag speed in BPM per unit of vertical movement, before the fine factor.
constexpr float dragBpmPerUnit = 0.5f; // 200 units of drag sweep 100 BPM
/** The wheel's delta for one notch as the windowing layer reports it. */
constexpr float wheelNotch = 50.0f / 256.0f;
} // namespace

// owner is the component that parents the typing field. It must outlive this object, since the
// destructor removes the field from it.
TempoDisplay::TempoDisplay (ProcessorLink& l, const Assets& a, juce::Component& owner)
    : link (l), assets (a), fieldOwner (owner)
{
}

TempoDisplay::~TempoDisplay()
{
    // The focus callback is cleared before removal. Removing a focused child can move the focus,
    // which would otherwise call closeField on an object being destroyed.
    if (typing != nullptr)
    {
        typing->onFocusLost = nullptr;
        fieldOwner.removeChildComponent (typing.get());
    }
}

juce::Rectangle<float> TempoDisplay::partBounds (Part part)
{
    switch (part)
    {
        case Part::readout: return readoutArea;
        // The tap's bounds are the 30 x 30 square around its centre.
        case Part::tap:     return juce::Rectangle<float> (2.0f * tapRadius, 2.0f * tapRadius).withCentre (tapCentre);
        case Part::none:    break;
    }
    return {};
}

TempoDisplay::Part TempoDisplay::partAt (juce::Point<float> pt) const
{
    // The tap circle is tested first, so it wins over the readout wherever the two overlap.
    if (pt.getDistanceFrom (tapCentre) <= tapRadius + 2.0f)
        return Part::tap;
    return readoutArea.contains (pt) ? Part::readout : Part::none;
}

juce::String TempoDisplay::bpmText (double bpm) { return juce::String (bpm, 1); }

double TempoDisplay::tapClock() { return juce::Time::getMillisecondCounterHiRes() * 0.001; }

void TempoDisplay::setTempo (double bpm, double step)
{
    // Snaps the tempo to the step. Example: 123.46 with step 0.1 gives 1234.6, rounded to 1235, so
    // 123.5 is set.
    link.setPlayerTempo (std::round (bpm / step) * step);
}

//==============================================================================
bool TempoDisplay::tap (double now)
{
    // No taps are counted while input is refused, for instance when the host sets the tempo.
    if (! takesInput())
        return false;
    // A pause (or a clock that went back) starts a new count.
    if (tapCount > 0 && (now - taps[(size_t) tapCount - 1] > tapTimeout || now <= taps[(size_t) tapCount - 1]))
        tapCount = 0;
    // When the buffer is full, the oldest tap is shifted out, so the average follows only the most
    // recent taps.
    if (tapCount == (int) taps.size())
    {
        std::move (taps.begin() + 1, taps.end(), taps.begin());
        --tapCount;
    }
    taps[(size_t) tapCount++] = now;
    if (tapCount >= 2)
    {
        // The mean of all intervals is the span from first to last tap divided by the interval
        // count. Example: taps at 0.0, 0.5 and 1.0 s give 1.0 / 2 = 0.5 s, and 60 / 0.5 = 120 BPM.
        const auto meanInterval = (taps[(size_t) tapCount - 1] - taps[0]) / (tapCount - 1);
        setTempo (60.0 / meanInterval, 0.1);
    }
    return true;
}

//==============================================================================
bool TempoDisplay::hitTest (juce::Point<float> pt) const { return takesInput() && partAt (pt) != Part::none; }

juce::MouseCursor::StandardCursorType TempoDisplay::cursorAt (juce::Point<float> pt) const
{
    if (! takesInput())
        return juce::MouseCursor::NormalCursor;
    switch (partAt (pt))
    {
        case Part::readout: return juce::MouseCursor::UpDownResizeCursor;
        case Part::tap:     return juce::MouseCursor::PointingHandCursor;
        case Part::none:    break;
    }
    return juce::MouseCursor::NormalCursor;
}

void TempoDisplay::updateHover (juce::Point<float> pt) { hovered = partAt (pt); }
void TempoDisplay::clearHover() { hovered = Part::none; }

bool TempoDisplay::pressAt (const Pointer& p)
{
    // Presses that open a popup are left to the popup.
    if (p.popup || ! takesInput())
        return false;
    switch (partAt (p.at))
    {
        case Part::tap:
            tapHeld = true;
            tap (tapClock());
            return true;
        case Part::readout:
            // A double click opens the typing field. A single click starts a drag from the tempo
            // shown now.
            if (p.clicks >= 2)
                openField();
            else
            {
                dragging = true;
                dragStart = link.tempo();
            }
            return true;
        case Part::none:
            break;
    }
    return false;
}

void TempoDisplay::dragTo (const Pointer& p)
{
    // A press that has not moved leaves the tempo alone, however it was tapped in.
    if (! dragging || ! p.moved || ! takesInput())
        return;
    // Moving up raises the tempo because downAt.y - at.y is positive. Example: 40 units up at fine
    // 1 adds 20 BPM in 1 BPM steps. A fine factor below 1 scales the move and switches to 0.1
    // steps.
    setTempo (dragStart + (p.downAt.y - p.at.y) * dragBpmPerUnit * p.fine, p.fine < 1.0f ? 0.1 : 1.0);
}

void TempoDisplay::endPress()
{
    dragging = false;
    tapHeld = false;
}

void TempoDisplay::wheelAt (juce::Point<float> pt, float deltaY, double)
{
    if (! takesInput() || ! layout::tempoDisplay.contains (pt))
        return;
    // Small deltas (a touchpad) add up to a notch; each notch is one step.
    wheelAccumulated += deltaY;
    // Below half a notch nothing happens yet and the deltas keep adding up. Example: a delta of
    // 0.1 is about 0.51 notches, which rounds to one step.
    if (std::abs (wheelAccumulated) < 0.5f * wheelNotch)
        return;
    auto notches = (int) std::lround (wheelAccumulated / wheelNotch);
    if (notches == 0)
        notches = wheelAccumulated > 0.0f ? 1 : -1;
    wheelAccumulated = 0.0f;
    // Holding Shift makes each notch a tenth of a BPM.
    const auto step = juce::ModifierKeys::currentModifiers.isShiftDown() ? 0.1 : 1.0;
    setTempo (link.tempo() + notches * step, step);
}

//==============================================================================
// Typing a tempo.

bool TempoDisplay::isEditing() const { return typing != nullptr && typing->isVisible(); }
juce::TextEditor* TempoDisplay::field() const { return isEditing() ? typing.get() : nullptr; }

void TempoDisplay::openField()
{
    // The field is made once, on first use, and afterwards only hidden and shown again.
    if (typing == nullptr)
    {
        typing = std::make_unique<juce::TextEditor> ("tempo");
        auto& t = *typing;
        // The display draws the field's rounded bed; the field itself is only the text.
        t.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
        t.setColour (juce::TextEditor::textColourId, juce::Colour (palette::lit));
        t.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
        t.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
        t.setColour (juce::TextEditor::highlightColourId, juce::Colour (palette::accent).withAlpha (0.35f));
        t.setColour (juce::TextEditor::highlightedTextColourId, juce::Colour (palette::text));
        t.setColour (juce::CaretComponent::caretColourId, juce::Colour (palette::accent));
        t.setFont (makeFont (assets, 3, 18.0f));
        t.setJustification (juce::Justification::centred);
        // At most 6 characters, limited to digits and either decimal separator.
        t.setInputRestrictions (6, "0123456789.,");
        t.setSelectAllWhenFocused (true);
        // Return and focus loss keep the typed value, while Escape throws it away.
        t.onReturnKey = [this] { closeField (true); };
        t.onEscapeKey = [this] { closeField (false); };
        t.onFocusLost = [this] { closeField (true); };
        fieldOwner.addChildComponent (t);
    }
    // Bounds and text are set again on every open, so the field starts from the current tempo.
    typing->setBounds (fieldArea.toNearestInt());
    typing->setText (bpmText (link.tempo()), false);
    typing->setVisible (true);
    typing->grabKeyboardFocus();
    typing->selectAll();
}

void TempoDisplay::closeField (bool apply)
{
    if (! isEditing())
        return;
    // A comma is read as a decimal point.
    const auto text = typing->getText().replaceCharacter (',', '.').trim();
    // Hidden first: losing the focus on the way calls here again, and finds nothing open.
    typing->setVisible (false);
    // The text must hold a digit and at most one point: indexOfChar equals lastIndexOfChar only
    // with none or one, so "12.5.0" is rejected. takesInput is checked again because the host may
    // have taken over the tempo while the field was open.
    if (apply && takesInput() && text.containsAnyOf ("0123456789") && text.indexOfChar ('.') == text.lastIndexOfChar ('.'))
        setTempo (text.getDoubleValue(), 0.1);
}

//==============================================================================
TempoDisplay::Look TempoDisplay::lookNow() const
{
    // The look collects everything paint depends on, so comparing two looks tells whether the
    // pixels would differ.
    return { bpmText (link.tempo()), link.hostSetsTempo(), isEditing(), tapHeld, hovered };
}

void TempoDisplay::collectChanges (juce::RectangleList<float>& changed)
{
    const auto look = lookNow();
    // The first call only records the look. After that, any difference marks the whole display as
    // changed.
    if (lookKnown && ! (look == last))
        changed.add (layout::tempoDisplay);
    last = look;
    lookKnown = true;
}

void TempoDisplay::paint (juce::Graphics& g) const
{
    const auto& box = layout::tempoDisplay;
    // The clip test allows a 2-pixel margin around the box before skipping the paint.
    if (! g.clipRegionIntersects (box.getSmallestIntegerContainer().expanded (2)))
        return;
    // While the host sets the tempo, the figures dim, the readout shows no hover, and the tap
    // fades to alpha 0.3 with its ring hidden.
    const auto host = link.hostSetsTempo();

    g.setColour (juce::Colour (palette::well));
    g.fillRoundedRectangle (box, 10.0f);
    g.setColour (juce::Colour (hovered == Part::readout && ! host ? palette::muted : palette::edge));
    g.drawRoundedRectangle (box.reduced (0.5f), 10.0f, 1.0f);

    // The readout: what it is above, the figures below; a host's tempo is only shown.
    const auto x = box.getX();
    g.setFont (makeFont (assets, 2, 9.5f, 0.15f));
    g.setColour (juce::Colour (palette::muted));
    g.drawText (host ? utf8 ("TEMPO \xc2\xb7 HOST") : juce::String ("TEMPO"), juce::Rectangle<float> (x + 12.0f, 19.0f, 86.0f, 14.0f),
                juce::Justification::centredLeft, false);
    // While typing, only the field's bed is drawn here; the text editor draws the text itself.
    if (isEditing())
    {
        g.setColour (juce::Colour (palette::face));
        g.fillRoundedRectangle (fieldArea, 5.0f);
        g.setColour (juce::Colour (palette::accent));
        g.drawRoundedRectangle (fieldArea.reduced (0.5f), 5.0f, 1.0f);
    }
    else
    {
        g.setFont (makeFont (assets, 3, 18.0f));
        g.setColour (juce::Colour (host ? palette::dim : palette::lit));
        g.drawText (bpmText (link.tempo()), juce::Rectangle<float> (x + 8.0f, 33.0f, 62.0f, 22.0f), juce::Justification::centredRight, false);
        g.setFont (makeFont (assets, 2, 9.0f, 0.1f));
        g.setColour (juce::Colour (host ? palette::dim : palette::muted));
        g.drawText ("BPM", juce::Rectangle<float> (x + 73.0f, 39.0f, 24.0f, 13.0f), juce::Justification::centredLeft, false);
    }

    g.setColour (juce::Colour (palette::edge));
    g.fillRect (juce::Rectangle<float> (x + 102.0f, 23.0f, 1.0f, 26.0f));

    // TAP: a small round footswitch, pressed in while held.
    const auto held = tapHeld && ! host;
    const auto alpha = host ? 0.3f : 1.0f;
    const auto button = partBounds (Part::tap);
    g.setColour (juce::Colour (0x99000000).withMultipliedAlpha (alpha));
    // The shadow sits 2.5 units below the button, or 1 unit while held. The body and cap also drop
    // 1 unit then, so the button looks pressed in.
    g.fillEllipse (button.translated (0.0f, held ? 1.0f : 2.5f));
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff5d5964).withMultipliedAlpha (alpha), button.getX() + 0.3f * button.getWidth(),
                                             button.getY() + 0.2f * button.getHeight(), juce::Colour (0xff1c1a20).withMultipliedAlpha (alpha),
                                             button.getRight(), button.getBottom(), true));
    g.fillEllipse (button.translated (0.0f, held ? 1.0f : 0.0f));
    const auto cap = button.reduced (3.5f).translated (0.0f, held ? 1.0f : 0.0f);
    g.setColour (juce::Colour (held ? 0xff2a2418 : palette::face).withMultipliedAlpha (alpha));
    g.fillEllipse (cap);
    // A multiplier of 0 hides the ring entirely under host tempo, whatever hover or hold says.
    g.setColour (juce::Colour (held || hovered == Part::tap ? palette::accent : palette::edge).withMultipliedAlpha (host ? 0.0f : 1.0f));
    g.drawEllipse (cap, held ? 1.4f : 1.0f);
    g.setFont (makeFont (assets, 1, 10.0f, 0.08f));
    g.setColour (juce::Colour (held ? palette::accent : palette::ink).withMultipliedAlpha (alpha));
    g.drawText ("TAP", cap.withTrimmedTop (1.0f), juce::Justification::centred, false);
}

} // namespace kui
