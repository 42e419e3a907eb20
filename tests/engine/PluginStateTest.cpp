// Saving and restoring the plug-in state, and the blobs that must be ignored.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ProcessorHarness.h"
#include "TestSignals.h"
#include "engine/KestoProcessor.h"

namespace
{
// Collects the processor's saved state into a new block.
juce::MemoryBlock save (KestoProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

// Normalised values in host order. Comparing two of these vectors compares all the parameters at
// once.
std::vector<float> allValues (KestoProcessor& p)
{
    std::vector<float> v;
    for (auto* param : p.getParameters())
        v.push_back (param->getValue());
    return v;
}

// Packs XML text the way the framework saves state. The parse result is dereferenced, so the text
// must be well formed.
juce::MemoryBlock blobWithXml (const juce::String& xml)
{
    juce::MemoryBlock b;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (xml), b);
    return b;
}
} // namespace

TEST (PluginState, SavesTheXmlContainerWithTheUiElementLastAndOnce)
{
    KestoProcessor proc;
    // A non-ASCII UTF-8 value checks that multi-byte text survives the save.
    proc.uiTree.setProperty ("style", juce::String::fromUTF8 ("MELOD\xc3\x8d" "A"));
    const auto blob = save (proc);
    // The header is eight bytes and a zero byte ends the text, so nine bytes is an empty text.
    ASSERT_GT (blob.getSize(), 9u);
    const auto* bytes = static_cast<const uint8_t*> (blob.getData());
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes), 0x21324356u);
    // The second word is the text length without the eight header bytes and the closing zero,
    // which gives size - 9.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (uint32_t) blob.getSize() - 9u);
    EXPECT_EQ (bytes[blob.getSize() - 1], 0);

    const auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "KESTOPARAMS");
    // One PARAM element for each of the 53 parameters, plus the UI element at index 53, the last
    // one.
    EXPECT_EQ (xml->getNumChildElements(), 54);
    EXPECT_EQ (xml->getChildElement (53)->getTagName(), "UI");
    EXPECT_EQ (xml->getChildElement (53)->getStringAttribute ("style"), juce::String::fromUTF8 ("MELOD\xc3\x8d" "A"));
    EXPECT_EQ (xml->getChildByAttribute ("id", "p0_k0")->getStringAttribute ("value").getFloatValue(), 0.69f);

    // Nothing changed: the second save is byte for byte the first.
    EXPECT_EQ (save (proc), blob);
}

TEST (PluginState, RoundTripsParametersOrderAndUi)
{
    KestoProcessor a;
    a.setParameterValue ("p4_on", 1.0f);
    a.setParameterValue ("p4_k0", 0.31f);
    a.setParameterValue ("b3_gain", -7.25f);
    a.setParameterValue ("l0_target", 9.0f);
    a.setParameterValue ("input", 6.0f);
    a.setPedalOrder ({ 3, 1, 5, 0, 2, 4 });
    a.uiTree.setProperty ("scale", 1.15);
    a.uiTree.setProperty ("lock3", true);

    KestoProcessor b;
    const auto blob = save (a);
    b.setStateInformation (blob.getData(), (int) blob.getSize());
    // b now holds every normalised value of a, not only the ones that were set.
    EXPECT_EQ (allValues (b), allValues (a));
    EXPECT_EQ (b.captureState().order, (kesto::PedalOrder { 3, 1, 5, 0, 2, 4 }));
    EXPECT_EQ ((double) b.uiTree.getProperty ("scale"), 1.15);
    EXPECT_TRUE ((bool) b.uiTree.getProperty ("lock3"));
    // Saving b again gives a's exact bytes, so the restore brought the order and UI properties
    // back as well.
    EXPECT_EQ (save (b), blob);

    // A fresh state restored into a changed processor brings every default back and empties the UI tree.
    KestoProcessor fresh;
    const auto freshBlob = save (fresh);
    b.setStateInformation (freshBlob.getData(), (int) freshBlob.getSize());
    EXPECT_EQ (allValues (b), allValues (fresh));
    // The fresh UI element carries no properties, and restoring it clears the ones b had.
    EXPECT_EQ (b.uiTree.getNumProperties(), 0);
}

