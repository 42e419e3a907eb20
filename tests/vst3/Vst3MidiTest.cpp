// The VST3 plug-in's MIDI input as a host sees it: one event input bus and no event output, and
// controllers offered through IMidiMapping (VST3 hosts deliver CCs as parameter changes).
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>

#include "StateBlob.h"
#include "Vst3Host.h"

using namespace Steinberg;
using vst3host::savedValue;

namespace
{
/** One parameter's changes in a block, as a host hands them over. */
class Queue final : public Vst::IParamValueQueue
{
public:
    // One parameter's single change in a block: one point at sample offset 0 holding the value
    // given here.
    Queue (Vst::ParamID p, double v) : id (p), value (v) {}
    Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return 1; }
    // Only index 0 exists; any other index gives kResultFalse and leaves the out-arguments
    // untouched.
    tresult PLUGIN_API getPoint (int32 index, int32& sampleOffset, Vst::ParamValue& v) override
    {
        if (index != 0)
            return kResultFalse;
        sampleOffset = 0;
        v = value;
        return kResultOk;
    }
    // Read-only: adding points is refused and queryInterface answers nothing, so the plug-in
    // reaches the queue only through the pointer it is handed.
    tresult PLUGIN_API addPoint (int32, Vst::ParamValue, int32&) override { return kResultFalse; }
    tresult PLUGIN_API queryInterface (const TUID, void**) override { return kNoInterface; }
    // Owned by a Changes vector on the test's stack, so reference counting is a no-op.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

private:
    Vst::ParamID id;
    double value;
};

// The block's incoming parameter changes, one Queue per parameter.
class Changes final : public Vst::IParameterChanges
{
public:
    std::vector<Queue> queues;
    int32 PLUGIN_API getParameterCount() override { return (int32) queues.size(); }
    // at() throws on an index outside 0 to count−1.
    Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override { return &queues.at ((size_t) index); }
    // Adding a queue yields null; the list is fixed by the test before the block.
    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID&, int32&) override { return nullptr; }
    tresult PLUGIN_API queryInterface (const TUID, void**) override { return kNoInterface; }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
};

// The component state as text, for finding markup such as "<MIDI>".
std::string savedText (vst3host::Plugin& plugin)
{
    const auto state = plugin.saveState();
    return { state.begin(), state.end() };
}
} // namespace

TEST (Vst3Midi, TheBusListShowsOneEventInputAndHostsCanMapEveryControllerAndChannel)
{
    vst3host::Plugin plugin (KESTO_VST3_BINARY);
    auto& component = plugin.component();
    // Exactly one event input and no event output.
    EXPECT_EQ (component.getBusCount (Vst::kEvent, Vst::kInput), 1);
    EXPECT_EQ (component.getBusCount (Vst::kEvent, Vst::kOutput), 0);
    Vst::BusInfo info {};
    ASSERT_EQ (component.getBusInfo (Vst::kEvent, Vst::kInput, 0, info), kResultOk);
    EXPECT_EQ (info.mediaType, Vst::kEvent);
    EXPECT_EQ (info.direction, Vst::kInput);
    // The audio buses are as before.
    EXPECT_EQ (component.getBusCount (Vst::kAudio, Vst::kInput), 1);
    EXPECT_EQ (component.getBusCount (Vst::kAudio, Vst::kOutput), 1);

    Vst::IMidiMapping* mapping = nullptr;
    // The mapping is asked of the controller; queryInterface adds a reference, released at the end
    // of the test.
    ASSERT_EQ (plugin.controller().queryInterface (Vst::IMidiMapping::iid, (void**) &mapping), kResultOk);
    ASSERT_NE (mapping, nullptr);
    // Every (channel, CC) reaches the plug-in through a parameter of its own, none of KESTO's 53.
    const auto drive = plugin.idOf ("BRASA DRIVE");
    std::set<Vst::ParamID> seen;
    // Channels 0, 1 and 15 times CCs 0, 20, 64 and 127 give 12 pairs; 12 distinct ids in seen
    // means no two pairs share a parameter.
    for (int16 channel : { 0, 1, 15 })
        for (Vst::CtrlNumber cc : { 0, 20, 64, 127 })
        {
            Vst::ParamID id = 0;
            // Bus index 0 is the single event input.
            ASSERT_EQ (mapping->getMidiControllerAssignment (0, channel, cc, id), kResultTrue);
            EXPECT_NE (id, drive);
            seen.insert (id);
        }
    EXPECT_EQ (seen.size(), 12u);
    mapping->release();
}

