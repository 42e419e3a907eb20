// Turns the editor's own parameter writes into undo steps: one step per drag, click, menu choice or key.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <juce_core/juce_core.h>

#include "presets/EditHistory.h"

namespace kui
{

/** Message thread only. The processor link reports every write the editor makes; the host's own
    writes (automation) never pass here, so they never make a step. Writes belong to one step
    while a group is open (a press from down to up, a menu's choice, a key) or a held gesture is
    (a drag, a wheel burst); a write outside both is a step of its own. A step keeps, for each
    parameter written, its value just before the editor's first write and just after its last,
    and is kept only when something ends up changed. Writes made while a replay is open (an
    undo, a recall's animation) are not edits. */
class EditRecorder
{
public:
    /** valueOf reads a parameter's real value by host index. */
    EditRecorder (EditHistory&, std::function<float (int)> valueOf);
    ~EditRecorder();

    EditHistory& history() noexcept { return steps; }

    /** Everything the editor writes while one lives is one step. */
    class Group
    {
    public:
        explicit Group (EditRecorder& r) : recorder (r) { ++recorder.openGroups; }
        ~Group() { recorder.leaveGroup(); }

    private:
        EditRecorder& recorder;
        JUCE_DECLARE_NON_COPYABLE (Group)
    };

    /** What the editor writes while one lives is no edit: an undo or a recall on its way. */
    class Replay
    {
    public:
        explicit Replay (EditRecorder& r) : recorder (r) { ++recorder.replays; }
        ~Replay() { --recorder.replays; }

    private:
        EditRecorder& recorder;
        JUCE_DECLARE_NON_COPYABLE (Replay)
    };

    bool isRecording() const noexcept { return replays == 0; }

    /** Around each write of the editor to a parameter (host index). */
    void willWrite (int index);
    void didWrite (int index);
    /** A held gesture opens: whether it counts as an edit (it keeps its step open until it closes). */
    bool holdOpened();
    /** A held gesture closes; counted is what holdOpened said. */
    void holdClosed (bool counted);

    /** Keeps what the open step holds so far as a step now (an undo is about to run); later writes
        of the same group make a new step. */
    void flush();

    /** A move of the whole sound (preset load, roll, sound history step) as one step: started with
        the live sound before anything is written, finished with the sound arrived at once the
        move's immediate writes are done (a move that does not happen is simply not finished).
        Nothing while replaying. */
    void beginSoundStep (const PresetState& live, const juce::String& preset);
    void endSoundStep (const PresetState& arrived, const juce::String& preset);

private:
    void leaveGroup();
    std::vector<float> values() const;

    EditHistory& steps;
    std::function<float (int)> valueOf;
    int openGroups = 0, replays = 0;

    std::vector<EditHistory::Change> pending; // the open step's parameters, each once

    struct SoundStart
    {
        PresetState sound;
        juce::String preset;
        std::vector<float> values;
    };
    std::optional<SoundStart> soundStart;

    JUCE_DECLARE_NON_COPYABLE (EditRecorder)
};

} // namespace kui
