// The plug-in: the headless processor plus what only a plug-in with a window needs.
#pragma once

#include <memory>

#include "editor/EditorHost.h"
#include "engine/KestoProcessor.h"
#include "plugin/StandaloneWindowIcon.h"
#include "presets/EditHistory.h"
#include "presets/PresetLibrary.h"
#include "presets/SoundSession.h"

/** What hosts and the standalone app create. Adds the editor, the preset library and the
    header's sound session and the undo history (message thread only) to the processor; the
    audio path is the processor's own, and the saved state too (it holds the sound's name and
    subtitle, through the "UI" tree, but neither the library nor the histories). */
class KestoPlugin : public KestoProcessor,
                    public kui::EditorHost,
                    private juce::Timer
{
public:
    KestoPlugin();
    ~KestoPlugin() override;

    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    KestoProcessor& getProcessor() noexcept override { return *this; }
    PresetLibrary& getPresetLibrary() noexcept override { return presetLibrary; }
    SoundSession& getSoundSession() noexcept override { return soundSession; }
    EditHistory& getEditHistory() noexcept override { return editHistory; }
    const SoundSession& getSoundSession() const noexcept { return soundSession; }

    /** The live sound: the parameters' current values, named as the header shows it. */
    PresetState captureSound() const;

    /** What the audio thread handed over from MIDI: the host hears of the parameters MIDI moved,
        and a program change loads its sound (see loadSound). Runs on a timer; tests call it. */
    void serviceMidi();
    /** Program change n: the n-th sound of the preset menu (factory presets, then the user's),
        recalled as the menu recalls it (by the open editor, if any); out of range does nothing. */
    void loadSound (int index);

private:
    void timerCallback() override { serviceMidi(); }

    PresetLibrary presetLibrary { getParameterTree() };
    SoundSession soundSession { uiTree };
    EditHistory editHistory;
    std::unique_ptr<StandaloneWindowIcon> windowIcon; // the standalone app's editor only
};
