// The sound the header shows (name and subtitle) and the history of sounds the arrows step through.
#pragma once

#include <optional>
#include <ostream>
#include <vector>

#include "engine/PresetState.h"
#include "engine/UiSettings.h"

/** Owned by the plug-in so that it outlives every editor window; message thread only.
    The history keeps at most maxEntries sounds; after any change the position indexes an
    existing entry (-1 only while the history is empty). The sound's name and subtitle live
    in the "UI" tree, so they are saved with the plug-in state (and a host may save from its
    own thread while the editor names a sound); the history is not saved. */
class SoundSession
{
public:
    static constexpr int maxEntries = 60;

    /** One text of the "UI" tree, read and written like a string; its fallback while the tree
        has none (a fresh plug-in, or a state saved without it). */
    class Label
    {
    public:
        Label (UiSettings& settings, const juce::Identifier& property, const char* fallbackText)
            : ui (settings), id (property), fallback (fallbackText)
        {
        }
        Label& operator= (const juce::String& text)
        {
            ui.setProperty (id, text);
            return *this;
        }
        Label (const Label&) = default;
        Label& operator= (const Label&) = delete;
        operator juce::String() const { return get(); }
        juce::String get() const { return ui.getProperty (id, fallback).toString(); }
        friend bool operator== (const Label& a, const juce::String& b) { return a.get() == b; }
        friend bool operator== (const Label& a, const char* b) { return a.get() == b; }
        friend std::ostream& operator<< (std::ostream& out, const Label& label) { return out << label.get(); }

    private:
        UiSettings& ui;
        juce::Identifier id;
        const char* fallback;
    };

    explicit SoundSession (UiSettings& settings) : name (settings, UiSettings::soundName, "Nuevo"),
                                                   subtitle (settings, UiSettings::soundSubtitle, "TODO APAGADO")
    {
    }

    Label name, subtitle;

    /** A captured sound given the name and subtitle the header shows. */
    PresetState named (PresetState sound) const;

    const std::vector<PresetState>& history() const noexcept { return entries; }
    int position() const noexcept { return current; }
    int size() const noexcept { return (int) entries.size(); }

    /** The live sound becomes the only entry (a preset was loaded, or nothing was kept yet). */
    void restart (const PresetState& live);
    /** A preset was loaded: the header shows its name over "PRESET", and the loaded sound,
        named so, becomes the only entry. */
    void startOnPreset (const juce::String& presetName, const PresetState& loaded);
    /** The first entry when there is none yet: an editor opening for the first time. */
    void startIfEmpty (const PresetState& live);

    /** Before a new sound is added: drops the entries after the position, then keeps the live
        sound as the last entry (overwriting it, so that hand-made changes since the last recall
        stay in the history). */
    void keepLive (const PresetState& live);
    /** Appends a sound and moves to it; beyond maxEntries the oldest entry goes. */
    void append (const PresetState& sound);

    /** The position delta steps away, clamped to the history (no wrap-around), when it differs
        from the current one; the position then moves there. */
    std::optional<int> step (int delta);

private:
    std::vector<PresetState> entries;
    int current = -1;
};