TEST (PluginState, AStateWithoutUiElementKeepsTheCurrentUiSettings)
{
    KestoProcessor proc;
    proc.uiTree.setProperty ("inten", "LOCO");
    // The unknown ID nope is skipped while p1_on still applies. With no UI element, the UI tree is
    // left as it is.
    const auto blob = blobWithXml (R"(<KESTOPARAMS><PARAM id="p1_on" value="1"/><PARAM id="nope" value="3"/></KESTOPARAMS>)");
    proc.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_EQ (proc.uiTree.getProperty ("inten").toString(), "LOCO");
    EXPECT_TRUE (proc.captureState().on[1]);
}

TEST (PluginState, IgnoresEveryUnusableBlobAndChangesNothing)
{
    KestoProcessor proc;
    proc.setParameterValue ("p2_k1", 0.2f);
    proc.uiTree.setProperty ("style", "808");
    const auto before = allValues (proc);

    auto good = blobWithXml (R"(<KESTOPARAMS><PARAM id="p2_k1" value="0.9"/><UI style="VOCES"/></KESTOPARAMS>)");
    // Copies the valid blob and overwrites the length word at byte 4. swapIfBigEndian keeps it
    // little-endian on any machine.
    auto withLength = [&] (uint32_t length)
    {
        auto b = good;
        const uint32_t le = juce::ByteOrder::swapIfBigEndian (length);
        std::memcpy (static_cast<char*> (b.getData()) + 4, &le, 4);
        return b;
    };
    auto wrongMagic = good;
    static_cast<char*> (wrongMagic.getData())[0] = 'X';

    // Each blob is unusable for one reason only: no text after the header, no header, a changed
    // magic, a length of 0, a length that is negative as a signed 32-bit number, text that is not
    // XML, or a different root tag.
    const std::pair<const char*, juce::MemoryBlock> cases[] {
        { "eight bytes", juce::MemoryBlock (good.getData(), 8) },
        { "empty", juce::MemoryBlock() },
        { "wrong magic", wrongMagic },
        { "zero length", withLength (0) },
        { "top bit length", withLength (0x80000010u) },
        { "not xml", juce::MemoryBlock ("VC2!\x05\x00\x00\x00<<<<<\x00", 14) },
        { "other root", blobWithXml (R"(<OTHERPLUGIN><PARAM id="p2_k1" value="0.9"/><UI style="VOCES"/></OTHERPLUGIN>)") },
    };
    for (const auto& [name, blob] : cases)
    {
        proc.setStateInformation (blob.getData(), (int) blob.getSize());
        EXPECT_EQ (allValues (proc), before) << name;
        EXPECT_EQ (proc.uiTree.getProperty ("style").toString(), "808") << name;
    }
    // A null pointer with a nonzero size must be ignored too, and not read.
    proc.setStateInformation (nullptr, 100);
    EXPECT_EQ (allValues (proc), before);

    // The valid blob that the cases were made from still applies, so each case failed because of
    // its own defect.
    proc.setStateInformation (good.getData(), (int) good.getSize());
    EXPECT_FLOAT_EQ (proc.getParameterTree().getRawParameterValue ("p2_k1")->load(), 0.9f);
    EXPECT_EQ (proc.uiTree.getProperty ("style").toString(), "VOCES");
}

