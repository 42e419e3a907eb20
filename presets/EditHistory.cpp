// Undo and redo steps of the editor's edits.
#include "presets/EditHistory.h"

void EditHistory::add (Step step)
{
    // A new step drops every undone step after the position, so those can no longer be redone.
    steps.erase (steps.begin() + done, steps.end());
    steps.push_back (std::move (step));
    if ((int) steps.size() > maxSteps)
        steps.pop_front();
    done = (int) steps.size();
}

const EditHistory::Step* EditHistory::undo()
{
    if (done == 0)
        return nullptr;
    // Undo yields the step before the position; redo yields the one at it.
    return &steps[(size_t) --done];
}

const EditHistory::Step* EditHistory::redo()
{
    if (done == (int) steps.size())
        return nullptr;
    return &steps[(size_t) done++];
}
