// Undo and redo of the edits made in the editor's window: each step the parameter values it changed,
// and for a step that moved the whole sound, the sounds on either side.
#pragma once

#include <deque>
#include <optional>
#include <vector>

#include "engine/PresetState.h"

/** Owned by the plug-in so that it outlives every editor window (hosts close plug-in windows
    often); message thread only; not saved with the state. Steps before the position are done
    and can be undone, those after it were undone and can be redone until a new step replaces
    them. Beyond maxSteps the oldest step goes. */
class EditHistory
{
public:
    static constexpr int maxSteps = 200;

    /** One parameter (host index), in real values. */
    struct Change
    {
        int index = 0;
        float before = 0.0f, after = 0.0f;
    };

    struct Step
    {
        /** The parameters written directly, in the order they were first written. For a step that
            moves the whole sound, only those outside the sound (input, output, MIX, BYPASS). */
        std::vector<Change> changes;
        /** Set for a preset load, a magic roll or a step through the sound history: the sound is
            recalled with the interface's animation, name and subtitle included. */
        std::optional<PresetState> soundBefore, soundAfter;
        /** The preset library's current name on either side (it moves only with a preset load). */
        juce::String presetBefore, presetAfter;
    };

    /** A new step: the undone steps after the position go. */
    void add (Step);
    /** The step to undo, the position moving back past it; nullptr when there is none. */
    const Step* undo();
    /** The step to redo, the position moving forward past it; nullptr when there is none. */
    const Step* redo();

    int undoable() const noexcept { return done; }
    int redoable() const noexcept { return (int) steps.size() - done; }

private:
    std::deque<Step> steps;
    int done = 0;
};
