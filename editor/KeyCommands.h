// What the keyboard does in the editor's window.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kui
{

enum class KeyCommand
{
    none, // the key goes on to the host or the standalone app's window
    undo,
    redo,
    save,          // the "Guardar" dialog
    previousSound, // the sound box's arrows
    nextSound,
    roll,          // the magic button
    tapTempo
};

/** Ctrl+Z undo; Ctrl+Shift+Z and Ctrl+Y redo; Ctrl+S save; left and right arrows (no modifier)
    the sound box's arrows; Ctrl+R a magic roll; T (no modifier but Shift) a tempo tap.
    Every other key, and these with other modifiers, is none. */
KeyCommand keyCommandFor (const juce::KeyPress&);

} // namespace kui