// A host's CC arrives as a change of the parameter IMidiMapping named; the plug-in plays it as
// that CC, and the controller mapped in the restored state moves its parameter in that block.
TEST (Vst3Midi, ACcFromTheHostMovesTheParameterMappedInTheState)
{
    vst3host::Plugin plugin (KESTO_VST3_BINARY);
    // In the state, channels count from 1: CC 20 on channel 1 drives p0_k0, CC 64 on channel 3
    // drives p0_on.
    const auto mapped = stateblob::withMappings (savedText (plugin), "<MIDI><CC param=\"p0_k0\" cc=\"20\" channel=\"1\"/>"
                                                                      "<CC param=\"p0_on\" cc=\"64\" channel=\"3\"/></MIDI>");
    plugin.restoreState ({ mapped.begin(), mapped.end() });
    // The restored state must still carry its MIDI section when saved again.
    ASSERT_NE (savedText (plugin).find ("<MIDI>"), std::string::npos);

    Vst::IMidiMapping* mapping = nullptr;
    ASSERT_EQ (plugin.controller().queryInterface (Vst::IMidiMapping::iid, (void**) &mapping), kResultOk);
    Vst::ParamID cc20 = 0, cc64 = 0;
    // IMidiMapping counts channels from 0, so the state's channel 1 is asked for as 0 and channel
    // 3 as 2.
    mapping->getMidiControllerAssignment (0, 0, 20, cc20);
    mapping->getMidiControllerAssignment (0, 2, 64, cc64);
    mapping->release();

    Vst::IAudioProcessor* processor = nullptr;
    ASSERT_EQ (plugin.component().queryInterface (Vst::IAudioProcessor::iid, (void**) &processor), kResultOk);
    // 64-sample blocks of 32-bit float at 48000 Hz, matching what block sends.
    Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, 64, 48000.0 };
    ASSERT_EQ (processor->setupProcessing (setup), kResultOk);
    // The event bus is activated before setActive, so the MIDI input is live when processing
    // starts.
    plugin.component().activateBus (Vst::kEvent, Vst::kInput, 0, true);
    ASSERT_EQ (plugin.component().setActive (true), kResultOk);
    processor->setProcessing (true);

    // Two silent input channels; the output buffers are only written by the plug-in.
    std::vector<float> left (64, 0.0f), right (64, 0.0f), outLeft (64), outRight (64);
    float* ins[] { left.data(), right.data() };
    float* outs[] { outLeft.data(), outRight.data() };
    // Runs one 64-sample process call on the stereo bus pair, with the given changes as its input
    // parameter changes; the same buffers serve every call.
    const auto block = [&] (Changes& changes)
    {
        Vst::AudioBusBuffers input {}, output {};
        input.numChannels = output.numChannels = 2;
        input.channelBuffers32 = ins;
        output.channelBuffers32 = outs;
        Vst::ProcessData data {};
        data.processMode = Vst::kRealtime;
        data.symbolicSampleSize = Vst::kSample32;
        data.numSamples = 64;
        data.numInputs = data.numOutputs = 1;
        data.inputs = &input;
        data.outputs = &output;
        data.inputParameterChanges = &changes;
        return processor->process (data);
    };

    Changes first;
    // cc20 at 0.0 and cc64 at 1.0 in one block; the state saved right after must hold p0_k0 at 0
    // and p0_on at 1, so each CC moved its mapped parameter within that block.
    first.queues = { Queue (cc20, 0.0), Queue (cc64, 1.0) };
    ASSERT_EQ (block (first), kResultOk);
    const auto state = plugin.saveState();
    EXPECT_EQ (std::stof (savedValue (state, "p0_k0")), 0.0f);
    EXPECT_EQ (std::stof (savedValue (state, "p0_on")), 1.0f);

    Changes second;
    // A second block moves only CC 20, to 1.0, and p0_k0 must follow to 1.
    second.queues = { Queue (cc20, 1.0) };
    ASSERT_EQ (block (second), kResultOk);
    EXPECT_EQ (std::stof (savedValue (plugin.saveState(), "p0_k0")), 1.0f);

    // Processing stops before deactivation, reversing start-up, and the processor reference from
    // queryInterface is released.
    processor->setProcessing (false);
    plugin.component().setActive (false);
    processor->release();
}
