// The plug-in: the headless processor plus what only a plug-in with a window needs.
#pragma once

#include "engine/KestoProcessor.h"
#include "plugin/SoundSession.h"
#include "presets/PresetLibrary.h"

/** What hosts and the standalone app create. Adds the editor, the preset library and the
    header's sound session (message thread only) to the processor; the audio path is the
    processor's own, and the saved state too (neither the library nor the session is saved). */
class KestoPlugin : public KestoProcessor
{
public:
    KestoPlugin() = default;

    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    PresetLibrary& getPresetLibrary() noexcept { return presetLibrary; }
    SoundSession& getSoundSession() noexcept { return soundSession; }
    const SoundSession& getSoundSession() const noexcept { return soundSession; }

    /** The live sound: the parameters' current values, named as the header shows it. */
    PresetState captureSound() const;

private:
    PresetLibrary presetLibrary { getParameterTree() };
    SoundSession soundSession;
};