namespace
{
/** A blob around `text` as the framework writes it, with the stored length `claimed`
    (the text's own length by default), in a buffer of exactly its size. */
std::vector<char> rawBlob (const std::string& text, std::optional<uint32_t> claimed = {}, bool terminator = true)
{
    // Zero-filled, so when a terminator is asked for, the extra last byte is already 0.
    std::vector<char> b (8 + text.size() + (terminator ? 1 : 0), 0);
    std::memcpy (b.data(), "VC2!", 4);
    // The length word defaults to the text size; claimed overrides it to test lengths that do not
    // match the data.
    const uint32_t le = juce::ByteOrder::swapIfBigEndian (claimed.value_or ((uint32_t) text.size()));
    std::memcpy (b.data() + 4, &le, 4);
    std::memcpy (b.data() + 8, text.data(), text.size());
    return b;
}

// Puts depth levels of empty elements under the root after a valid PARAM. A rejected parse
// therefore shows as p2_k1 still at 0.2.
std::string nested (int depth)
{
    std::string s = "<KESTOPARAMS><PARAM id=\"p2_k1\" value=\"0.9\"/>";
    for (int i = 0; i < depth; ++i)
        s += "<a>";
    for (int i = 0; i < depth; ++i)
        s += "</a>";
    return s + "</KESTOPARAMS>";
}
} // namespace

// States come from sessions and hosts: a hostile one is ignored whole, and reading it never
// leaves the bytes given.
TEST (PluginState, IgnoresHostileBlobsAndNeverReadsPastThem)
{
    KestoProcessor proc;
    proc.setParameterValue ("p2_k1", 0.2f);
    proc.uiTree.setProperty ("style", "808");
    const auto before = allValues (proc);

    const std::string apply = R"(<KESTOPARAMS><PARAM id="p2_k1" value="0.9"/><UI style="VOCES"/></KESTOPARAMS>)";
    // Every case carries a p2_k1 or UI value that would change the state if it were applied. A
    // case passes only when the whole blob is dropped.
    const std::pair<const char*, std::vector<char>> cases[] {
        // The parser read past the end of a text that stops inside a UTF-8 sequence.
        { "ends inside a UTF-8 sequence", rawBlob ("<KESTOPARAMS a=\"\xf0", {}, false) },
        { "ends inside a UTF-8 sequence, length cut", rawBlob ("<KESTOPARAMS a=\"\xf0\x9f\x8e\xb8\"/>", 17) },
        { "not UTF-8", rawBlob (R"(<KESTOPARAMS><PARAM id="p2_k1" value="0.9"/><UI style=")" "\xff\xfe" R"("/></KESTOPARAMS>)") },
        { "overlong UTF-8", rawBlob (R"(<KESTOPARAMS><PARAM id="p2_k1" value="0.9"/><UI style=")" "\xc0\xbc" R"("/></KESTOPARAMS>)") },
        { "zero byte inside", rawBlob (std::string (R"(<KESTOPARAMS><PARAM id="p2_k1" value="0.9"/>)") + '\0' + "</KESTOPARAMS>") },
        { "internal DOCTYPE", rawBlob (R"(<!DOCTYPE KESTOPARAMS [<!ENTITY v "0.9">]><KESTOPARAMS><PARAM id="p2_k1" value="&v;"/></KESTOPARAMS>)") },
        { "external DOCTYPE", rawBlob (R"(<!DOCTYPE KESTOPARAMS SYSTEM "/etc/hostname"><KESTOPARAMS><PARAM id="p2_k1" value="0.9"/></KESTOPARAMS>)") },
        { "nested 100,000 deep", rawBlob (nested (100000)) },
        { "nested 33 deep", rawBlob (nested (32)) },
        // Found by the fuzz driver: the parser carries on after a broken tag and nests on.
        { "broken tag before deep nesting", rawBlob ("<KESTOPARAMS><PARAM id=\"p2_k1\" value=\"0.9\"/><PARA" + [] {
              // 100,000 tags each open a new element and have a > inside a quoted attribute.
              std::string s;
              for (int i = 0; i < 100000; ++i)
                  s += "<a b='>'>";
              return s; }()) },
        { "over a megabyte", rawBlob ("<KESTOPARAMS>" + std::string (1 << 20, ' ') + R"(<PARAM id="p2_k1" value="0.9"/></KESTOPARAMS>)") },
        { "root in lower case", rawBlob (R"(<kestoparams><PARAM id="p2_k1" value="0.9"/><UI style="VOCES"/></kestoparams>)") },
        { "zero length", rawBlob (apply, 0u) },
        { "length with the top bit", rawBlob (apply, 0x80000000u + (uint32_t) apply.size()) },
        { "length 4 GB", rawBlob (apply, 0xffffffffu) },
    };
    for (const auto& [name, blob] : cases)
    {
        // Each case must leave both the parameters and the UI property unchanged.
        proc.setStateInformation (blob.data(), (int) blob.size());
        EXPECT_EQ (allValues (proc), before) << name;
        EXPECT_EQ (proc.uiTree.getProperty ("style").toString(), "808") << name;
    }
}

