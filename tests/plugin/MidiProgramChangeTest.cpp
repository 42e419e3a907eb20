// Program changes through processBlock: the n-th sound of the preset menu (factory presets, then
// the user's), loaded on the message thread as the menu loads it; out of range does nothing.
#include <gtest/gtest.h>

#include "plugin/KestoPlugin.h"

namespace
{
namespace ix = kesto::paramIndex;

void sendProgram (KestoPlugin& plugin, int channel, int program)
{
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::programChange (channel, program), 3);
    plugin.processBlock (buffer, midi);
}

float raw (KestoPlugin& plugin, int index)
{
    return plugin.getParameterTree().getRawParameterValue (kesto::paramId (index))->load();
}

struct ProgramChange : ::testing::Test
{
    juce::TemporaryFile folder;
    KestoPlugin plugin;

    void SetUp() override
    {
        ASSERT_TRUE (folder.getFile().createDirectory());
        plugin.getPresetLibrary().setDataFolder (folder.getFile());
        plugin.prepareToPlay (48000.0, 64);
    }
    void TearDown() override { folder.getFile().deleteRecursively(); }
};
} // namespace

TEST_F (ProgramChange, LoadsAFactorySoundOnTheMessageThreadWithTheMenusRecall)
{
    sendProgram (plugin, 5, 2);
    // The audio thread only hands the number over.
    EXPECT_EQ (raw (plugin, ix::order), 0.0f);
    plugin.serviceMidi();

    EXPECT_EQ (plugin.getPresetLibrary().currentName, "Voz espacial");
    EXPECT_EQ (raw (plugin, ix::order), (float) kesto::encodeOrder ({ 2, 4, 5, 0, 1, 3 }));
    EXPECT_EQ (raw (plugin, ix::pedalOn (5)), 1.0f);
    EXPECT_NEAR (raw (plugin, ix::knob (5, 0)), 0.8f, 1e-6f);
    const auto& session = plugin.getSoundSession();
    EXPECT_EQ (session.name, "Voz espacial");
    EXPECT_EQ (session.subtitle, "PRESET");
    ASSERT_EQ (session.history().size(), 1u); // the history restarts from the preset
    EXPECT_EQ (session.history()[0].name, "Voz espacial");

    plugin.serviceMidi(); // each program change is handled once
    EXPECT_EQ (session.history().size(), 1u);
}

TEST_F (ProgramChange, NumbersPastTheFactorySoundsPickTheUsersPresetsAndBeyondDoNothing)
{
    auto& library = plugin.getPresetLibrary();
    const int numFactory = (int) library.getFactoryPresets().size();
    plugin.setParameterValue ("p3_k1", 0.123f);
    ASSERT_TRUE (library.savePreset ("B mio"));
    plugin.setParameterValue ("p3_k1", 0.456f);
    ASSERT_TRUE (library.savePreset ("A mio"));
    library.loadFactoryPreset (0);

    sendProgram (plugin, 1, numFactory + 1); // the second file in the menu's order
    plugin.serviceMidi();
    EXPECT_EQ (library.currentName, "B mio");
    EXPECT_NEAR (raw (plugin, ix::knob (3, 1)), 0.123f, 1e-6f);
    EXPECT_EQ (plugin.getSoundSession().name, "B mio");

    for (const int beyond : { numFactory + 2, 127 })
    {
        sendProgram (plugin, 16, beyond);
        plugin.serviceMidi();
        EXPECT_EQ (library.currentName, "B mio") << beyond;
        EXPECT_NEAR (raw (plugin, ix::knob (3, 1)), 0.123f, 1e-6f) << beyond;
    }
}

TEST_F (ProgramChange, AnOpenEditorRecallsTheSoundItself)
{
    std::vector<int> asked;
    plugin.loadSoundInEditor = [&asked] (int index) { asked.push_back (index); };
    sendProgram (plugin, 1, 7);
    plugin.serviceMidi();
    EXPECT_EQ (asked, std::vector<int> { 7 });
    EXPECT_EQ (plugin.getPresetLibrary().currentName, "Default"); // left to the editor
    plugin.loadSoundInEditor = nullptr;
}
