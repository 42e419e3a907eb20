// MIDI through processBlock: controllers moving knobs, band gains and switches, learning, the
// host being told, and the mappings kept in the saved state.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/KestoProcessor.h"

namespace
{
namespace ix = kesto::paramIndex;

// One controller message; its channel is 1-based as juce::MidiMessage::controllerEvent takes it,
// while bindMidi and bindings use 0-based channels (MIDI channel 1 is 0, channel 16 is 15).
struct Cc
{
    int channel; // 1..16
    int controller, value;
};

struct MidiCase
{
    // Also the gtest name of the case, so it has to be a valid identifier: letters and digits
    // only.
    std::string name;
    std::vector<Cc> blocks; // one message per block
    int parameter;           // host index
    float expected;          // its real value after the last block
};

/** The mappings every case shares: CC 20 on channel 1 drives DRIVE, CC 21 on channel 3 the
    "Medios" band gain, CC 64 on channel 1 BRASA's footswitch (momentary), CC 65 on channel 16
    BYPASS (latching), CC 7 on channel 1 MIX. */
void mapEverything (KestoProcessor& proc)
{
    // Channels here are 0-based: 0 is MIDI channel 1, 2 is channel 3, 15 is channel 16.
    proc.bindMidi (ix::knob (0, 0), 0, 20);
    proc.bindMidi (ix::bandGain (1), 2, 21);
    proc.bindMidi (ix::pedalOn (0), 0, 64);
    proc.bindMidi (ix::bypass, 15, 65);
    // Only bypass is made latching; pedalOn (0) keeps the default momentary mode, which the cases
    // below show toggling on each press and ignoring releases.
    proc.setMidiSwitchMode (ix::bypass, MidiMap::SwitchMode::latching);
    proc.bindMidi (ix::mix, 0, 7);
}

void sendBlock (KestoProcessor& proc, std::initializer_list<juce::MidiMessage> messages)
{
    // 128 samples of silence, matching the block size every test prepares for; only the MIDI
    // matters.
    juce::AudioBuffer<float> buffer (2, 128);
    buffer.clear();
    juce::MidiBuffer midi;
    int at = 0;
    // Messages go in at sample offsets 0, 1, 2 and so on, so within the block they keep the list's
    // order.
    for (const auto& m : messages)
        midi.addEvent (m, at++);
    proc.processBlock (buffer, midi);
}

float raw (KestoProcessor& proc, int index)
{
    // The real value the audio side reads: 0..1 for knobs and mix, decibels for band gains.
    return proc.getParameterTree().getRawParameterValue (kesto::paramId (index))->load();
}

class MidiThroughProcessBlock : public ::testing::TestWithParam<MidiCase>
{
};
} // namespace

TEST_P (MidiThroughProcessBlock, MovesTheMappedParameter)
{
    const auto& c = GetParam();
    KestoProcessor proc;
    mapEverything (proc);
    // Bindings made before prepareToPlay survive it.
    proc.prepareToPlay (48000.0, 128);
    for (const auto& cc : c.blocks)
        sendBlock (proc, { juce::MidiMessage::controllerEvent (cc.channel, cc.controller, cc.value) });

    // Each block carries one message, so the parameter shows the last one sent.
    EXPECT_NEAR (raw (proc, c.parameter), c.expected, 1e-4f);
    // The parameter the host reads agrees with what the blocks play.
    auto* parameter = proc.getParameterTree().getParameter (kesto::paramId (c.parameter));
    // convertFrom0to1 turns the host's normalised value back into real units, so MIDI must have
    // moved the parameter the host sees and not only the raw value.
    EXPECT_NEAR (parameter->convertFrom0to1 (parameter->getValue()), c.expected, 1e-4f);
}

