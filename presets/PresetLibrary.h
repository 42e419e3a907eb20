// Factory and user presets: apply, load and save ".zepp" files, step through the combined list.
#pragma once

#include <vector>

#include <juce_audio_processors/juce_audio_processors.h>

#include "presets/FactoryPresets.h"

/** Owned by the plug-in; message thread only. Every parameter change is one complete
    host gesture. Parameters named in excludedIds are never read from or written to a file
    and never reset by a factory preset. */
class PresetLibrary
{
public:
    /** dataFolder is the application data folder that holds "Presets"; an empty File means
        Documents/ORVANE/KESTO. Nothing is created until a folder is asked for. */
    PresetLibrary (juce::AudioProcessorValueTreeState& parameters,
                   std::vector<FactoryPreset> factoryPresets,
                   juce::StringArray excludedIds,
                   juce::File dataFolder = {});

    /** The factory presets over a KESTO parameter tree, with "bypass", "input" and "output"
        left to the player (never stored in, nor reset by, a preset). */
    explicit PresetLibrary (juce::AudioProcessorValueTreeState& parameters, juce::File dataFolder = {});

    /** Documents/ORVANE/KESTO. */
    static juce::File defaultDataFolder();
    /** Points the library at another application data folder (tests, portable set-ups). */
    void setDataFolder (const juce::File& folder);

    /** dataFolder/Presets, created (with any missing parent) on every call. */
    juce::File presetFolder() const;
    /** The "Presets" folder inside an application data folder, without creating anything. */
    static juce::File presetFolderIn (const juce::File& dataFolder);
    /** "*.zepp" files directly in the preset folder, by full path ignoring case. */
    juce::Array<juce::File> userPresetFiles() const;
    /** The "*.zepp" files directly inside a folder, sorted by full path ignoring case; none
        when the folder is missing. Creates nothing. */
    static juce::Array<juce::File> presetFilesIn (const juce::File& folder);

    const std::vector<FactoryPreset>& getFactoryPresets() const noexcept { return factoryPresets; }

    /** Resets every non-excluded parameter to its default, then applies the preset's pairs.
        An index outside the list does nothing. */
    void loadFactoryPreset (int index);
    /** Applies the "P" elements of a ".zepp" file; parameters it does not name keep their
        values. Returns false, changing nothing, when the file is unreadable, not a regular file
        (a pipe or a device could block) or not a preset. */
    bool loadUserPreset (const juce::File& file);
    /** loadUserPreset for a preset's bytes already in memory (read once from a pipe, say); the
        name becomes currentName when it applies. UTF-8, or UTF-16 with a byte-order mark. Both
        read through SafeXml's checks: text that is not UTF-8, carries a document type, is not
        well-formed, or is too large or too deeply nested is refused. */
    bool loadUserPresetData (const juce::MemoryBlock& data, const juce::String& name);
    /** Writes every non-excluded parameter to <cleaned name>.zepp, replacing any file of that
        name. The file is written beside its target and moved into place, so a failed write
        never leaves a partial preset. Returns false for an empty name or a failed write. */
    bool savePreset (const juce::String& name);

    /** Loads the index-th sound of the preset menu's order: the factory presets, then the user
        preset files. Returns false, changing nothing, for an index outside the list or a file
        that does not load. */
    bool loadSound (int index);

    /** Position of currentName in factory presets followed by files, or -1. */
    int currentIndex (const juce::Array<juce::File>& files) const;
    /** Loads the preset delta places away, wrapping both ways; from an unknown current name
        it loads the first factory preset. Files that fail to load are stepped over. */
    void stepPreset (int delta);

    /** The preset last loaded or saved; "Default" at construction. */
    juce::String currentName { "Default" };

    static constexpr const char* fileExtension = ".zepp";

private:
    /** Loads entry `index` of the factory presets followed by `files`; false, changing nothing,
        when the index is outside them or the file does not load. */
    bool loadEntry (int index, const juce::Array<juce::File>& files);
    bool applyPreset (const juce::XmlElement* xml, const juce::String& name);
    bool isExcluded (const juce::String& id) const { return excludedIds.contains (id); }
    juce::File presetFileFor (const juce::String& cleanedName) const;

    juce::AudioProcessorValueTreeState& parameters;
    const std::vector<FactoryPreset> factoryPresets;
    const juce::StringArray excludedIds;
    juce::File dataFolder;

    JUCE_DECLARE_NON_COPYABLE (PresetLibrary)
};