TEST (PluginState, ALengthClaimBeyondTheDataReadsOnlyTheData)
{
    const std::string text = R"(<KESTOPARAMS><PARAM id="p2_k1" value="0.9"/><UI style="VOCES"/></KESTOPARAMS>)";
    // Every claim is longer than the text: 50,000, the largest positive 32-bit value, and one more
    // than the text, as if a terminator followed it.
    for (const uint32_t claimed : { 50000u, 0x7fffffffu, (uint32_t) text.size() + 1u })
    {
        KestoProcessor proc;
        // The buffer is exactly 8 + text.size(), so any read beyond it would leave the given
        // bytes.
        const auto blob = rawBlob (text, claimed, false); // the buffer ends where the text does
        // The text still applies: the parse stops at the end of the buffer, not at the claimed
        // length.
        proc.setStateInformation (blob.data(), (int) blob.size());
        EXPECT_FLOAT_EQ (proc.getParameterTree().getRawParameterValue ("p2_k1")->load(), 0.9f) << claimed;
        EXPECT_EQ (proc.uiTree.getProperty ("style").toString(), "VOCES") << claimed;
    }
}

TEST (PluginState, ValuesThatAreNotFiniteNumbersRestoreAsDefaultsAndAValidStateBringsTheSoundBack)
{
    KestoProcessor proc;
    const auto blob = blobWithXml (R"(<KESTOPARAMS>
        <PARAM id="p4_on" value="1"/> <PARAM id="p4_k0" value="nan"/> <PARAM id="p4_k1" value="inf"/>
        <PARAM id="p4_k2" value="-inf"/> <PARAM id="mix" value="1e300"/> <PARAM id="b0_gain" value="NaN"/>
        <PARAM id="order" value="nan"/> <PARAM id="l0_depth" value="-1e300"/>
        <PARAM id="p3_k0" value="1e9999999999"/> <UI scale="1e9999999999"/></KESTOPARAMS>)");
    proc.setStateInformation (blob.getData(), (int) blob.getSize());

    auto& tree = proc.getParameterTree();
    // Whatever was stored, each raw value must be finite and inside its parameter's range.
    for (auto* p : proc.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        ASSERT_NE (ranged, nullptr);
        const float raw = tree.getRawParameterValue (ranged->getParameterID())->load();
        const auto range = ranged->getNormalisableRange();
        EXPECT_TRUE (std::isfinite (raw) && raw >= range.start && raw <= range.end) << ranged->getParameterID() << " " << raw;
    }
    // Returns a parameter's default in real units.
    const auto defaultOf = [&] (const char* id) { auto* p = tree.getParameter (id); return p->convertFrom0to1 (p->getDefaultValue()); };
    EXPECT_FLOAT_EQ (tree.getRawParameterValue ("p4_k0")->load(), defaultOf ("p4_k0"));
    EXPECT_FLOAT_EQ (tree.getRawParameterValue ("b0_gain")->load(), defaultOf ("b0_gain"));
    EXPECT_FLOAT_EQ (tree.getRawParameterValue ("order")->load(), defaultOf ("order"));
    // Found by the fuzz driver: the framework's number reader overflows on this exponent.
    EXPECT_FLOAT_EQ (tree.getRawParameterValue ("p3_k0")->load(), defaultOf ("p3_k0"));
    // A UI property whose number overflows is dropped, not stored.
    EXPECT_FALSE (proc.uiTree.hasProperty ("scale"));
    // Mix's default and the top of its range are both 1, so 1e300 must end at 1.
    EXPECT_FLOAT_EQ (tree.getRawParameterValue ("mix")->load(), 1.0f);

    // The echo plays, and a valid state afterwards gives the plain sound.
    proc.prepareToPlay (48000.0, 512);
    // One second of a 440 Hz sine at 48 kHz, amplitude 0.3.
    const auto x = testsig::sine (440.0, 48000.0, 48000, 0.3f);
    auto out = testsig::renderThrough (proc, x, x);
    // Pedal 4 is on with knobs whose bad values were replaced, and the output must hold no NaN or
    // infinity.
    for (auto y : out.left)
        ASSERT_TRUE (std::isfinite (y));
    EXPECT_GT (testsig::rms (out.left, 24000), 0.1);

    KestoProcessor fresh;
    juce::MemoryBlock valid;
    fresh.getStateInformation (valid);
    proc.setStateInformation (valid.getData(), (int) valid.getSize());
    out = testsig::renderThrough (proc, x, x);
    // The fresh state has every pedal off and 0 dB gains, so the output level comes back close to
    // the input's.
    EXPECT_NEAR (testsig::rms (out.left, 24000), testsig::rms (x, 24000), 0.02);
}