// Continuous controls map value/127 linearly onto their range: 64 gives 0.5039, 10 gives 0.0787,
// 32 gives 0.252; a band gain spans −24..+12 dB, so 64 gives −24 + 36 × 64/127 ≈ −5.86. Ignored
// messages leave the defaults, 0.69 for knob (0, 0) and 0 dB for the band gain.
INSTANTIATE_TEST_SUITE_P (
    Table, MidiThroughProcessBlock,
    ::testing::Values (
        MidiCase { "KnobAtZero", { { 1, 20, 0 } }, ix::knob (0, 0), 0.0f },
        MidiCase { "KnobAtTop", { { 1, 20, 127 } }, ix::knob (0, 0), 1.0f },
        MidiCase { "KnobMidway", { { 1, 20, 64 } }, ix::knob (0, 0), 0.5039f },
        MidiCase { "KnobFollowsTheLastValue", { { 1, 20, 127 }, { 1, 20, 10 } }, ix::knob (0, 0), 0.0787f },
        MidiCase { "BandGainBottomInDecibels", { { 3, 21, 0 } }, ix::bandGain (1), -24.0f },
        MidiCase { "BandGainTopInDecibels", { { 3, 21, 127 } }, ix::bandGain (1), 12.0f },
        MidiCase { "BandGainMidwayInDecibels", { { 3, 21, 64 } }, ix::bandGain (1), -5.86f },
        MidiCase { "MixFollows", { { 1, 7, 32 } }, ix::mix, 0.252f },
        MidiCase { "MomentaryPressTurnsOn", { { 1, 64, 127 } }, ix::pedalOn (0), 1.0f },
        MidiCase { "MomentaryReleaseKeepsIt", { { 1, 64, 127 }, { 1, 64, 0 } }, ix::pedalOn (0), 1.0f },
        MidiCase { "MomentarySecondPressTurnsOff", { { 1, 64, 127 }, { 1, 64, 0 }, { 1, 64, 127 } }, ix::pedalOn (0), 0.0f },
        MidiCase { "MomentaryThirdPressTurnsOnAgain",
                   { { 1, 64, 127 }, { 1, 64, 0 }, { 1, 64, 127 }, { 1, 64, 0 }, { 1, 64, 127 } }, ix::pedalOn (0), 1.0f },
        MidiCase { "LatchingOn", { { 16, 65, 127 } }, ix::bypass, 1.0f },
        MidiCase { "LatchingOffFollows", { { 16, 65, 127 }, { 16, 65, 0 } }, ix::bypass, 0.0f },
        MidiCase { "LatchingRepeatedOnStaysOn", { { 16, 65, 127 }, { 16, 65, 127 } }, ix::bypass, 1.0f },
        MidiCase { "UnmappedControllerIgnored", { { 1, 21, 127 }, { 1, 99, 0 } }, ix::knob (0, 0), 0.69f },
        MidiCase { "OtherChannelIgnored", { { 2, 20, 0 }, { 16, 20, 0 } }, ix::knob (0, 0), 0.69f },
        MidiCase { "BandOnItsOwnChannelOnly", { { 1, 21, 0 } }, ix::bandGain (1), 0.0f },
        MidiCase { "SwitchOnOtherChannelIgnored", { { 1, 65, 127 } }, ix::bypass, 0.0f }),
    [] (const auto& tested) { return tested.param.name; });

TEST (MidiMap, OneControllerDrivesOneControlAndBindingElsewhereMovesIt)
{
    KestoProcessor proc;
    proc.prepareToPlay (48000.0, 128);
    proc.bindMidi (ix::knob (0, 0), 0, 20);
    proc.bindMidi (ix::knob (1, 0), 0, 20); // moves CC 20 to WOW
    // Value 0 reaches only the new owner: knob (0, 0) stays at its 0.69 default while knob (1, 0)
    // goes to 0.
    sendBlock (proc, { juce::MidiMessage::controllerEvent (1, 20, 0) });
    EXPECT_NEAR (raw (proc, ix::knob (0, 0)), 0.69f, 1e-6f);
    EXPECT_NEAR (raw (proc, ix::knob (1, 0)), 0.0f, 1e-6f);
    EXPECT_FALSE (proc.getMidiMap().bindingOf (ix::knob (0, 0)).isBound());

    // A control bound again keeps only its new controller.
    proc.bindMidi (ix::knob (1, 0), 4, 30);
    // targetOf answers −1 for a controller no parameter holds; binding knob (1, 0) elsewhere freed
    // channel 0, controller 20.
    EXPECT_EQ (proc.getMidiMap().targetOf (0, 20), -1);
    EXPECT_EQ (proc.getMidiMap().targetOf (4, 30), ix::knob (1, 0));
    // A new binding starts in momentary mode.
    EXPECT_EQ (proc.getMidiMap().bindingOf (ix::knob (1, 0)), (MidiMap::Binding { 4, 30, MidiMap::SwitchMode::momentary }));

    proc.forgetMidi (ix::knob (1, 0));
    // MIDI channel 5 is 4 in the map; with the binding forgotten, knob (1, 0) stays where the
    // earlier message put it, at 0.
    sendBlock (proc, { juce::MidiMessage::controllerEvent (5, 30, 127) });
    EXPECT_NEAR (raw (proc, ix::knob (1, 0)), 0.0f, 1e-6f);
    EXPECT_EQ (proc.getMidiMap().targetOf (4, 30), -1);
}

