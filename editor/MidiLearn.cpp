// MidiLearn: the controls' MIDI menu items and the waiting ring.
#include "editor/MidiLearn.h"

#include <cmath>

#include "editor/BandPanel.h"
#include "editor/Board.h"
#include "editor/Header.h"
#include "editor/Knobs.h"
#include "editor/Palette.h"

namespace kui
{
namespace ix = kesto::paramIndex;

namespace
{
constexpr float knobRingRadius = 2.65f; // face units: just outside the LFO rings
// The ring's brightness cycles 1.4 times per second.
constexpr float pulsesPerSecond = 1.4f;
constexpr const char* waitingText = "ESPERANDO MIDI";

/** "ESPERANDO MIDI" above the ring, or below it where the window ends above (the header). */
juce::Rectangle<float> labelBox (juce::Rectangle<float> ring)
{
    // The label sits 24 above the ring (an 18-high box plus a 6 gap) if that stays at least 2 from
    // the top; otherwise it goes 6 below. A ring top at 20 would give -4, so the label goes below.
    const auto y = ring.getY() - 24.0f >= 2.0f ? ring.getY() - 24.0f : ring.getBottom() + 6.0f;
    return { ring.getCentreX() - 56.0f, y, 112.0f, 18.0f };
}

/** The i in 0..count-1 whose parameter is this one, or -1. */
int indexOf (int parameter, int count, int (*parameterOf) (int))
{
    // Linear scan; the first match wins.
    for (int i = 0; i < count; ++i)
        if (parameterOf (i) == parameter)
            return i;
    return -1;
}

int knobSlotOf (int parameter)
{
    // Slots run pedal by pedal: slot / numKnobsPerPedal is the pedal and slot % numKnobsPerPedal
    // is the knob. The capture-free lambda converts to the function pointer.
    return indexOf (parameter, kesto::numKnobSlots, [] (int slot) { return ix::knob (slot / kesto::numKnobsPerPedal, slot % kesto::numKnobsPerPedal); });
}
int pedalOfSwitch (int parameter) { return indexOf (parameter, kesto::numPedals, ix::pedalOn); }
int bandOfGain (int parameter) { return indexOf (parameter, kesto::numBands, ix::bandGain); }
} // namespace

MidiLearn::MidiLearn (ProcessorLink& l, const Assets& a, const Board& b, Knobs& k, const MenuPresenter& menus)
    : link (l), assets (a), board (b), knobs (k), showMenu (menus)
{
}

// Checks knobs, the header's mix and bypass, footswitches and band columns in that order; the
// first hit wins, and -1 means nothing learnable is under the point.
int MidiLearn::controlAt (juce::Point<float> pt) const
{
    if (const auto knob = knobs.knobAt (pt); knob >= 0)
        return ix::knob (knob / kesto::numKnobsPerPedal, knob % kesto::numKnobsPerPedal);
    if (Header::controlBounds (Header::Control::mix).contains (pt))
        return ix::mix;
    if (Header::controlBounds (Header::Control::bypass).contains (pt))
        return ix::bypass;
    if (const auto pedal = board.footswitchAt (pt); pedal >= 0)
        return ix::pedalOn (pedal);
    if (const auto band = BandPanel::columnAt (pt); band >= 0)
        return ix::bandGain (band);
    return -1;
}

bool MidiLearn::isSwitch (int parameter)
{
    // Indexes paramTable directly, so parameter must be a valid index.
    return kesto::paramTable[(size_t) parameter].kind == kesto::ParamKind::toggle;
}

//==============================================================================
void MidiLearn::addItems (juce::PopupMenu& menu, int parameter) const
{
    // An unbound parameter gets only the learn item. A bound one gets a forget item naming its
    // controller and channel and, for toggles, the two switch modes with the current one ticked.
    const auto binding = link.midiBinding (parameter);
    if (! binding.isBound())
    {
        menu.addItem (learnItem, "Aprender MIDI");
        return;
    }
    // Channels as musicians count them.
    menu.addItem (forgetItem, "Olvidar MIDI (CC " + juce::String (binding.controller) + ", canal "
                                  + juce::String (binding.channel + 1) + ")");
    if (isSwitch (parameter))
    {
        const bool latching = binding.mode == MidiMap::SwitchMode::latching;
        // Momentary is ticked whenever the mode is not latching.
        menu.addItem (momentaryItem, juce::String (juce::CharPointer_UTF8 ("Pulsador moment\xc3\xa1neo (cada pisada alterna)")), true, ! latching);
        menu.addItem (latchingItem, "Pulsador fijo (127 enciende, 0 apaga)", true, latching);
    }
}

juce::PopupMenu MidiLearn::menuFor (int parameter) const
{
    // Knob parameters extend the knob's own context menu after a separator; other parameters get a
    // menu headed by their name.
    if (const auto slot = knobSlotOf (parameter); slot >= 0)
    {
        auto menu = knobs.contextMenu (slot);
        menu.addSeparator();
        addItems (menu, parameter);
        return menu;
    }
    juce::PopupMenu menu;
    menu.addSectionHeader (link.parameter (kesto::paramId (parameter))->name.toUpperCase());
    addItems (menu, parameter);
    return menu;
}

void MidiLearn::applyMenuResult (int parameter, int result)
{
    // The four MIDI items are handled here; any other result belongs to the knob menu and is
    // passed on only for knob parameters.
    switch (result)
    {
        case learnItem:     learn (parameter); return;
        case forgetItem:    link.forgetMidi (parameter); return;
        case momentaryItem: link.setMidiSwitchMode (parameter, MidiMap::SwitchMode::momentary); return;
        case latchingItem:  link.setMidiSwitchMode (parameter, MidiMap::SwitchMode::latching); return;
        default: break;
    }
    if (const auto slot = knobSlotOf (parameter); slot >= 0)
        knobs.applyMenuResult (slot, result);
}

void MidiLearn::learn (int parameter)
{
    link.learnMidi (parameter);
}

bool MidiLearn::cancel()
{
    // Returns false and does nothing when no learn is pending.
    if (waiting() < 0)
        return false;
    link.cancelMidiLearn();
    return true;
}

int MidiLearn::waiting() const
{
    return link.midiLearning();
}

// Only popup presses over a learnable control are taken. The chosen item comes back later through
// the callback, which captures the parameter by value.
bool MidiLearn::pressAt (const Pointer& p)
{
    if (! p.popup)
        return false;
    const auto parameter = controlAt (p.at);
    if (parameter < 0)
        return false;
    showMenu (menuFor (parameter), p.at, [this, parameter] (int result) { applyMenuResult (parameter, result); });
    return true;
}

//==============================================================================
void MidiLearn::tick (double now)
{
    // The clock is kept for paint's pulse; while a learn is pending, finishMidiLearn is called on
    // every tick.
    clock = now;
    if (waiting() >= 0)
        link.finishMidiLearn();
}

juce::Path MidiLearn::outline (int parameter) const
{
    juce::Path path;
    if (const auto slot = knobSlotOf (parameter); slot >= 0)
    {
        const auto face = board.pose (slot / kesto::numKnobsPerPedal).knob (assets, slot % kesto::numKnobsPerPedal);
        path = face.arc (0.0f, 360.0f, 49, knobRingRadius);
        path.closeSubPath();
    }
    else if (const auto pedal = pedalOfSwitch (parameter); pedal >= 0)
    {
        const auto cap = board.pose (pedal).footswitch (assets);
        const auto r = cap.radius * 1.4f;
        path.addEllipse (cap.centre.x - r, cap.centre.y - r, 2.0f * r, 2.0f * r);
    }
    else if (const auto band = bandOfGain (parameter); band >= 0)
    {
        // The handle follows the value, so the ring moves with it; collectChanges then sees a new
        // area and repaints both places.
        const auto c = BandPanel::gainHandle (band, link.value (parameter));
        path.addEllipse (c.x - 12.0f, c.y - 12.0f, 24.0f, 24.0f);
    }
    else if (parameter == ix::mix || parameter == ix::bypass)
    {
        const auto box = Header::controlBounds (parameter == ix::mix ? Header::Control::mix : Header::Control::bypass);
        path.addRoundedRectangle (box.expanded (5.0f), 12.0f);
    }
    return path;
}

juce::Rectangle<float> MidiLearn::ringArea (int parameter) const
{
    const auto ring = outline (parameter).getBounds();
    if (ring.isEmpty())
        return {};
    // The ring bounds are grown by 6, covering the 8-wide halo's 4 each side, and joined with the
    // label box grown by 2 for its outline.
    return ring.expanded (6.0f).getUnion (labelBox (ring).expanded (2.0f));
}

void MidiLearn::paint (juce::Graphics& g) const
{
    const auto parameter = waiting();
    if (parameter < 0)
        return;
    const auto ring = outline (parameter);
    if (ring.isEmpty())
        return;
    // The pulse runs between 0 and 1.
    const auto pulse = 0.5f + 0.5f * std::sin (juce::MathConstants<float>::twoPi * pulsesPerSecond * (float) clock);
    const auto accent = juce::Colour (palette::accent);
    // The faint outer halo's alpha pulses between 0.12 and 0.32.
    g.setColour (accent.withAlpha (0.12f + 0.2f * pulse));
    g.strokePath (ring, juce::PathStrokeType (8.0f));
    // A dark bed under the line keeps it readable on a pale or amber enclosure.
    g.setColour (juce::Colour (0xb30d0c10));
    g.strokePath (ring, juce::PathStrokeType (4.5f));
    g.setColour (accent.withAlpha (0.6f + 0.4f * pulse));
    g.strokePath (ring, juce::PathStrokeType (2.0f));

    // Placed from the ring's bounds, as in ringArea, so the repaint area covers the label.
    const auto label = labelBox (ring.getBounds());
    g.setColour (juce::Colour (0xe60d0c10));
    g.fillRoundedRectangle (label, 9.0f);
    g.setColour (accent.withAlpha (0.45f + 0.55f * pulse));
    g.drawRoundedRectangle (label.reduced (0.5f), 9.0f, 1.0f);
    g.setFont (makeFont (assets, 3, 10.0f));
    g.setColour (accent);
    g.drawText (waitingText, label, juce::Justification::centred, false);
}

void MidiLearn::collectChanges (juce::RectangleList<float>& changed)
{
    const auto parameter = waiting();
    // Empty when no learn is pending or the control has no outline.
    const auto area = parameter >= 0 ? ringArea (parameter) : juce::Rectangle<float>();
    if (! area.isEmpty())
        changed.add (area); // it pulses
    if (shownArea != area)
        changed.add (shownArea); // where it was (an empty area adds nothing)
    shownArea = area;
}

} // namespace kui
