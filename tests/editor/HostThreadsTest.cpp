// Hosts call from threads of their own: state saved and restored beside a ticking editor, and
// editors opened and closed while audio runs. Run under ThreadSanitizer by `make sanitize`.
#include "EditorHarness.h"

#include <atomic>
#include <cmath>
#include <thread>

#include "TestSignals.h"

namespace
{
using namespace editortest;

juce::MemoryBlock stateOf (KestoProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

/** The UI element of a saved state, or an invalid tree. */
juce::ValueTree uiOf (const juce::MemoryBlock& block)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    if (xml == nullptr || xml->getTagName() != "KESTOPARAMS")
        return {};
    const auto tree = juce::ValueTree::fromXml (*xml);
    return tree.getChildWithName ("UI");
}

struct HostThreads : ::testing::Test
{
    HostThreads()
    {
        // Software rendering: these tests are about threads, not the GPU.
        folders.dataFolder.createDirectory();
        folders.dataFolder.getChildFile ("gpu.txt").replaceWithText ("0");
    }

    PrivateFolders folders;
    KestoPlugin processor;
    std::shared_ptr<Assets> assets = syntheticAssets();
};
} // namespace

// The UI tree is written by the editor (the window scale) and by a restore from the host's
// thread, and read by both; the sample rate comes from prepareToPlay on that thread too.
// Without a hand-off the tree's property list was resized under the other thread's feet.
TEST_F (HostThreads, StateSavedAndRestoredFromAnotherThreadWhileTheEditorTicks)
{
    processor.prepareToPlay (48000.0, 512);

    // Two sessions whose UI settings always travel together: "808" with pedal 1 locked,
    // "VOCES" with pedal 4 locked. A saved state must show one of them whole.
    auto makeSession = [this] (const char* style, int lockedPedal, bool pedalOn)
    {
        KestoProcessor other;
        other.setParameterValue (kesto::pedalOnParamId (lockedPedal), pedalOn ? 1.0f : 0.0f);
        juce::MemoryBlock block;
        other.getStateInformation (block);
        auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
        auto* ui = xml->getChildByName ("UI");
        ui->setAttribute ("style", style);
        ui->setAttribute ("lock" + juce::String (lockedPedal), 1);
        ui->setAttribute ("scale", 1.2);
        juce::AudioProcessor::copyXmlToBinary (*xml, block);
        return block;
    };
    const juce::MemoryBlock sessions[] { makeSession ("808", 1, true), makeSession ("VOCES", 4, false) };

    auto editor = std::make_unique<KestoEditor> (processor, assets);

    std::atomic<bool> hostDone { false };
    std::atomic<int> tornStates { 0 }, unreadableStates { 0 };
    std::thread host ([&]
    {
        for (int i = 0; i < 300; ++i)
        {
            processor.setStateInformation (sessions[i % 2].getData(), (int) sessions[i % 2].getSize());
            const auto ui = uiOf (stateOf (processor));
            if (! ui.isValid())
                ++unreadableStates;
            else
            {
                const auto style = ui.getProperty ("style").toString();
                const bool lock1 = ui.getProperty ("lock1", false), lock4 = ui.getProperty ("lock4", false);
                if (! ((style == "808" && lock1 && ! lock4) || (style == "VOCES" && lock4 && ! lock1)))
                    ++tornStates;
            }
            if (i % 10 == 0)
                processor.prepareToPlay (i % 20 == 0 ? 44100.0 : 96000.0, 512);
        }
        hostDone = true;
    });

    // The message thread meanwhile: timer ticks, resizes (which store the scale) and paints
    // (which read the padlocks).
    int round = 0;
    while (! hostDone)
    {
        editor->setScale (round % 2 == 0 ? 0.8f : 1.0f);
        editor->advance (juce::Time::getMillisecondCounterHiRes() / 1000.0);
        if (round % 8 == 0)
            render (editor->getContent(), 0.25f);
        const auto rate = processor.getCurrentSampleRate();
        EXPECT_TRUE (rate == 48000.0 || rate == 44100.0 || rate == 96000.0) << rate;
        ++round;
    }
    host.join();

    EXPECT_EQ (unreadableStates.load(), 0);
    EXPECT_EQ (tornStates.load(), 0);
    EXPECT_GT (round, 1);

    // The last word was the editor's: its scale is what the next save carries.
    editor->setScale (1.0f);
    EXPECT_DOUBLE_EQ ((double) uiOf (stateOf (processor)).getProperty ("scale"), 1.0);
}

// A host opens and closes the window as often as it likes while audio plays.
TEST_F (HostThreads, EditorOpenedAndClosed100TimesWhileAudioRuns)
{
    for (int p = 0; p < kesto::numPedals; ++p)
        processor.setParameterValue (kesto::pedalOnParamId (p), 1.0f);
    processor.setParameterValue ("l0_target", 4.0f);
    processor.setParameterValue ("l0_depth", 0.7f);
    processor.prepareToPlay (48000.0, 256);

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 }, nonFinite { 0 };
    std::thread audio ([&]
    {
        const auto noise = testsig::noise (256 * 2, 0.5f);
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        while (! stop)
        {
            buffer.copyFrom (0, 0, noise.data(), 256);
            buffer.copyFrom (1, 0, noise.data() + 256, 256);
            processor.processBlock (buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 256; ++i)
                    if (! std::isfinite (buffer.getSample (ch, i)))
                        ++nonFinite;
            ++blocks;
        }
    });

    for (int round = 0; round < 100; ++round)
    {
        auto editor = std::make_unique<KestoEditor> (processor, assets);
        for (int t = 0; t < 3; ++t)
            editor->advance (juce::Time::getMillisecondCounterHiRes() / 1000.0);
        if (round % 25 == 0)
            render (editor->getContent(), 0.25f);
    }
    // The audio went on all along, not only before the first editor.
    const int before = blocks.load();
    while (blocks.load() < before + 4)
        std::this_thread::yield();
    stop = true;
    audio.join();

    EXPECT_EQ (nonFinite.load(), 0);
    EXPECT_GT (blocks.load(), 4);
}
