// Saving and restoring the plug-in state: the parameter tree plus the "UI" tree.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "engine/UiSettings.h"

/** Any thread but the audio thread (hosts save and restore from threads of their own); the
    parameter tree and the UI settings take their own locks. The blob is the framework's
    XML-in-binary container around "KESTOPARAMS" with the UI tree as its last child. */
struct PluginState
{
    static void save (juce::AudioProcessorValueTreeState& parameters, const UiSettings& ui,
                      juce::MemoryBlock& destData);

    /** Ignores any unusable blob (too short, wrong magic or length, bad XML, text that is not
        UTF-8 or carries a document type, too large or too deeply nested, another root) and
        then changes nothing. Parameter values that are not finite numbers restore as their
        defaults. Returns whether the state was applied. */
    static bool restore (juce::AudioProcessorValueTreeState& parameters, UiSettings& ui,
                         const void* data, int sizeInBytes);

    /** The blob's XML, or nullptr when it is unusable. The stored length is checked against
        the bytes given, and the text against SafeXml's limits, before anything is parsed. */
    static std::unique_ptr<juce::XmlElement> parseBlob (const void* data, int sizeInBytes);
};
