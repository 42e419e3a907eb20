// Undo and redo through the editor's own write paths.
#include "editor/UndoRedo.h"

#include "presets/PresetLibrary.h"

namespace kui
{

UndoRedo::UndoRedo (ProcessorLink& l, HeaderActions& a) : link (l), actions (a) {}

bool UndoRedo::undo()
{
    // What is being edited right now (a wheel burst still open) is the first thing to undo.
    link.edits().flush();
    const auto* step = link.edits().history().undo();
    if (step != nullptr)
        apply (*step, false);
    return step != nullptr;
}

bool UndoRedo::redo()
{
    link.edits().flush();
    const auto* step = link.edits().history().redo();
    if (step != nullptr)
        apply (*step, true);
    return step != nullptr;
}

void UndoRedo::apply (const EditHistory::Step& step, bool forward)
{
    const EditRecorder::Replay replay (link.edits());
    if (const auto& sound = forward ? step.soundAfter : step.soundBefore)
        actions.recallSnapshot (*sound, 0.0);
    else
        actions.finishRecall(); // a recall still on its way would carry the restored values off

    for (const auto& c : step.changes)
        link.setValue (c.index, forward ? c.after : c.before);
    if (step.presetBefore != step.presetAfter)
        link.presets().currentName = forward ? step.presetAfter : step.presetBefore;
}

} // namespace kui
