// The editor's writes grouped into undo steps.
#include "editor/EditRecorder.h"

#include <algorithm>

namespace kui
{
namespace ix = kesto::paramIndex;

EditRecorder::EditRecorder (EditHistory& history, std::function<float (int)> reader)
    : steps (history), valueOf (std::move (reader))
{
}

// Flushing on destruction turns any writes still pending into one last step.
EditRecorder::~EditRecorder() { flush(); }

// Only the first write of an index within an open step records its before value. Later writes of
// the same index add nothing here.
void EditRecorder::willWrite (int index)
{
    if (! isRecording())
        return;
    if (std::none_of (pending.begin(), pending.end(), [index] (const auto& c) { return c.index == index; }))
    {
        const auto now = valueOf (index);
        pending.push_back ({ index, now, now });
    }
}

// A write with no pending entries is ignored. Outside any group, each write ends as a step of its
// own.
void EditRecorder::didWrite (int index)
{
    if (! isRecording() || pending.empty())
        return;
    for (auto& c : pending)
        if (c.index == index)
            c.after = valueOf (index);
    if (openGroups == 0)
        flush();
}

// While a replay runs it returns false and opens nothing, so the matching holdClosed(false) must
// not close a group.
bool EditRecorder::holdOpened()
{
    if (! isRecording())
        return false;
    ++openGroups;
    return true;
}

void EditRecorder::holdClosed (bool counted)
{
    if (counted)
        leaveGroup();
}

void EditRecorder::leaveGroup()
{
    if (--openGroups == 0)
        flush();
}

// Entries whose value ended where it started are dropped. For example, a drag from 0.5 to 0.7 and
// back to 0.5 makes no step.
void EditRecorder::flush()
{
    if (pending.empty())
        return;
    EditHistory::Step step;
    for (const auto& c : pending)
        if (c.before != c.after)
            step.changes.push_back (c);
    pending.clear();
    if (! step.changes.empty())
        steps.add (std::move (step));
}

std::vector<float> EditRecorder::values() const
{
    std::vector<float> v ((size_t) ix::count);
    for (int i = 0; i < ix::count; ++i)
        v[(size_t) i] = valueOf (i);
    return v;
}

void EditRecorder::beginSoundStep (const PresetState& live, const juce::String& preset)
{
    if (! isRecording())
        return;
    // Flushing first keeps earlier pending writes as their own step, apart from the sound move.
    flush();
    soundStart = SoundStart { live, preset, values() };
}

void EditRecorder::endSoundStep (const PresetState& arrived, const juce::String& preset)
{
    // Without a matching beginSoundStep, nothing is recorded.
    if (! isRecording() || ! soundStart)
        return;
    EditHistory::Step step;
    step.soundBefore = soundStart->sound;
    step.soundAfter = arrived;
    step.presetBefore = soundStart->preset;
    step.presetAfter = preset;
    // The sound's own parameters come back with the recall; the others are written as they were.
    const auto now = values();
    for (int i = ix::input; i < ix::count; ++i)
        if (now[(size_t) i] != soundStart->values[(size_t) i])
            step.changes.push_back ({ i, soundStart->values[(size_t) i], now[(size_t) i] });
    soundStart.reset();
    if (step.soundBefore != step.soundAfter || ! step.changes.empty() || step.presetBefore != step.presetAfter)
        steps.add (std::move (step));
}

} // namespace kui
