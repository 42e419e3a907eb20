// SoundSettings: finding presets, reading state files and checking parameter values.
#include "SoundSettings.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "presets/FactoryPresets.h"
#include "engine/PluginState.h"
#include "presets/PresetLibrary.h"

namespace
{
// These limits let readWhole give up on an oversized or endless input, such as a pipe, instead of
// holding all of it in memory.
constexpr juce::int64 maxStateFileBytes = 16 * 1024 * 1024; // a real state is a few kilobytes
constexpr juce::int64 maxPresetFileBytes = 1024 * 1024;      // a real preset is about two

/** The whole file, read once (so a pipe works too); nothing when it cannot be read, and a
    RenderError naming `what` when it is larger than `limit`. */
std::optional<juce::MemoryBlock> readWhole (const juce::File& file, juce::int64 limit, const juce::String& what)
{
    juce::FileInputStream in (file);
    if (! in.openedOk())
        return std::nullopt;
    juce::MemoryBlock data;
    // The 64 KiB buffer is on the stack. Reading chunk by chunk until read returns nothing works
    // even when the total size cannot be known in advance.
    char chunk[65536];
    for (;;)
    {
        const int n = in.read (chunk, (int) sizeof (chunk));
        if (n <= 0)
            break;
        data.append (chunk, (size_t) n);
        // The size test runs after each append, so up to one chunk beyond the limit may be held
        // before the error is thrown.
        if ((juce::int64) data.getSize() > limit)
            throw RenderError (what + " (too large)");
    }
    return data;
}

juce::String quoted (const juce::String& s) { return "'" + s + "'"; }

// Returns an empty string when nothing matched, so callers can always append the result; otherwise
// it gives text such as ' (close matches: "mix", "max")'.
juce::String matchesText (const juce::StringArray& matches)
{
    if (matches.isEmpty())
        return {};
    juce::StringArray q;
    for (const auto& m : matches)
        q.add ("\"" + m + "\"");
    return " (close matches: " + q.joinIntoString (", ") + ")";
}

// Computes the Levenshtein distance with a single row of the table. row[j] holds the cost of the
// first i characters of text against the first j of other. diagonal carries the previous row's
// row[j-1] before it is overwritten. Example: "mix" against "max" gives 1 (one substitution); ""
// against "abc" gives 3.
int editDistance (const juce::String& text, const juce::String& other)
{
    // Characters by index: the string's own operator[] walks from its start on every call,
    // which made a long name (a mistaken paste, say) take hours.
    std::vector<juce::juce_wchar> a, b;
    for (auto c : text)
        a.push_back (c);
    for (auto c : other)
        b.push_back (c);
    const int n = (int) a.size(), m = (int) b.size();
    std::vector<int> row ((size_t) m + 1);
    for (int j = 0; j <= m; ++j)
        row[(size_t) j] = j;
    for (int i = 1; i <= n; ++i)
    {
        int diagonal = row[0];
        row[0] = i;
        for (int j = 1; j <= m; ++j)
        {
            const int above = row[(size_t) j];
            // The three candidates are: above + 1 (drop a character of text), row[j-1] + 1 (insert
            // one of other), and diagonal plus 0 or 1 (keep or substitute).
            row[(size_t) j] = std::min ({ above + 1, row[(size_t) j - 1] + 1, diagonal + (a[(size_t) i - 1] == b[(size_t) j - 1] ? 0 : 1) });
            diagonal = above;
        }
    }
    return row[(size_t) m];
}

/** The real value a --set text means for a parameter, or a RenderError saying what it takes. */
float parameterValue (juce::RangedAudioParameter& parameter, const juce::String& id, const juce::String& text)
{
    const auto& range = parameter.getNormalisableRange();
    const auto number = parseNumber (text);

    // Switches accept on/true/yes and off/false/no in any case, or the exact numbers 0 and 1. So
    // "1.0" passes but "0.5" is refused.
    if (dynamic_cast<juce::AudioParameterBool*> (&parameter) != nullptr)
    {
        const auto word = text.trim().toLowerCase();
        if (word == "on" || word == "true" || word == "yes")
            return 1.0f;
        if (word == "off" || word == "false" || word == "no")
            return 0.0f;
        if (number && (*number == 0.0 || *number == 1.0))
            return (float) *number;
        throw RenderError (id + " is a switch: it takes 0 or 1 (off or on), not " + quoted (text));
    }

    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&parameter))
    {
        // A choice may be given by name, trimmed and compared ignoring case. The value returned is
        // the choice's index, not a normalised position.
        const int named = choice->choices.indexOf (text.trim(), true);
        if (named >= 0)
            return (float) named;
        const auto last = choice->choices.size() - 1;
        const auto what = id + " takes a choice from 0 to " + juce::String (last) + " ("
                          + choice->choices.joinIntoString (", ") + ")";
        if (! number)
            throw RenderError (what + ", not " + quoted (text));
        // Range is checked before wholeness: with four choices, "5" is reported out of range and
        // "1.5" is asked to be a whole number.
        if (*number < 0.0 || *number > last)
            throw RenderError ("value " + text.trim() + " for " + id + " is out of range: " + what);
        if (*number != std::floor (*number))
            throw RenderError (what + " as a whole number, not " + quoted (text));
        return (float) *number;
    }

    // Other parameters are checked against the real ends of their normalisable range, not 0 to 1,
    // and the real value is returned. An AudioParameterInt also needs a whole number.
    const bool whole = dynamic_cast<juce::AudioParameterInt*> (&parameter) != nullptr;
    const auto rangeText = numberText (range.start) + " to " + numberText (range.end);
    if (! number)
        throw RenderError (id + " takes a number from " + rangeText + ", not " + quoted (text));
    if (*number < range.start || *number > range.end)
        throw RenderError ("value " + text.trim() + " for " + id + " is out of range: " + id + " takes "
                           + rangeText);
    if (whole && *number != std::floor (*number))
        throw RenderError (id + " takes a whole number from " + rangeText + ", not " + quoted (text));
    return (float) *number;
}

