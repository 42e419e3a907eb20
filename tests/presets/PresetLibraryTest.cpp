// User preset files: format, loading, saving, listing and stepping, in a temporary folder.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include <sys/stat.h>

#include "engine/KestoProcessor.h"
#include "presets/PresetLibrary.h"

namespace
{
// Parameter IDs handed to every library in this file; these parameters are never written to a
// saved preset and are left untouched when one is loaded, whatever the file says.
const juce::StringArray excluded { "bypass", "input", "output" };

// Parameters hold normalised 0..1 values, so this maps back to the parameter's own units, such as
// decibels or a choice index, before comparing with the numbers stored in preset files.
float realValue (juce::RangedAudioParameter& p) { return p.convertFrom0to1 (p.getValue()); }

/** A processor and a library whose data folder is a fresh temporary folder. */
class PresetLibraryTest : public ::testing::Test
{
protected:
    // Only the path is chosen here; nothing is created on disk, so the first test can check that
    // constructing the library leaves the folder absent.
    void SetUp() override
    {
        dataFolder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                         .getChildFile ("kesto-preset-test-" + juce::Uuid().toString()); // unique across parallel test processes
        library = std::make_unique<PresetLibrary> (proc.getParameterTree(), createFactoryPresets(), excluded, dataFolder);
    }
    // Removes the whole temporary tree, including any preset folder and files a test made, so runs
    // do not see each other's presets.
    void TearDown() override { dataFolder.deleteRecursively(); }

    juce::RangedAudioParameter& param (const juce::String& id) { return *proc.getParameterTree().getParameter (id); }
    float value (const juce::String& id) { return realValue (param (id)); }
    // Goes through the processor with a real-unit value, the same units the preset file stores,
    // rather than a normalised one.
    void set (const juce::String& id, float real) { proc.setParameterValue (id, real); }

