// MIDI learn in the editor: the "Aprender MIDI" / "Olvidar MIDI" items of the controls' menus,
// and the pulsing ring on a control that waits for a controller.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/Area.h"
#include "editor/Assets.h"
#include "editor/ProcessorLink.h"

namespace kui
{
class Board;
class Knobs;

/** Message thread only. The controls MIDI can drive are the eighteen knobs, the six footswitches,
    MIX, BYPASS and the four band gain handles (a band's column); each is named by its
    parameter's host index. A right click on one opens its menu: a knob's own menu with the MIDI
    items added, the others a menu of the MIDI items alone. This area comes first in the press
    order and takes only right clicks on those controls. */
class MidiLearn : public Area
{
public:
    MidiLearn (ProcessorLink&, const Assets&, const Board&, Knobs&, const MenuPresenter& showMenu);

    /** The parameter of the MIDI-drivable control under a point, or -1. */
    int controlAt (juce::Point<float>) const;

    static constexpr int learnItem = 7001, forgetItem = 7002, momentaryItem = 7003, latchingItem = 7004;
    /** "Aprender MIDI", or once bound "Olvidar MIDI (CC n, canal c)" and, for a switch, how a
        foot switch drives it. */
    void addItems (juce::PopupMenu&, int parameter) const;
    /** The whole menu of a control; applyMenuResult acts on its chosen item (0 = dismissed). */
    juce::PopupMenu menuFor (int parameter) const;
    void applyMenuResult (int parameter, int result);

    /** Waits for a controller for this parameter, giving up any other wait. */
    void learn (int parameter);
    /** Gives up the wait; false when nothing was waiting. */
    bool cancel();
    /** The parameter waiting for a controller, or -1. */
    int waiting() const;

    /** The tick's step: a controller heard while waiting is bound and the wait ends. */
    void tick (double now);
    void paint (juce::Graphics&) const;
    /** The waiting control's ring while it pulses, and once more where it was when the wait ends. */
    void collectChanges (juce::RectangleList<float>&);
    /** Everything the waiting ring of a control may touch. */
    juce::Rectangle<float> ringArea (int parameter) const;
    /** The control's outline the ring follows: an ellipse or a rounded box. */
    juce::Path outline (int parameter) const;

    // Area: right clicks on the controls above.
    bool hitTest (juce::Point<float> pt) const override { return controlAt (pt) >= 0; }
    juce::MouseCursor::StandardCursorType cursorAt (juce::Point<float>) const override { return juce::MouseCursor::NormalCursor; }
    bool pressAt (const Pointer&) override;

private:
    static bool isSwitch (int parameter);

    ProcessorLink& link;
    const Assets& assets;
    const Board& board;
    Knobs& knobs;
    const MenuPresenter& showMenu;
    double clock = 0.0;
    juce::Rectangle<float> shownArea; // the ring the last collectChanges covered
};

} // namespace kui
