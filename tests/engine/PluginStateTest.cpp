// Saving and restoring the plug-in state, and the blobs that must be ignored.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/KestoProcessor.h"

namespace
{
juce::MemoryBlock save (KestoProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

std::vector<float> allValues (KestoProcessor& p)
{
    std::vector<float> v;
    for (auto* param : p.getParameters())
        v.push_back (param->getValue());
    return v;
}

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
    proc.uiTree.setProperty ("style", juce::String::fromUTF8 ("MELOD\xc3\x8d" "A"), nullptr);
    const auto blob = save (proc);
    ASSERT_GT (blob.getSize(), 9u);
    const auto* bytes = static_cast<const uint8_t*> (blob.getData());
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes), 0x21324356u);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (uint32_t) blob.getSize() - 9u);
    EXPECT_EQ (bytes[blob.getSize() - 1], 0);

    const auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "KESTOPARAMS");
    EXPECT_EQ (xml->getNumChildElements(), 54);
    EXPECT_EQ (xml->getChildElement (53)->getTagName(), "UI");
    EXPECT_EQ (xml->getChildElement (53)->getStringAttribute ("style"), juce::String::fromUTF8 ("MELOD\xc3\x8d" "A"));
    EXPECT_EQ (xml->getChildByAttribute ("id", "p0_k0")->getStringAttribute ("value").getFloatValue(), 0.69f);

    // Nothing changed: the second save is byte for byte the first.
    EXPECT_EQ (save (proc), blob);
}

TEST (PluginState, RoundTripsParametersOrderAndUiButNotTheDisplayStrings)
{
    KestoProcessor a;
    a.setParameterValue ("p4_on", 1.0f);
    a.setParameterValue ("p4_k0", 0.31f);
    a.setParameterValue ("b3_gain", -7.25f);
    a.setParameterValue ("l0_target", 9.0f);
    a.setParameterValue ("input", 6.0f);
    a.setPedalOrder ({ 3, 1, 5, 0, 2, 4 });
    a.uiTree.setProperty ("scale", 1.15, nullptr);
    a.uiTree.setProperty ("lock3", true, nullptr);
    a.soundName = "Golpe Rota #12";

    KestoProcessor b;
    b.soundName = "Mine";
    const auto blob = save (a);
    b.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_EQ (allValues (b), allValues (a));
    EXPECT_EQ (b.captureState().order, (kesto::PedalOrder { 3, 1, 5, 0, 2, 4 }));
    EXPECT_EQ ((double) b.uiTree.getProperty ("scale"), 1.15);
    EXPECT_TRUE ((bool) b.uiTree.getProperty ("lock3"));
    EXPECT_EQ (b.soundName, "Mine");
    EXPECT_EQ (save (b), blob);

    // A fresh state restored into a changed processor brings every default back and empties the UI tree.
    KestoProcessor fresh;
    const auto freshBlob = save (fresh);
    b.setStateInformation (freshBlob.getData(), (int) freshBlob.getSize());
    EXPECT_EQ (allValues (b), allValues (fresh));
    EXPECT_EQ (b.uiTree.getNumProperties(), 0);
}

TEST (PluginState, AStateWithoutUiElementKeepsTheCurrentUiSettings)
{
    KestoProcessor proc;
    proc.uiTree.setProperty ("inten", "LOCO", nullptr);
    const auto blob = blobWithXml (R"(<KESTOPARAMS><PARAM id="p1_on" value="1"/><PARAM id="nope" value="3"/></KESTOPARAMS>)");
    proc.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_EQ (proc.uiTree.getProperty ("inten").toString(), "LOCO");
    EXPECT_TRUE (proc.captureState().on[1]);
}

TEST (PluginState, IgnoresEveryUnusableBlobAndChangesNothing)
{
    KestoProcessor proc;
    proc.setParameterValue ("p2_k1", 0.2f);
    proc.uiTree.setProperty ("style", "808", nullptr);
    const auto before = allValues (proc);

    auto good = blobWithXml (R"(<KESTOPARAMS><PARAM id="p2_k1" value="0.9"/><UI style="VOCES"/></KESTOPARAMS>)");
    auto withLength = [&] (uint32_t length)
    {
        auto b = good;
        const uint32_t le = juce::ByteOrder::swapIfBigEndian (length);
        std::memcpy (static_cast<char*> (b.getData()) + 4, &le, 4);
        return b;
    };
    auto wrongMagic = good;
    static_cast<char*> (wrongMagic.getData())[0] = 'X';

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
    proc.setStateInformation (nullptr, 100);
    EXPECT_EQ (allValues (proc), before);

    proc.setStateInformation (good.getData(), (int) good.getSize());
    EXPECT_FLOAT_EQ (proc.getParameterTree().getRawParameterValue ("p2_k1")->load(), 0.9f);
    EXPECT_EQ (proc.uiTree.getProperty ("style").toString(), "VOCES");
}
