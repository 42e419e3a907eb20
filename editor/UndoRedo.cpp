// Undo and redo through the editor's own write paths.
#include "editor/UndoRedo.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "presets/PresetLibrary.h"
#include "presets/SoundSession.h"

namespace kui
{

namespace
{
/** The same sound once written to the parameters, which may round a value by a hair. */
bool sameSound (const PresetState& a, const PresetState& b)
{
    const auto near = [] (const auto& x, const auto& y)
    {
        return std::equal (x.begin(), x.end(), y.begin(), [] (float u, float v) { return std::abs (u - v) < 1.0e-3f; });
    };
    return a.order == b.order && a.on == b.on && a.bandMute == b.bandMute && a.bandSolo == b.bandSolo
        && a.lfoShape == b.lfoShape && a.lfoRate == b.lfoRate && a.lfoTarget == b.lfoTarget
        && near (a.knobs, b.knobs) && near (a.bandGain, b.bandGain) && near (a.lfoDepth, b.lfoDepth)
        && a.name == b.name && a.subtitle == b.subtitle;
}
} // namespace

UndoRedo::UndoRedo (ProcessorLink& l, HeaderActions& a) : link (l), actions (a) {}

bool UndoRedo::undo() { return move (false); }
bool UndoRedo::redo() { return move (true); }

bool UndoRedo::move (bool forward)
{
    // What is being edited right now (a wheel burst still open) is the first thing to undo.
    link.edits().flush();
    auto& history = link.edits().history();
    const auto* step = forward ? history.redo() : history.undo();
    if (step != nullptr)
        apply (*step, forward);
    return step != nullptr;
}

void UndoRedo::apply (const EditHistory::Step& step, bool forward)
{
    const EditRecorder::Replay replay (link.edits());
    if (const auto& sound = forward ? step.soundAfter : step.soundBefore)
    {
        actions.recallSnapshot (*sound, 0.0);
        followInHistory (*sound);
    }
    else
    {
        actions.finishRecall(); // a recall still on its way would carry the restored values off
    }

    for (const auto& c : step.changes)
        link.setValue (c.index, forward ? c.after : c.before);
    if (step.presetBefore != step.presetAfter)
        link.presets().currentName = forward ? step.presetAfter : step.presetBefore;
}

void UndoRedo::followInHistory (const PresetState& sound)
{
    // A roll undone shows the sound before it, which the history keeps just before the roll's.
    auto& session = link.session();
    const auto& entries = session.history();
    const auto here = session.position();
    int nearest = -1;
    for (int i = 0; i < (int) entries.size(); ++i)
        if (sameSound (entries[(size_t) i], sound) && (nearest < 0 || std::abs (i - here) < std::abs (nearest - here)))
            nearest = i;
    if (nearest >= 0)
        session.step (nearest - here);
}

} // namespace kui