    // Captures every ranged parameter by ID in real units; tests compare two snapshots to prove
    // that nothing beyond the expected parameter changed.
    std::map<juce::String, float> snapshot()
    {
        std::map<juce::String, float> values;
        for (auto* p : proc.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
                values[ranged->getParameterID()] = realValue (*ranged);
        return values;
    }

    // presetFolder() creates the folder on demand, so writing into it works even before anything
    // has been saved.
    juce::File writePreset (const juce::String& fileName, const juce::String& text)
    {
        auto file = library->presetFolder().getChildFile (fileName);
        EXPECT_TRUE (file.replaceWithText (text));
        return file;
    }

    // Lists only the folder's direct children, files and folders alike, without following links,
    // and sorts them case-sensitively so comparisons with a literal list are exact.
    juce::StringArray fileNamesIn (const juce::File& folder)
    {
        juce::StringArray names;
        for (auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
            names.add (f.getFileName());
        names.sort (false);
        return names;
    }

    // Declared before the library, so it is built first and destroyed last; the library is given
    // the processor's parameter tree.
    KestoProcessor proc;
    juce::File dataFolder;
    std::unique_ptr<PresetLibrary> library;
};
} // namespace

TEST_F (PresetLibraryTest, PresetFolderIsCreatedOnDemandInsideTheDataFolder)
{
    // The data folder is still missing after SetUp built the library; it appears only through the
    // presetFolder() call below.
    EXPECT_FALSE (dataFolder.exists()) << "constructing must not create anything";
    const auto folder = library->presetFolder();
    EXPECT_EQ (folder, dataFolder.getChildFile ("Presets"));
    EXPECT_TRUE (folder.isDirectory());
    EXPECT_EQ (PresetLibrary::defaultDataFolder(),
               juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("ORVANE").getChildFile ("KESTO"));
    // A fresh library starts under the name "Default", which matches neither a factory preset nor
    // a file.
    EXPECT_EQ (library->currentName, "Default");
}

TEST_F (PresetLibraryTest, SavedFileIsIndentedCrLfXmlWithOnePElementPerNonExcludedParameterInParameterOrder)
{
    // Non-default values of each kind (a knob, a choice, a gain and a switch) make the per-element
    // checks below meaningful; "input" is excluded and must not appear in the file.
    set ("p2_k1", 0.1234f);
    set ("l1_target", 13.0f);
    set ("b3_gain", -7.25f);
    set ("p4_on", 1.0f);
    set ("input", 5.0f);

    ASSERT_TRUE (library->savePreset ("Formato"));
    const auto file = library->presetFolder().getChildFile ("Formato.zepp");
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    const auto text = bytes.toString();

    // The exact prefix pins the declaration, a blank line, the root tag with its product
    // attribute, two-space indentation and CR LF line ends, and shows that p0_on is the first
    // parameter written.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<ZEPPRESET product=\"KESTO\">\r\n  <P id=\"p0_on\" v="))
        << text;
    // Once every CR LF pair is removed, a remaining LF or CR would mean a line ended differently.
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n')) << "every line ends with CR LF";
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\r'));

    const auto xml = juce::XmlDocument::parse (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "ZEPPRESET");
    EXPECT_EQ (xml->getStringAttribute ("product"), "KESTO");

    // The expected order is the processor's own parameter order with the three excluded IDs
    // removed.
    juce::StringArray expectedIds;
    for (auto* p : proc.getParameters())
    {
        const auto id = dynamic_cast<juce::RangedAudioParameter*> (p)->getParameterID();
        if (! excluded.contains (id))
            expectedIds.add (id);
    }
    ASSERT_EQ (expectedIds.size(), 50);

    juce::StringArray ids;
    for (auto* child : xml->getChildIterator())
    {
        EXPECT_EQ (child->getTagName(), "P");
        const auto id = child->getStringAttribute ("id");
        ids.add (id);
        // A missing v attribute reads as -1000, far outside any parameter range here, so the
        // near-check below fails rather than passing on zero.
        const double v = child->getDoubleAttribute ("v", -1000.0);
        EXPECT_NEAR (v, value (id), 1.0e-6) << id;
        auto& p = param (id);
        // Only float parameters may store fractions; every other kind must be written as a whole
        // number.
        if (dynamic_cast<juce::AudioParameterFloat*> (&p) == nullptr)
        {
            EXPECT_EQ (v, std::round (v)) << id << " switches, choices and the order are whole numbers";
        }
    }
    EXPECT_EQ (ids, expectedIds);
    EXPECT_NEAR (xml->getChildByAttribute ("id", "p2_k1")->getDoubleAttribute ("v"), 0.1234, 1.0e-6);
    EXPECT_EQ (xml->getChildByAttribute ("id", "l1_target")->getDoubleAttribute ("v"), 13.0);
    EXPECT_EQ (xml->getChildByAttribute ("id", "b3_gain")->getDoubleAttribute ("v"), -7.25);
}

TEST_F (PresetLibraryTest, SaveThenLoadRestoresEveryParameterButLeavesExcludedOnesAlone)
{
    // A fixed seed gives the same random state on every run, and setValueNotifyingHost takes
    // normalised 0..1 values, so each parameter gets an in-range value.
    juce::Random random (5);
    for (auto* p : proc.getParameters())
        p->setValueNotifyingHost (random.nextFloat());
    const auto saved = snapshot();
    ASSERT_TRUE (library->savePreset ("Ida y vuelta"));

    // Factory preset 11 plus new values for the excluded parameters move the state away from what
    // was saved, so a load that did nothing would fail the comparison.
    library->loadFactoryPreset (11);
    set ("input", -12.0f);
    set ("output", 6.0f);
    // Bypass is set to the opposite of its saved value, so a load that wrongly restored it would
    // be caught.
    set ("bypass", saved.at ("bypass") > 0.5f ? 0.0f : 1.0f);
    library->currentName = "Other";
    const auto excludedBefore = snapshot();

    // The current name becomes the file name without its extension.
    ASSERT_TRUE (library->loadUserPreset (library->presetFolder().getChildFile ("Ida y vuelta.zepp")));

    EXPECT_EQ (library->currentName, "Ida y vuelta");
    for (auto& [id, v] : snapshot())
    {
        if (excluded.contains (id))
        {
            EXPECT_EQ (v, excludedBefore.at (id)) << id;
        }
        else
        {
            EXPECT_NEAR (v, saved.at (id), 1.0e-6f) << id;
        }
    }
}

namespace
{
// One row of the load table: the raw file bytes, whether loading must succeed, and which single
// parameter may change and to what real value.
struct LoadCase
{
    const char* name;
    const char* text;
    bool loads;
    // With nullptr, every parameter must keep its value, including on a successful load.
    const char* id; // the parameter expected to change, or nullptr
    float expected;
};

// Google Test prints a parameter with this in failure messages, showing the case name instead of
// the struct's raw bytes.
void PrintTo (const LoadCase& c, std::ostream* os) { *os << c.name; }

class LoadUserPreset : public PresetLibraryTest, public ::testing::WithParamInterface<LoadCase>
{
};

// From these rows: tag names match in any case while IDs must match exactly; values are clamped to
// the parameter's range (gains here to -24..12); choices round to the nearest step (4.4 gives 4,
// 12.6 gives 13); missing, non-numeric or NaN values read as 0; the root tag must be ZEPPRESET.
const LoadCase loadCases[] = {
    { "OnlyTheNamedKnobChanges", "<ZEPPRESET product=\"KESTO\"><P id=\"p0_k0\" v=\"0.9\"/></ZEPPRESET>", true, "p0_k0", 0.9f },
    { "TagsIgnoreCase", "<zepPreset><p id=\"p1_k2\" v=\"0.25\"/></zepPreset>", true, "p1_k2", 0.25f },
    { "ProductIsNotChecked", "<ZEPPRESET product=\"OTRO\"><P id=\"p1_on\" v=\"1\"/></ZEPPRESET>", true, "p1_on", 1.0f },
    { "KnobAboveRangeIsClamped", "<ZEPPRESET><P id=\"p0_k1\" v=\"7\"/></ZEPPRESET>", true, "p0_k1", 1.0f },
    { "GainBelowRangeIsClamped", "<ZEPPRESET><P id=\"b1_gain\" v=\"-99\"/></ZEPPRESET>", true, "b1_gain", -24.0f },
    { "ChoiceBetweenStepsSnapsDown", "<ZEPPRESET><P id=\"l0_rate\" v=\"4.4\"/></ZEPPRESET>", true, "l0_rate", 4.0f },
    { "ChoiceBetweenStepsSnapsUp", "<ZEPPRESET><P id=\"l2_target\" v=\"12.6\"/></ZEPPRESET>", true, "l2_target", 13.0f },
    { "OrderSnapsToAWholeCode", "<ZEPPRESET><P id=\"order\" v=\"330.2\"/></ZEPPRESET>", true, "order", 330.0f },
    { "MissingValueReadsZero", "<ZEPPRESET><P id=\"p0_k2\"/></ZEPPRESET>", true, "p0_k2", 0.0f },
    { "NonNumericValueReadsZero", "<ZEPPRESET><P id=\"mix\" v=\"mucho\"/></ZEPPRESET>", true, "mix", 0.0f },
    { "NanReadsZero", "<ZEPPRESET><P id=\"p3_k0\" v=\"nan\"/></ZEPPRESET>", true, "p3_k0", 0.0f },
    { "InfinityIsClamped", "<ZEPPRESET><P id=\"b0_gain\" v=\"inf\"/></ZEPPRESET>", true, "b0_gain", 12.0f },
    { "HugeExponentIsClamped", "<ZEPPRESET><P id=\"l1_depth\" v=\"1e9999999999\"/></ZEPPRESET>", true, "l1_depth", 1.0f },
    { "HugeValueIsClamped", "<ZEPPRESET><P id=\"l1_depth\" v=\"1e300\"/></ZEPPRESET>", true, "l1_depth", 1.0f },
    { "ExcludedIdsAreSkipped", "<ZEPPRESET><P id=\"bypass\" v=\"1\"/><P id=\"input\" v=\"12\"/><P id=\"output\" v=\"-20\"/></ZEPPRESET>", true, nullptr, 0 },
    { "UnknownAndWrongCaseIdsAreSkipped", "<ZEPPRESET><P id=\"p9_k9\" v=\"1\"/><P id=\"P0_K0\" v=\"0.1\"/><Q id=\"p0_k0\" v=\"0.1\"/></ZEPPRESET>", true, nullptr, 0 },
    { "EmptyPresetLoadsAndChangesNothing", "<ZEPPRESET/>", true, nullptr, 0 },
    { "WrongRootIsRefused", "<KESTOPARAMS><P id=\"p0_k0\" v=\"0.9\"/></KESTOPARAMS>", false, nullptr, 0 },
    { "MalformedXmlIsRefused", "<ZEPPRESET><P id=\"p0_k0\" v=\"0.9\"></ZEPPRESET>", false, nullptr, 0 },
    { "PlainTextIsRefused", "not a preset", false, nullptr, 0 },
    { "EmptyFileIsRefused", "", false, nullptr, 0 },
    // Shared files are untrusted: these were read past their end, expanded or followed.
    { "EndingInsideAUtf8SequenceIsRefused", "<ZEPPRESET a=\"\xf0", false, nullptr, 0 },
    { "InvalidUtf8IsRefused", "<ZEPPRESET><P id=\"p0_k0\" v=\"0.9\"/><!-- \xff --></ZEPPRESET>", false, nullptr, 0 },
    { "Utf8ByteOrderMarkLoads", "\xef\xbb\xbf<ZEPPRESET><P id=\"p0_k0\" v=\"0.9\"/></ZEPPRESET>", true, "p0_k0", 0.9f },
    { "InternalDoctypeIsRefused", "<!DOCTYPE ZEPPRESET [<!ENTITY v \"0.9\">]><ZEPPRESET><P id=\"p0_k0\" v=\"&v;\"/></ZEPPRESET>", false, nullptr, 0 },
    { "ExternalDoctypeIsRefused", "<?xml version=\"1.0\"?><!doctype ZEPPRESET SYSTEM \"/etc/hostname\"><ZEPPRESET><P id=\"p0_k0\" v=\"0.9\"/></ZEPPRESET>", false, nullptr, 0 },
    { "EntityBombIsRefusedAtOnce", "<!DOCTYPE z [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\"><!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\"><!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\"><!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\">]><ZEPPRESET><P id=\"&g;\"/></ZEPPRESET>", false, nullptr, 0 },
};
} // namespace

TEST_P (LoadUserPreset, AppliesOnlyWhatTheFileValidlyNames)
{
    const auto& c = GetParam();
    // Factory preset 1 plus non-default input and output values give a known state in which an
    // unwanted change is likely to show.
    library->loadFactoryPreset (1); // a known state away from most defaults
    set ("input", 3.0f);
    set ("output", -3.0f);
    library->currentName = "Before";
    auto before = snapshot();
    auto file = library->presetFolder().getChildFile ("Caso.zepp"); // the bytes as given, not re-encoded
    // Written with strlen, so the empty case makes a zero-byte file, and the byte-level cases
    // reach the library unchanged.
    ASSERT_TRUE (file.replaceWithData (c.text, std::strlen (c.text)));

    EXPECT_EQ (library->loadUserPreset (file), c.loads);
    // On success the name is the file's stem, "Caso"; on failure the earlier name must remain.
    EXPECT_EQ (library->currentName, c.loads ? "Caso" : "Before");

    if (c.id != nullptr)
    {
        EXPECT_NEAR (value (c.id), c.expected, 1.0e-5f);
        // The one allowed change is copied into the baseline, so the loop below checks that every
        // other parameter is exactly as it was.
        before[c.id] = value (c.id);
    }
    for (auto& [id, v] : snapshot())
    {
        EXPECT_EQ (v, before.at (id)) << id;
    }
}

// Each instance is named after its case, so a failure names the row, for example
// Cases/LoadUserPreset.NanReadsZero.
INSTANTIATE_TEST_SUITE_P (Cases, LoadUserPreset, ::testing::ValuesIn (loadCases),
                          [] (const auto& test) { return std::string (test.param.name); });

TEST_F (PresetLibraryTest, TooDeepOrTooLargePresetsAreRefusedBeforeParsing)
{
    library->currentName = "Before";
    const auto before = snapshot();
    // Starts with a valid element, then opens 100000 nested P elements that are never closed, so
    // only a depth limit applied before parsing can account for the refusal.
    std::string deep = "<ZEPPRESET><P id=\"p0_k0\" v=\"0.9\"/>";
    for (int i = 0; i < 100000; ++i)
        deep += "<P>";
    // A valid preset padded with 1 << 20 = 1048576 spaces, which exceeds a size limit while
    // staying well-formed.
    std::string large = "<ZEPPRESET><P id=\"p0_k0\" v=\"0.9\"/>" + std::string (1 << 20, ' ') + "</ZEPPRESET>";
    for (const auto* text : { &deep, &large })
    {
        EXPECT_FALSE (library->loadUserPreset (writePreset ("Hostil.zepp", *text))) << text->size();
        EXPECT_EQ (library->currentName, "Before");
        EXPECT_EQ (snapshot(), before);
    }
}

TEST_F (PresetLibraryTest, APipeOrDeviceNamedLikeAPresetIsPassedOverWithoutReading)
{
    const auto fifo = library->presetFolder().getChildFile ("Tuberia.zepp");
    // A named pipe with owner-only permissions; opening it for reading would wait for a writer
    // that never comes.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto device = library->presetFolder().getChildFile ("Cero.zepp");
    // The preset-named entry is a link to a device that returns zero bytes without end; true lets
    // it replace any existing file.
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (device, true));
    library->currentName = "Before";