namespace
{
/** What a host hears from the processor: the last value it was told for each parameter. */
struct HostEar : juce::AudioProcessorListener
{
    std::map<int, float> told;
    // Keeps only the latest value per index, so a later report overwrites an earlier one.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override { told[index] = value; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
};
} // namespace

// A host (a validator in random test order) writes arbitrary normalised values, then restores
// a saved state: every parameter must then hold, and report, exactly the saved value, including
// switches whose stray value already meant the same on/off as the restored one.
TEST (PluginState, AfterARestoreEveryParameterHoldsAndReportsTheSavedValue)
{
    KestoProcessor proc;
    proc.setParameterValue ("p1_on", 1.0f);
    proc.setParameterValue ("b2_solo", 1.0f);
    proc.setParameterValue ("l1_rate", 5.0f);
    proc.setParameterValue ("p1_k2", 0.37f);
    const auto blob = save (proc);
    const auto saved = allValues (proc);

    // For the 0..1 switches, 0.157 and 0.843 fall on either side of the step, so one of them
    // already means the same on/off as the saved value while its normalised value still differs.
    for (const float stray : { 0.157f, 0.843f, 0.5f })
    {
        for (auto* p : proc.getParameters())
            p->setValueNotifyingHost (stray);
        const auto before = allValues (proc);
        HostEar ear;
        proc.addListener (&ear);
        proc.setStateInformation (blob.getData(), (int) blob.getSize());
        proc.removeListener (&ear);

        const auto restored = allValues (proc);
        for (size_t i = 0; i < saved.size(); ++i)
        {
            const auto id = kesto::paramId ((int) i);
            EXPECT_EQ (restored[i], saved[i]) << id << " after " << stray;
            // When the stray value already equals the saved one, no report is needed.
            if (before[i] == saved[i])
                continue; // the host already holds this value
            ASSERT_TRUE (ear.told.count ((int) i)) << id << " not reported after " << stray;
            // The host must be told the exact saved normalised value, not a nearby one that rounds
            // to the same step.
            EXPECT_EQ (ear.told[(int) i], saved[i]) << id << " after " << stray;
        }
    }
}
