// The standalone app's MIDI road: the framework's standalone wrapper hands every MIDI input enabled
// in its Options dialog to its audio player (addMidiInputDeviceCallback), and the player hands
// them to processBlock. Here the same player, fed as a MIDI input feeds it.
#include <gtest/gtest.h>

#include <juce_audio_utils/juce_audio_utils.h>

#include "plugin/KestoPlugin.h"

namespace
{
/** Just enough of an audio device for the player to prepare: stereo at 48 kHz, 256 samples. */
class StubDevice : public juce::AudioIODevice
{
public:
    StubDevice() : juce::AudioIODevice ("stub", "stub") {}
    juce::StringArray getOutputChannelNames() override { return { "1", "2" }; }
    juce::StringArray getInputChannelNames() override { return { "1", "2" }; }
    juce::Array<double> getAvailableSampleRates() override { return { 48000.0 }; }
    juce::Array<int> getAvailableBufferSizes() override { return { 256 }; }
    int getDefaultBufferSize() override { return 256; }
    juce::String open (const juce::BigInteger&, const juce::BigInteger&, double, int) override { return {}; }
    void close() override {}
    bool isOpen() override { return true; }
    void start (juce::AudioIODeviceCallback*) override {}
    void stop() override {}
    bool isPlaying() override { return true; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return 256; }
    double getCurrentSampleRate() override { return 48000.0; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return 3; }
    juce::BigInteger getActiveInputChannels() const override { return 3; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }
};
} // namespace

TEST (StandaloneMidi, AMidiInputsControllerReachesTheMappedParameterThroughTheAppsPlayer)
{
    KestoPlugin plugin;
    plugin.bindMidi (kesto::paramIndex::knob (0, 0), 0, 20);
    plugin.bindMidi (kesto::paramIndex::pedalOn (0), 0, 64);
    juce::AudioProcessorPlayer player;
    StubDevice device;
    player.setProcessor (&plugin);
    player.audioDeviceAboutToStart (&device);

    player.handleIncomingMidiMessage (nullptr, juce::MidiMessage::controllerEvent (1, 20, 0));
    player.handleIncomingMidiMessage (nullptr, juce::MidiMessage::controllerEvent (1, 64, 127));
    std::vector<float> in (256, 0.0f), outLeft (256), outRight (256);
    const float* inputs[] { in.data(), in.data() };
    float* outputs[] { outLeft.data(), outRight.data() };
    player.audioDeviceIOCallbackWithContext (inputs, 2, outputs, 2, 256, {});

    auto& tree = plugin.getParameterTree();
    EXPECT_EQ (tree.getRawParameterValue ("p0_k0")->load(), 0.0f);
    EXPECT_EQ (tree.getRawParameterValue ("p0_on")->load(), 1.0f);
    player.audioDeviceStopped();
    player.setProcessor (nullptr);
}