// Names of the user preset files, used only to suggest close matches for an unknown preset.
juce::StringArray userPresetNames()
{
    juce::StringArray names;
    for (const auto& f : SoundSettings::userPresetFiles())
        names.add (f.getFileNameWithoutExtension());
    return names;
}
} // namespace

juce::File SoundSettings::userPresetFolder()
{
    return PresetLibrary::presetFolderIn (PresetLibrary::defaultDataFolder());
}

juce::Array<juce::File> SoundSettings::userPresetFiles()
{
    return PresetLibrary::presetFilesIn (userPresetFolder());
}

// Folds names so they compare loosely. Combining marks U+0300 to U+036F are dropped. A Latin-1
// letter with a base in the table becomes that base. Other characters from U+00C0 to U+00DE,
// except U+00D7, gain 0x20. ASCII is lower-cased, and every other character is kept unchanged.
juce::String SoundSettings::foldForMatching (const juce::String& name)
{
    // Latin-1 letters by their base letter, position by position from U+00C0 ('?': no base).
    static const char* const bases = "aaaaaa?ceeeeiiii?nooooo?ouuuuy??aaaaaa?ceeeeiiii?nooooo?ouuuuy?y";
    // Gathered first and made a string once: appending a character at a time copies the whole
    // string each time.
    std::vector<juce::juce_wchar> folded;
    for (auto c : name)
    {
        if (c >= 0x300 && c <= 0x36f) // combining accents, as in a decomposed "n" + "~"
            continue;
        if (c >= 0xc0 && c <= 0xff && bases[c - 0xc0] != '?')
            c = (juce::juce_wchar) bases[c - 0xc0];
        else if (c >= 0xc0 && c <= 0xde && c != 0xd7)
            c += 0x20;
        else if (c < 0x80)
            c = juce::CharacterFunctions::toLowerCase (c);
        folded.push_back (c);
    }
    // The zero ends the UTF-32 text the string is built from. The cast relies on juce_wchar having
    // the same layout as the UTF-32 character type.
    folded.push_back (0);
    return juce::String (juce::CharPointer_UTF32 (reinterpret_cast<juce::CharPointer_UTF32::CharType*> (folded.data())));
}

