// Saving and restoring the plug-in state: the parameter tree plus the "UI" tree.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** Message thread only. The blob is the framework's XML-in-binary container around
    "KESTOPARAMS" with the UI tree as its last child. */
struct PluginState
{
    static void save (juce::AudioProcessorValueTreeState& parameters, const juce::ValueTree& uiTree,
                      juce::MemoryBlock& destData);

    /** Ignores any unusable blob (too short, wrong magic or length, bad XML, other root)
        and then changes nothing. Returns whether the state was applied. */
    static bool restore (juce::AudioProcessorValueTreeState& parameters, juce::ValueTree& uiTree,
                         const void* data, int sizeInBytes);
};
