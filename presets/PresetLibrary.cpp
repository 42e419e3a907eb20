// PresetLibrary: factory presets, ".zepp" preset files and stepping through both.
#include "presets/PresetLibrary.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/Parameters.h"
#include "engine/SafeXml.h"

namespace
{
constexpr const char* rootTag = "ZEPPRESET";
constexpr const char* paramTag = "P";

#if JUCE_WINDOWS
// Names that Windows maps to devices whatever their extension.
bool isReservedDeviceName (const juce::String& name)
{
    const auto base = name.upToFirstOccurrenceOf (".", false, false).trimEnd().toUpperCase();
    static const juce::StringArray reserved { "CON", "PRN", "AUX", "NUL",
                                              "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8", "COM9",
                                              "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9" };
    return reserved.contains (base);
}
#endif
} // namespace

PresetLibrary::PresetLibrary (juce::AudioProcessorValueTreeState& tree,
                              std::vector<FactoryPreset> factory,
                              juce::StringArray excluded,
                              juce::File folder)
    : parameters (tree),
      factoryPresets (std::move (factory)),
      excludedIds (std::move (excluded)),
      dataFolder (folder == juce::File() ? defaultDataFolder() : folder)
{
}

PresetLibrary::PresetLibrary (juce::AudioProcessorValueTreeState& tree, juce::File folder)
    : PresetLibrary (tree, createFactoryPresets(), { "bypass", "input", "output" }, std::move (folder))
{
}

juce::File PresetLibrary::defaultDataFolder()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
        .getChildFile ("ORVANE")
        .getChildFile ("KESTO");
}

void PresetLibrary::setDataFolder (const juce::File& folder)
{
    dataFolder = folder;
}

juce::File PresetLibrary::presetFolderIn (const juce::File& folder)
{
    return folder.getChildFile ("Presets");
}

juce::File PresetLibrary::presetFolder() const
{
    auto folder = presetFolderIn (dataFolder);
    folder.createDirectory(); // creates missing parents too; a failure shows up as a failed write
    return folder;
}

juce::Array<juce::File> PresetLibrary::userPresetFiles() const
{
    return presetFilesIn (presetFolder());
}

juce::Array<juce::File> PresetLibrary::presetFilesIn (const juce::File& folder)
{
    if (! folder.isDirectory())
        return {};
    auto files = folder.findChildFiles (juce::File::findFiles, false, juce::String ("*") + fileExtension);

    struct IgnoringCase
    {
        static int compareElements (const juce::File& a, const juce::File& b)
        {
            return a.getFullPathName().compareIgnoreCase (b.getFullPathName());
        }
    } comparator;
    files.sort (comparator, true);
    return files;
}

void PresetLibrary::loadFactoryPreset (int index)
{
    if (index < 0 || index >= (int) factoryPresets.size())
        return;

    for (auto* p : parameters.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            if (! isExcluded (ranged->getParameterID()))
                kesto::setAsGesture (*ranged, ranged->convertFrom0to1 (ranged->getDefaultValue()));

    const auto& preset = factoryPresets[(size_t) index];
    for (const auto& [id, value] : preset.values)
        if (auto* parameter = parameters.getParameter (id))
            kesto::setAsGesture (*parameter, value);

    currentName = preset.name;
}

bool PresetLibrary::loadUserPreset (const juce::File& file)
{
    juce::MemoryBlock data;
    if (! SafeXml::readFile (file, data))
        return false;
    return loadUserPresetData (data, file.getFileNameWithoutExtension());
}

bool PresetLibrary::loadUserPresetData (const juce::MemoryBlock& data, const juce::String& name)
{
    const auto* bytes = static_cast<const unsigned char*> (data.getData());
    const bool utf16 = data.getSize() >= 2 && ((bytes[0] == 0xff && bytes[1] == 0xfe) || (bytes[0] == 0xfe && bytes[1] == 0xff));
    if (! utf16)
        return applyPreset (SafeXml::parse (data.getData(), data.getSize()).get(), name);

    // Files from editors that write UTF-16: the same checks on the text in UTF-8.
    if (data.getSize() > 2 * SafeXml::maxBytes)
        return false;
    const auto text = juce::String::createStringFromData (data.getData(), (int) data.getSize()).toStdString();
    return applyPreset (SafeXml::parse (text.data(), text.size()).get(), name);
}

bool PresetLibrary::applyPreset (const juce::XmlElement* xml, const juce::String& name)
{
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (rootTag))
        return false;

    for (auto* child : xml->getChildIterator())
    {
        if (! child->getTagName().equalsIgnoreCase (paramTag))
            continue;

        const auto id = child->getStringAttribute ("id");
        auto* parameter = parameters.getParameter (id);
        if (parameter == nullptr || isExcluded (id))
            continue;

        auto value = SafeXml::readNumber (child->getStringAttribute ("v")); // 0 when missing
        if (std::isnan (value)) // "nan" parses as NaN, which no parameter can hold
            value = 0.0;
        // Infinities and values beyond a float clamp to the range like any other large value.
        value = std::clamp (value, (double) -std::numeric_limits<float>::max(), (double) std::numeric_limits<float>::max());
        kesto::setAsGesture (*parameter, (float) value);
    }

    currentName = name;
    return true;
}