juce::StringArray SoundSettings::closeMatches (const juce::String& name, const juce::StringArray& candidates, int limit)
{
    // The wanted name is trimmed and folded once; each candidate is folded and scored by edit
    // distance against it.
    const auto wanted = foldForMatching (name.trim());
    std::vector<std::pair<int, juce::String>> scored;
    for (const auto& c : candidates)
    {
        const auto lower = foldForMatching (c);
        int score = editDistance (wanted, lower);
        // A candidate that contains the wanted text scores at most 1, so a short fragment still
        // suggests a long name that contains it. The cut-off is max(2, length / 3): a 6-letter
        // name allows 2 edits, a 12-letter name allows 4.
        if (wanted.isNotEmpty() && (lower.startsWith (wanted) || lower.contains (wanted)))
            score = std::min (score, 1);
        // Allow about one typo in three letters, and at least two.
        if (score <= std::max (2, wanted.length() / 3))
            scored.emplace_back (score, c);
    }
    // stable_sort keeps candidates with equal scores in the order given, which puts factory names
    // before user names in resolve. addIfNotAlreadyThere drops a name listed twice, up to limit
    // results.
    std::stable_sort (scored.begin(), scored.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });
    juce::StringArray result;
    for (const auto& [score, c] : scored)
        if (result.size() < limit)
            result.addIfNotAlreadyThere (c);
    return result;
}

