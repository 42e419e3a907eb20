// Undo and redo of the edits made in the editor's window.
#pragma once

#include "editor/HeaderActions.h"
#include "editor/ProcessorLink.h"

namespace kui
{

/** Message thread only. Moves through the plug-in's EditHistory. A step is written back as the
    editor's own writes are, each parameter one complete host gesture, and never becomes a step
    itself; a step that moved the whole sound is recalled with the interface's animation, and
    the sound history's position follows it where the history holds that sound. */
class UndoRedo
{
public:
    UndoRedo (ProcessorLink&, HeaderActions&);

    /** False when there is nothing to undo (or redo). */
    bool undo();
    bool redo();

private:
    bool move (bool forward);
    void apply (const EditHistory::Step&, bool forward);
    /** The sound box's place in the sound history moves to the entry nearest it that holds this
        sound, if any (the arrows then go on from the sound shown). */
    void followInHistory (const PresetState&);

    ProcessorLink& link;
    HeaderActions& actions;
};

} // namespace kui
