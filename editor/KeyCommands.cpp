// The editor's keys.
#include "editor/KeyCommands.h"

namespace kui
{

KeyCommand keyCommandFor (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    const bool command = mods.isCommandDown(), shift = mods.isShiftDown();
    if (mods.isAltDown() || (mods.isCtrlDown() && ! command))
        return KeyCommand::none; // the Ctrl of macOS is not its command key
    // Letters arrive upper or lower case depending on the platform and Shift.
    const auto code = key.getKeyCode() < 256 ? (int) juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) key.getKeyCode())
                                             : key.getKeyCode();
    if (command)
    {
        if (code == 'Z')
            return shift ? KeyCommand::redo : KeyCommand::undo;
        if (shift)
            return KeyCommand::none;
        if (code == 'Y') return KeyCommand::redo;
        if (code == 'S') return KeyCommand::save;
        if (code == 'R') return KeyCommand::roll;
        return KeyCommand::none;
    }
    if (code == 'T')
        return KeyCommand::tapTempo;
    if (shift)
        return KeyCommand::none;
    if (code == juce::KeyPress::leftKey) return KeyCommand::previousSound;
    if (code == juce::KeyPress::rightKey) return KeyCommand::nextSound;
    return KeyCommand::none;
}

} // namespace kui