juce::File PresetLibrary::presetFileFor (const juce::String& cleanedName) const
{
    const auto folder = presetFolder();
    const auto fileName = cleanedName + fileExtension;

    // Joined by hand: getChildFile would read a leading "~" or ".." as a path of its own.
    const juce::File target (folder.getFullPathName() + juce::File::getSeparatorString() + fileName);

    if (target.getParentDirectory() != folder || target.getFileName() != fileName)
        return {};
   #if JUCE_WINDOWS
    if (isReservedDeviceName (cleanedName))
        return {};
   #endif
    return target;
}

bool PresetLibrary::savePreset (const juce::String& name)
{
    auto cleaned = juce::File::createLegalFileName (name.trim());
    // A file name holds 255 bytes: a name of many-byte letters loses whole letters at its end.
    const auto extensionBytes = (int) std::strlen (fileExtension);
    while (cleaned.isNotEmpty() && (int) cleaned.getNumBytesAsUTF8() + extensionBytes > 255)
        cleaned = cleaned.dropLastCharacters (1);
    cleaned = cleaned.trimEnd();
    if (cleaned.isEmpty())
        return false;

    juce::XmlElement root (rootTag);
    root.setAttribute ("product", "KESTO");
    for (auto* p : parameters.processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (ranged == nullptr || isExcluded (ranged->getParameterID()))
            continue;

        auto* element = root.createNewChildElement (paramTag);
        element->setAttribute ("id", ranged->getParameterID());
        // convertFrom0to1 clamps to 0..1 and snaps, so switches and choices are whole numbers.
        element->setAttribute ("v", (double) ranged->convertFrom0to1 (ranged->getValue()));
    }

    juce::MemoryOutputStream text;
    root.writeTo (text, {});

    const auto target = presetFileFor (cleaned);
    if (target == juce::File() || target.isDirectory() || ! target.getParentDirectory().isDirectory())
        return false;

    // Written in full beside the target, then moved over it in one step: an interrupted or
    // failed write leaves the old preset (or none) and at worst a stray ".tmp", never listed.
    // A short name of its own, so that a name near the length limit still fits.
    const juce::File temp (target.getParentDirectory().getFullPathName() + juce::File::getSeparatorString()
                           + ".save-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt()) + ".tmp");
    temp.deleteFile(); // an output stream would append to a stale file
    bool written = false;
    {
        juce::FileOutputStream out (temp);
        if (out.openedOk())
        {
            const bool allBytes = out.write (text.getData(), text.getDataSize());
            out.flush();
            written = allBytes && out.getStatus().wasOk();
        }
    }
    written = written && temp.getSize() == (juce::int64) text.getDataSize() && temp.replaceFileIn (target);

    if (! written)
    {
        temp.deleteFile();
        return false;
    }

    currentName = cleaned;
    return true;
}

int PresetLibrary::currentIndex (const juce::Array<juce::File>& files) const
{
    for (size_t i = 0; i < factoryPresets.size(); ++i)
        if (factoryPresets[i].name == currentName)
            return (int) i;

    for (int i = 0; i < files.size(); ++i)
        if (files.getReference (i).getFileNameWithoutExtension() == currentName)
            return (int) factoryPresets.size() + i;

    return -1;
}

bool PresetLibrary::loadEntry (int index, const juce::Array<juce::File>& files)
{
    const int numFactory = (int) factoryPresets.size();
    if (index < 0)
        return false;
    if (index < numFactory)
    {
        loadFactoryPreset (index);
        return true;
    }
    return index - numFactory < files.size() && loadUserPreset (files.getReference (index - numFactory));
}

bool PresetLibrary::loadSound (int index)
{
    return loadEntry (index, userPresetFiles());
}

void PresetLibrary::stepPreset (int delta)
{
    const auto files = userPresetFiles();
    const int numFactory = (int) factoryPresets.size();
    const int total = numFactory + files.size();
    if (total == 0)
        return;

    const int current = currentIndex (files);
    int index = current < 0 ? 0 : ((current + delta) % total + total) % total;

    // A file that does not load is passed over in the same direction, so the arrows never
    // stick on a broken file; every entry is tried at most once.
    const int step = delta < 0 ? -1 : 1;
    for (int attempt = 0; attempt < total; ++attempt)
    {
        if (loadEntry (index, files))
            return;
        index = ((index + step) % total + total) % total;
    }
}