    // Reading either would block or never end.
    EXPECT_FALSE (library->loadUserPreset (fifo));
    EXPECT_FALSE (library->loadUserPreset (device));
    EXPECT_EQ (library->currentName, "Before");
}

TEST_F (PresetLibraryTest, APresetInMemoryLoadsUnderItsGivenNameInUtf8OrUtf16)
{
    const std::string text = "<ZEPPRESET><P id=\"p2_k1\" v=\"0.75\"/></ZEPPRESET>";
    // loadUserPresetData takes the bytes plus the name to use, with no file involved.
    EXPECT_TRUE (library->loadUserPresetData (juce::MemoryBlock (text.data(), text.size()), "Desde tuberia"));
    EXPECT_EQ (library->currentName, "Desde tuberia");
    EXPECT_NEAR (value ("p2_k1"), 0.75f, 1e-6f);

    // Bytes FF FE followed by each ASCII character and then a zero byte form little-endian UTF-16
    // with a byte-order mark, which must load as well as UTF-8 does.
    std::string utf16 = "\xff\xfe";
    for (const char c : std::string ("<ZEPPRESET><P id=\"p2_k1\" v=\"0.5\"/></ZEPPRESET>"))
        utf16 += std::string { c, '\0' };
    EXPECT_TRUE (library->loadUserPresetData (juce::MemoryBlock (utf16.data(), utf16.size()), "Ancho"));
    EXPECT_NEAR (value ("p2_k1"), 0.5f, 1e-6f);

    // The first 20 bytes plus a multi-byte UTF-8 sequence with its last byte missing; the refusal
    // must keep the previous name "Ancho".
    const std::string cut = text.substr (0, 20) + "\xe2\x82";
    EXPECT_FALSE (library->loadUserPresetData (juce::MemoryBlock (cut.data(), cut.size()), "Cortado"));
    EXPECT_EQ (library->currentName, "Ancho");
}

TEST_F (PresetLibraryTest, LoadingAMissingFileOrAFolderFails)
{
    library->currentName = "Before";
    EXPECT_FALSE (library->loadUserPreset (library->presetFolder().getChildFile ("Nada.zepp")));
    // A folder is not a preset file, even one inside the preset folder, and must be refused
    // without changing the name.
    EXPECT_FALSE (library->loadUserPreset (library->presetFolder()));
    EXPECT_EQ (library->currentName, "Before");
}

namespace
{
// One row of the save table: the name the user typed and the name that must result, which is also
// the file's stem.
struct SaveCase
{
    const char* name;
    const char* input;
    const char* savedAs; // nullptr when nothing may be written
};

void PrintTo (const SaveCase& c, std::ostream* os) { *os << c.name; }

class SavePreset : public PresetLibraryTest, public ::testing::WithParamInterface<SaveCase>
{
};

// Rows show illegal filename characters being dropped rather than replaced, so "../../fuera"
// becomes "....fuera", a plain name inside the folder, while a name that ends up empty after
// trimming and dropping is refused.
const SaveCase saveCases[] = {
    { "SpacesAtBothEndsAreTrimmed", "  Mi sonido \t", "Mi sonido" },
    { "SlashAndColonAreRemoved", "Voz/radio: B", "Vozradio B" },
    { "EveryIllegalCharacterIsRemoved", "a\"#@,;:<>*^|?\\/b", "ab" },
    { "AccentsAndMiddleDotAreKept", "Eléctrica · Ñandú", "Eléctrica · Ñandú" },
    { "ParentReferencesStayInside", "../../fuera", "....fuera" },
    { "DotsAloneStayInside", "..", ".." },
    { "TildeStaysInside", "~", "~" },
    { "TildeUserStaysInside", "~root", "~root" },
    { "EmptyIsRefused", "", nullptr },
    { "BlankIsRefused", "   \t ", nullptr },
    { "OnlyIllegalCharactersIsRefused", "/:?*", nullptr },
};
} // namespace

TEST_P (SavePreset, WritesOneCleanedNameInsideThePresetFolderOrNothing)
{
    const auto& c = GetParam();
    const auto name = juce::String::fromUTF8 (c.input);
    const auto folder = library->presetFolder();
    library->currentName = "Before";

    const bool saved = library->savePreset (name);

    if (c.savedAs == nullptr)
    {
        EXPECT_FALSE (saved);
        EXPECT_EQ (library->currentName, "Before");
        // A refused name must leave the preset folder empty, with no temporary files either.
        EXPECT_TRUE (fileNamesIn (folder).isEmpty());
    }
    else
    {
        const auto expected = juce::String::fromUTF8 (c.savedAs);
        EXPECT_TRUE (saved);
        EXPECT_EQ (library->currentName, expected);
        // Exactly one entry, named after the cleaned name, so no temporary or partial file remains
        // beside it.
        EXPECT_EQ (fileNamesIn (folder), juce::StringArray { expected + ".zepp" });
        const auto listed = library->userPresetFiles();
        ASSERT_EQ (listed.size(), 1);
        EXPECT_EQ (listed[0].getParentDirectory(), folder);
        // A saved preset must also appear in the listing and load back under the same cleaned
        // name.
        EXPECT_TRUE (library->loadUserPreset (listed[0]));
        EXPECT_EQ (library->currentName, expected);
    }
    // The data folder must hold only the preset folder, whatever the name looked like.
    EXPECT_EQ (fileNamesIn (dataFolder), juce::StringArray { "Presets" });
    // Where a path-like name could have led instead.
    const auto fileName = juce::File::createLegalFileName (name.trim()) + ".zepp";
    for (auto place : { juce::File::getCurrentWorkingDirectory(), dataFolder.getParentDirectory(),
                        juce::File::getSpecialLocation (juce::File::userHomeDirectory) })
        EXPECT_FALSE (juce::File (place.getFullPathName() + "/" + fileName).exists()) << place.getFullPathName();
}

INSTANTIATE_TEST_SUITE_P (Names, SavePreset, ::testing::ValuesIn (saveCases),
                          [] (const auto& test) { return std::string (test.param.name); });

TEST_F (PresetLibraryTest, ALongNameIsShortenedToALegalFileName)
{
    // A 200-letter name is cut to 128 letters; at one byte each, 128 + 5 for ".zepp" fits the
    // 255-byte file name limit.
    ASSERT_TRUE (library->savePreset (juce::String::repeatedString ("x", 200)));
    EXPECT_EQ (library->currentName, juce::String::repeatedString ("x", 128));
    EXPECT_TRUE (library->presetFolder().getChildFile (library->currentName + ".zepp").existsAsFile());
}

TEST_F (PresetLibraryTest, SavingAnExistingNameReplacesTheFileWithoutLeftovers)
{
    // Two saves under one name with different knob values; loading must give the second value,
    // 0.8, proving the file was replaced and not appended to or duplicated.
    set ("p0_k0", 0.2f);
    ASSERT_TRUE (library->savePreset ("Igual"));
    set ("p0_k0", 0.8f);
    ASSERT_TRUE (library->savePreset ("Igual"));

    EXPECT_EQ (fileNamesIn (library->presetFolder()), juce::StringArray { "Igual.zepp" });
    // Moved away from 0.8 so that the load, not the leftover value, is what makes the check pass.
    set ("p0_k0", 0.5f);
    ASSERT_TRUE (library->loadUserPreset (library->presetFolder().getChildFile ("Igual.zepp")));
    EXPECT_FLOAT_EQ (value ("p0_k0"), 0.8f);
}

TEST_F (PresetLibraryTest, AReaderNeverSeesAPartlyWrittenPresetWhileSavesReplaceIt)
{
    // The file exists before the reader starts, so the reader opens the same path throughout.
    ASSERT_TRUE (library->savePreset ("Vivo"));
    const auto file = library->presetFolder().getChildFile ("Vivo.zepp");
    std::atomic<bool> done { false };
    std::atomic<int> reads { 0 }, broken { 0 };

    std::thread reader ([&] {
        while (! done)
        {
            // Read the opened file to its end. (JUCE's file streams take their length from the
            // path, so after a rename they would cut the old file short at the new one's size.)
            std::ifstream in (file.getFullPathName().toStdString(), std::ios::binary);
            if (! in)
                continue;
            const std::string bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
            ++reads;
            const auto xml = juce::XmlDocument::parse (juce::String::fromUTF8 (bytes.data(), (int) bytes.size()));
            // Any read that fails to parse, or has other than the 50 saved parameters, means the
            // reader saw a file part-way through a write.
            if (xml == nullptr || xml->getNumChildElements() != 50)
                ++broken;
        }
    });
    for (int i = 0; i < 300; ++i)
    {
        // Steps the knob through 0.00 to 0.99, so successive saves write different contents.
        set ("p0_k0", (float) (i % 100) / 100.0f);
        ASSERT_TRUE (library->savePreset ("Vivo"));
    }
    done = true;
    reader.join();

    EXPECT_GT (reads.load(), 0);
    EXPECT_EQ (broken.load(), 0);
    // After 300 replacements, only the preset itself remains, with no temporary files left over.
    EXPECT_EQ (fileNamesIn (library->presetFolder()), juce::StringArray { "Vivo.zepp" });
}

// A file name holds 255 bytes: a name the name rule accepts must still save, losing whole
// letters at its end when its bytes do not fit.
TEST_F (PresetLibraryTest, ANameOfManyByteLettersIsShortenedByWholeLettersToFitAFileName)
{
    const auto repeat = [] (const char* letter, int times) { return juce::String::repeatedString (juce::String::fromUTF8 (letter), times); };
    // Each row holds the given name and the expected result; for example, 126 two-byte letters
    // make 252 bytes, and with 5 for ".zepp" that is 257 bytes, so one letter goes, giving 250 + 5
    // = 255.
    const struct { juce::String name, saved; } cases[] {
        { repeat ("\xc3\xa9", 125), repeat ("\xc3\xa9", 125) },                  // 250 bytes + ".zepp": fits
        { repeat ("\xc3\xa9", 126), repeat ("\xc3\xa9", 125) },                  // 252 + 5: one letter less
        { repeat ("\xf0\x9f\x8e\xb8", 128), repeat ("\xf0\x9f\x8e\xb8", 62) },  // four bytes each
        { "a" + repeat ("\xe2\x82\xac", 127), "a" + repeat ("\xe2\x82\xac", 83) }, // 1 + 249 bytes
    };
    for (const auto& c : cases)
    {
        // 62 four-byte letters give 248 + 5 = 253 bytes, while 63 would give 257; in the last row,
        // 1 + 83 × 3 = 250, plus 5 gives 255.
        ASSERT_TRUE (library->savePreset (c.name)) << c.name.getNumBytesAsUTF8();
        EXPECT_EQ (library->currentName, c.saved);
        const auto file = library->presetFolder().getChildFile (c.saved + ".zepp");
        EXPECT_TRUE (file.existsAsFile());
        EXPECT_LE (file.getFileName().getNumBytesAsUTF8(), 255u);
        // Deleted so that the next row's save starts from an empty folder.
        file.deleteFile();
    }
}

TEST_F (PresetLibraryTest, AFailedWriteReportsFailureKeepsTheNameAndLeavesNoPresetFile)
{
    // A folder in the way of the target file.
    library->presetFolder().getChildFile ("Ocupado.zepp").createDirectory();
    library->currentName = "Before";
    // The directory blocks the write, so the save fails, the name stays "Before", and the
    // directory is still the only entry.
    EXPECT_FALSE (library->savePreset ("Ocupado"));
    EXPECT_EQ (library->currentName, "Before");
    EXPECT_EQ (fileNamesIn (library->presetFolder()), juce::StringArray { "Ocupado.zepp" });
    EXPECT_TRUE (library->presetFolder().getChildFile ("Ocupado.zepp").isDirectory());

    // A file where the preset folder should be.
    const auto blocked = dataFolder.getSiblingFile (dataFolder.getFileName() + "-file");
    ASSERT_TRUE (blocked.replaceWithText ("x"));
    // The new data folder is a regular file, so no preset folder can be created inside it, and the
    // save must fail without touching the name.
    library->setDataFolder (blocked);
    EXPECT_FALSE (library->savePreset ("Nuevo"));
    EXPECT_EQ (library->currentName, "Before");
    blocked.deleteFile();
}

TEST_F (PresetLibraryTest, UserFilesAreOnlyZeppFilesInTheFolderSortedIgnoringCase)
{
    // Only a name ending in ".zepp" counts; "x.zepp.tmp", "notes.txt" and a bare "zepp" are
    // ignored, as is the nested file in "sub", because the listing does not descend into folders.
    for (auto name : { "b.zepp", "Apple.zepp", "c.zepp", "B2.zepp", "notes.txt", "x.zepp.tmp", "zepp" })
        writePreset (name, "<ZEPPRESET/>");
    library->presetFolder().getChildFile ("sub").createDirectory();
    library->presetFolder().getChildFile ("sub/inner.zepp").replaceWithText ("<ZEPPRESET/>");

    juce::StringArray names;
    for (auto& f : library->userPresetFiles())
        names.add (f.getFileName());
    // Sorting ignores case, so "b" comes before "B2" and "Apple" before both.
    EXPECT_EQ (names, (juce::StringArray { "Apple.zepp", "b.zepp", "B2.zepp", "c.zepp" }));
}

TEST_F (PresetLibraryTest, CurrentIndexFindsFactoryPresetsFirstThenFiles)
{
    writePreset ("Alpha.zepp", "<ZEPPRESET/>");
    writePreset ("Voz radio.zepp", "<ZEPPRESET/>");
    writePreset ("Zeta.zepp", "<ZEPPRESET/>");
    const auto files = library->userPresetFiles();

    // Factory presets take indices 0..11, then the sorted files follow: Alpha 12, "Voz radio" 13,
    // Zeta 14. "Voz radio" also names factory preset 1, and that earlier match wins; "zeta"
    // differs in case and finds nothing.
    const std::pair<const char*, int> cases[] = {
        { "Voz de fondo", 0 }, { "Limpio (todo apagado)", 11 }, { "Voz radio", 1 },
        { "Alpha", 12 }, { "Zeta", 14 }, { "zeta", -1 }, { "Default", -1 },
    };
    for (auto [name, index] : cases)
    {
        library->currentName = name;
        EXPECT_EQ (library->currentIndex (files), index) << name;
    }
}

namespace
{
// One stepping case: the starting name, the signed step, and the name it must land on.
struct StepCase
{
    const char* name;
    const char* from;
    int delta;
    const char* lands;
};

void PrintTo (const StepCase& c, std::ostream* os) { *os << c.name; }

class StepPreset : public PresetLibraryTest, public ::testing::WithParamInterface<StepCase>
{
};

// Factory presets 0..11, then the files "Alpha", "beta", "Gamma" (broken), "Omega".
const StepCase stepCases[] = {
    { "UnknownNameGoesToTheFirstFactoryPresetForward", "Default", 1, "Voz de fondo" },
    { "UnknownNameGoesToTheFirstFactoryPresetBackward", "Default", -1, "Voz de fondo" },
    { "NextFromAFactoryPreset", "Voz de fondo", 1, "Voz radio" },
    { "LastFactoryPresetToFirstFile", "Limpio (todo apagado)", 1, "Alpha" },
    { "FirstFileBackToLastFactoryPreset", "Alpha", -1, "Limpio (todo apagado)" },
    { "LastFileWrapsToFirstFactoryPreset", "Omega", 1, "Voz de fondo" },
    { "FirstFactoryPresetWrapsBackToLastFile", "Voz de fondo", -1, "Omega" },
    { "BigStepsWrap", "Voz radio", -18, "Omega" },
    { "BrokenFileIsSteppedOverForward", "beta", 1, "Omega" },
    { "BrokenFileIsSteppedOverBackward", "Omega", -1, "beta" },
};
} // namespace

TEST_P (StepPreset, LandsOnTheExpectedPresetAndAppliesIt)
{
    const auto& c = GetParam();
    writePreset ("Alpha.zepp", "<ZEPPRESET><P id=\"p0_k0\" v=\"0.11\"/></ZEPPRESET>");
    writePreset ("beta.zepp", "<ZEPPRESET><P id=\"p0_k0\" v=\"0.22\"/></ZEPPRESET>");
    // A file that does not parse; stepping must skip it rather than stop on it.
    writePreset ("Gamma.zepp", "broken");
    writePreset ("Omega.zepp", "<ZEPPRESET><P id=\"p0_k0\" v=\"0.44\"/></ZEPPRESET>");
    // A value that no file here uses, so that a landing preset changing it can be detected.
    set ("p0_k0", 0.99f);
    library->currentName = c.from;

    // With 16 entries (12 factory presets and 4 files), stepping from index 1 by -18 gives -17,
    // which wraps to 15, "Omega"; an unknown name lands on index 0 in either direction.
    library->stepPreset (c.delta);

    EXPECT_EQ (library->currentName, juce::String (c.lands));
    const std::map<juce::String, float> knob { { "Alpha", 0.11f }, { "beta", 0.22f }, { "Omega", 0.44f } };
    if (auto it = knob.find (c.lands); it != knob.end())
    {
        EXPECT_NEAR (value ("p0_k0"), it->second, 1.0e-5f) << "the file was applied";
    }
    else
    {
        // Passes only if the factory preset landed on sets p0_k0 to a value other than 0.99.
        EXPECT_NE (value ("p0_k0"), 0.99f) << "the factory preset was applied";
    }
}

INSTANTIATE_TEST_SUITE_P (Cases, StepPreset, ::testing::ValuesIn (stepCases),
                          [] (const auto& test) { return std::string (test.param.name); });

TEST_F (PresetLibraryTest, StepsWrapThroughFactoryPresetsAloneWhenThereAreNoFiles)
{
    // With no files, index 11 is the last entry, so +1 wraps to 0 and -1 wraps back to 11.
    library->currentName = "Limpio (todo apagado)";
    library->stepPreset (1);
    EXPECT_EQ (library->currentName, "Voz de fondo");
    library->stepPreset (-1);
    EXPECT_EQ (library->currentName, "Limpio (todo apagado)");
}

TEST_F (PresetLibraryTest, AnEmptyLibraryStepsNowhere)
{
    // No factory presets, and the data folder holds no preset files, so there is nothing to step
    // to; the name and every parameter must stay as they were.
    PresetLibrary empty (proc.getParameterTree(), {}, excluded, dataFolder);
    const auto before = snapshot();
    empty.stepPreset (1);
    EXPECT_EQ (empty.currentName, "Default");
    EXPECT_EQ (snapshot(), before);
}