TEST (MidiMap, LearningBindsTheFirstControllerHeardOnAnyChannelWithoutMovingAnything)
{
    KestoProcessor proc;
    proc.prepareToPlay (48000.0, 128);
    // Channel 9 is MIDI channel 10, the channel of the first message sent below.
    proc.bindMidi (ix::knob (2, 1), 9, 11);
    proc.learnMidi (ix::knob (0, 0));
    EXPECT_EQ (proc.finishMidiLearn(), -1); // nothing heard yet
    // Two controllers in one block; the first, channel 10 controller 11, is the one learned, and
    // controller 12 on channel 1 stays unbound.
    sendBlock (proc, { juce::MidiMessage::controllerEvent (10, 11, 5), juce::MidiMessage::controllerEvent (1, 12, 5) });
    // Heard, not played: neither the old owner nor the learning knob moved.
    EXPECT_NEAR (raw (proc, ix::knob (2, 1)), 0.65f, 1e-6f);
    EXPECT_NEAR (raw (proc, ix::knob (0, 0)), 0.69f, 1e-6f);

    // finishMidiLearn returns the parameter just bound and disarms learning.
    EXPECT_EQ (proc.finishMidiLearn(), ix::knob (0, 0));
    EXPECT_EQ (proc.getMidiMap().armedParameter(), -1);
    EXPECT_EQ (proc.getMidiMap().bindingOf (ix::knob (0, 0)), (MidiMap::Binding { 9, 11, MidiMap::SwitchMode::momentary }));
    EXPECT_FALSE (proc.getMidiMap().bindingOf (ix::knob (2, 1)).isBound()); // moved away
    sendBlock (proc, { juce::MidiMessage::controllerEvent (10, 11, 127) });
    // The learned binding plays from the next block: 127 is the knob's top, 1.0.
    EXPECT_NEAR (raw (proc, ix::knob (0, 0)), 1.0f, 1e-6f);

    // Given up: a controller heard afterwards binds nothing.
    proc.learnMidi (ix::mix);
    proc.cancelMidiLearn();
    sendBlock (proc, { juce::MidiMessage::controllerEvent (1, 40, 0) });
    EXPECT_EQ (proc.finishMidiLearn(), -1);
    EXPECT_FALSE (proc.getMidiMap().bindingOf (ix::mix).isBound());
}

TEST (MidiMap, TheHostHearsOfMidiMovesFromTheMessageThreadAsGestures)
{
    // Records each listener call as text so gesture begin, change and end can be compared, in
    // order, as one list.
    struct Recorder : juce::AudioProcessorListener
    {
        std::vector<std::string> calls;
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
        {
            calls.push_back ("change " + std::to_string (index) + " " + juce::String (value, 3).toStdString());
        }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
        {
            calls.push_back ("begin " + std::to_string (index));
        }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
        {
            calls.push_back ("end " + std::to_string (index));
        }
    } host;

    KestoProcessor proc;
    proc.prepareToPlay (48000.0, 128);
    proc.bindMidi (ix::bandGain (0), 0, 20);
    proc.addListener (&host);
    // Two moves in one block, 127 then 0, while the listener is attached.
    sendBlock (proc, { juce::MidiMessage::controllerEvent (1, 20, 127), juce::MidiMessage::controllerEvent (1, 20, 0) });
    EXPECT_TRUE (host.calls.empty()) << "the audio thread never calls the host's listeners";

    // Called from the test's thread, standing where the message thread calls it; pending moves are
    // reported as one gesture.
    proc.notifyHostOfMidiMoves();
    const auto index = std::to_string (ix::bandGain (0));
    // Only the last value is told: 0 is the band gain's bottom, normalised 0.000, and the 127
    // before it never reaches the host.
    EXPECT_EQ (host.calls, (std::vector<std::string> { "begin " + index, "change " + index + " 0.000", "end " + index }));
    host.calls.clear();
    proc.notifyHostOfMidiMoves();
    EXPECT_TRUE (host.calls.empty()) << "each move is told once";
    proc.removeListener (&host);
}

