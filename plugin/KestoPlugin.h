// The plug-in: the headless processor plus what only a plug-in with a window needs.
#pragma once

#include "engine/KestoProcessor.h"
#include "presets/PresetLibrary.h"

/** What hosts and the standalone app create. Adds the editor and the preset library (message
    thread only) to the processor; the audio path is the processor's own. */
class KestoPlugin : public KestoProcessor
{
public:
    KestoPlugin() = default;

    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    PresetLibrary& getPresetLibrary() noexcept { return presetLibrary; }

private:
    PresetLibrary presetLibrary { getParameterTree() };
};
