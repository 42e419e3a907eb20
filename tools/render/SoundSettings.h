// The sound kesto-render applies to every file: state file, preset and parameter values.
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "RenderOptions.h"
#include "engine/KestoProcessor.h"

/** Checked once against a probe processor, then applied to a fresh processor per file.
    Nothing here writes to disk; user presets are only read. Message thread. */
class SoundSettings
{
public:
    /** Resolves --state, --preset and every --set. Throws RenderError (exit code 1) for an
        unreadable or foreign state file, an unknown preset (naming close matches), an
        unreadable preset file, an unknown parameter id or a value outside its range. */
    static SoundSettings resolve (const RenderOptions& options, KestoProcessor& probe);

    /** State first, then the preset, then the values in command-line order. */
    void applyTo (KestoProcessor& processor) const;

    /** The "--list-presets" text: factory names, then the user's preset files (if any). */
    static juce::String presetListing();

    /** The user's preset folder; read here, never created. */
    static juce::File userPresetFolder();
    /** The ".zepp" files of the user's preset folder, sorted ignoring case; empty when the
        folder does not exist. */
    static juce::Array<juce::File> userPresetFiles();

    /** Lower case without accents ("Sueño" and "SUENO" both give "sueno"), for matching names. */
    static juce::String foldForMatching (const juce::String& name);

    /** Up to `limit` candidates close to `name` (edit distance, prefix or substring), best first. */
    static juce::StringArray closeMatches (const juce::String& name, const juce::StringArray& candidates, int limit = 4);

private:
    std::optional<juce::MemoryBlock> state;
    int factoryIndex = -1;
    std::optional<juce::MemoryBlock> userPreset; // read once: a pipe can be read only once
    juce::String userPresetName;
    std::vector<std::pair<juce::String, float>> values;
};
