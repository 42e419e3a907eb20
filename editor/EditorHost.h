// What the editor needs of the plug-in that opens it: the processor, the preset library, the sound session,
// the undo history.
#pragma once

#include <functional>

class EditHistory;
class KestoProcessor;
class PresetLibrary;
class SoundSession;

namespace kui
{

/** Implemented by the plug-in layer, which creates the editor; the editor knows the plug-in
    only through this. Message thread only; what it hands out outlives every editor. */
class EditorHost
{
public:
    virtual KestoProcessor& getProcessor() noexcept = 0;
    virtual PresetLibrary& getPresetLibrary() noexcept = 0;
    virtual SoundSession& getSoundSession() noexcept = 0;
    virtual EditHistory& getEditHistory() noexcept = 0;

    /** Installed by the open editor: loads the n-th sound of the preset menu with the menu's
        own recall (a MIDI program change). Empty while no editor is open; the last editor
        opened installs it, and only that one takes it away. */
    std::function<void (int index)> loadSoundInEditor;
    const void* soundLoaderOwner = nullptr;

protected:
    ~EditorHost() = default;
};

} // namespace kui