// Checks every setting against a probe processor before any rendering. The state file is restored
// onto the probe, and user preset data is loaded through the probe's library. A factory preset is
// only looked up by index. The bytes, index and values are kept so that applyTo can replay them on
// each processor.
SoundSettings SoundSettings::resolve (const RenderOptions& options, KestoProcessor& probe)
{
    SoundSettings s;
    const auto cwd = juce::File::getCurrentWorkingDirectory();

    if (options.stateFile.isNotEmpty())
    {
        // getChildFile resolves a relative path against the working directory.
        const auto file = cwd.getChildFile (options.stateFile);
        if (! file.exists())
            throw RenderError ("cannot read state file " + quoted (options.stateFile) + ": no such file");
        if (file.isDirectory())
            throw RenderError ("cannot read state file " + quoted (options.stateFile) + ": it is a folder");
        auto data = readWhole (file, maxStateFileBytes, quoted (options.stateFile) + " is not a KESTO state file");
        if (! data)
            throw RenderError ("cannot read state file " + quoted (options.stateFile));
        // Checked by the processor's own reader, which applies it to the probe only.
        UiSettings scratchUi;
        // Restoring onto the probe is the validation step. The raw bytes are kept so each
        // processor can read them itself later.
        if (! PluginState::restore (probe.getParameterTree(), scratchUi, data->getData(), (int) data->getSize()))
            throw RenderError (quoted (options.stateFile) + " is not a KESTO state file");
        s.state = std::move (*data);
    }

    if (options.preset.isNotEmpty())
    {
        PresetLibrary library (probe.getParameterTree());
        const auto& factory = library.getFactoryPresets();
        const auto name = options.preset;
        // The name counts as a path when it ends with the preset extension (in any case) or
        // contains a slash or backslash; otherwise it is looked up among preset names.
        const bool isPath = name.endsWithIgnoreCase (PresetLibrary::fileExtension)
                            || name.containsChar ('/') || name.containsChar ('\\');

        auto loadUserPreset = [&] (const juce::File& file, const juce::String& shownName)
        {
            if (file.isDirectory())
                throw RenderError ("cannot read preset file " + quoted (shownName) + ": it is a folder");
            auto data = readWhole (file, maxPresetFileBytes, quoted (shownName) + " is not a KESTO preset file");
            if (! data)
                throw RenderError ("cannot read preset file " + quoted (shownName));
            // Loading into the probe's library validates the data. The preset's name is the file
            // name without its extension.
            if (! library.loadUserPresetData (*data, file.getFileNameWithoutExtension()))
                throw RenderError (quoted (shownName) + " is not a KESTO preset file");
            s.userPreset = std::move (*data);
            s.userPresetName = file.getFileNameWithoutExtension();
        };

        if (isPath)
        {
            const auto file = cwd.getChildFile (name);
            if (! file.exists())
                throw RenderError ("cannot read preset file " + quoted (name) + ": no such file");
            loadUserPreset (file, name);
        }
        else
        {
            juce::StringArray factoryNames;
            for (const auto& p : factory)
                factoryNames.add (p.name);
            const auto userFiles = userPresetFiles();
            juce::File userFile;

            // Exact names first (factory before user, as in the preset menu), then ignoring case
            // and accents: "sueño lejano" finds "Sueno lejano".
            for (const bool loosely : { false, true })
            {
                auto same = [&] (const juce::String& candidate)
                { return loosely ? foldForMatching (candidate) == foldForMatching (name) : candidate == name; };
                // Within a pass, the first factory match wins, and a user file is taken only when
                // no factory preset matched. So a user preset with exactly a factory preset's name
                // is never chosen by name, only by path.
                for (int i = 0; i < factoryNames.size() && s.factoryIndex < 0; ++i)
                    if (same (factoryNames[i]))
                        s.factoryIndex = i;
                for (const auto& f : userFiles)
                    if (s.factoryIndex < 0 && userFile == juce::File() && same (f.getFileNameWithoutExtension()))
                        userFile = f;
                // Stopping after the exact pass means an exact user match beats a factory name
                // that would only match loosely.
                if (s.factoryIndex >= 0 || userFile != juce::File())
                    break;
            }
            if (s.factoryIndex < 0 && userFile == juce::File())
            {
                // Suggestions draw on factory names, then user names. The hint to list every
                // preset is added only when none is close.
                auto all = factoryNames;
                all.addArray (userPresetNames());
                const auto matches = closeMatches (name, all);
                throw RenderError ("unknown preset " + quoted (name) + matchesText (matches)
                                   + (matches.isEmpty() ? "; kesto-render --list-presets shows them all" : ""));
            }
            if (userFile != juce::File())
                loadUserPreset (userFile, userFile.getFullPathName());
        }
    }

    // The ids of every ranged parameter, gathered only to suggest close matches after an unknown
    // --set id.
    juce::StringArray ids;
    for (auto* p : probe.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            ids.add (ranged->getParameterID());

    for (const auto& [id, text] : options.sets)
    {
        // Each --set is checked and converted in command-line order. A repeated id keeps both
        // entries, and applyTo applies them in that same order.
        auto* parameter = probe.getParameterTree().getParameter (id);
        if (parameter == nullptr)
        {
            const auto matches = closeMatches (id, ids);
            throw RenderError ("unknown parameter id " + quoted (id) + matchesText (matches));
        }
        s.values.emplace_back (id, parameterValue (*parameter, id, text));
    }
    return s;
}

// Replays the settings in the order the usage text gives: the state, then the preset, then each
// --set value.
void SoundSettings::applyTo (KestoProcessor& processor) const
{
    if (state)
        processor.setStateInformation (state->getData(), (int) state->getSize());
    PresetLibrary library (processor.getParameterTree());
    // A factory index is used first; resolve only ever fills one of the two.
    if (factoryIndex >= 0)
        library.loadFactoryPreset (factoryIndex);
    else if (userPreset)
        library.loadUserPresetData (*userPreset, userPresetName);
    for (const auto& [id, value] : values)
        processor.setParameterValue (id, value);
}

// Factory presets are listed straight from createFactoryPresets, with no processor. The user
// folder's path is always printed, followed by " none" when it holds no preset files.
juce::String SoundSettings::presetListing()
{
    juce::String text = "Factory presets:\n";
    for (const auto& p : createFactoryPresets())
        text << "  " << p.name << "\n";

    const auto files = userPresetFiles();
    text << "User presets (" << userPresetFolder().getFullPathName() << "):";
    if (files.isEmpty())
        return text + " none\n";
    text << "\n";
    for (const auto& f : files)
        text << "  " << f.getFileNameWithoutExtension() << "\n";
    return text;
}