TEST (MidiMap, MappingsTravelInTheStatesUiTreeAndAStateWithoutThemHasNone)
{
    KestoProcessor source;
    source.bindMidi (ix::knob (0, 0), 0, 20);
    source.bindMidi (ix::pedalOn (0), 15, 64);
    source.setMidiSwitchMode (ix::pedalOn (0), MidiMap::SwitchMode::latching);
    // Controller 0 on channel 7 is a valid binding and must travel too.
    source.bindMidi (ix::bandGain (3), 6, 0);
    // A value moved by MIDI is the one saved.
    source.prepareToPlay (48000.0, 128);
    // Moves knob (0, 0) from its 0.69 default to 0, so the state has to carry the MIDI-moved
    // value.
    sendBlock (source, { juce::MidiMessage::controllerEvent (1, 20, 0) });
    juce::MemoryBlock blob;
    source.getStateInformation (blob);

    KestoProcessor restored;
    // restored is never prepared: its bindings and values come from the state alone.
    restored.setStateInformation (blob.getData(), (int) blob.getSize());
    for (int p = 0; p < ix::count; ++p)
        EXPECT_EQ (restored.getMidiMap().bindingOf (p), source.getMidiMap().bindingOf (p)) << kesto::paramId (p);
    EXPECT_EQ (restored.getMidiMap().bindingOf (ix::pedalOn (0)).mode, MidiMap::SwitchMode::latching);
    EXPECT_EQ (restored.getMidiMap().targetOf (6, 0), ix::bandGain (3));
    EXPECT_NEAR (raw (restored, ix::knob (0, 0)), 0.0f, 1e-6f);

    // A fresh processor's state carries no mappings, and restoring it forgets them all.
    KestoProcessor fresh;
    juce::MemoryBlock plain;
    fresh.getStateInformation (plain);
    // The blob is searched as text, so even an empty MIDI element in the state would fail this.
    EXPECT_FALSE (juce::String::fromUTF8 ((const char*) plain.getData(), (int) plain.getSize()).contains ("MIDI"));
    // Restoring a state without mappings clears the ones restored above instead of keeping them.
    restored.setStateInformation (plain.getData(), (int) plain.getSize());
    for (int p = 0; p < ix::count; ++p)
        EXPECT_FALSE (restored.getMidiMap().bindingOf (p).isBound()) << kesto::paramId (p);
}

TEST (MidiMap, AStatesMappingsThatMakeNoSenseAreSkipped)
{
    // Saved channels are 1-based (1..16) and controllers 0..127; only p0_k0 on 20 and bypass on 23
    // are valid here, the rest naming no parameter, falling outside those ranges, not being whole
    // numbers or lacking a cc.
    const juce::String xml = "<KESTOPARAMS><UI><MIDI>"
                             "<CC param=\"p0_k0\" cc=\"20\" channel=\"1\"/>"
                             "<CC param=\"p9_k0\" cc=\"21\" channel=\"1\"/>"  // no such parameter
                             "<CC param=\"p1_k0\" cc=\"128\" channel=\"1\"/>" // no such controller
                             "<CC param=\"p2_k0\" cc=\"22\" channel=\"17\"/>" // no such channel
                             "<CC param=\"p3_k0\" cc=\"22\" channel=\"0\"/>"
                             "<CC param=\"p4_k0\" cc=\"2.5\" channel=\"1\"/>"
                             "<CC param=\"p5_k0\" cc=\"-1\" channel=\"1\"/>"
                             "<CC param=\"mix\" channel=\"1\"/>"
                             "<CC param=\"bypass\" cc=\"23\" channel=\"16\" mode=\"latching\"/>"
                             "</MIDI></UI></KESTOPARAMS>";
    juce::MemoryBlock blob;
    // copyXmlToBinary wraps the XML in the form setStateInformation reads.
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (xml), blob);
    KestoProcessor proc;
    proc.setStateInformation (blob.getData(), (int) blob.getSize());

    std::vector<int> bound;
    for (int p = 0; p < ix::count; ++p)
        if (proc.getMidiMap().bindingOf (p).isBound())
            bound.push_back (p);
    // Collected in index order, so the expected list is ordered by parameter index.
    EXPECT_EQ (bound, (std::vector<int> { ix::knob (0, 0), ix::bypass }));
    // channel="16" becomes 15, and the mode attribute is kept.
    EXPECT_EQ (proc.getMidiMap().bindingOf (ix::bypass), (MidiMap::Binding { 15, 23, MidiMap::SwitchMode::latching }));
}
