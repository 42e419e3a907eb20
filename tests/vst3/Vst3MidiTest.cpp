// The VST3 plug-in's MIDI input as a host sees it: one event input bus and no event output, and
// controllers offered through IMidiMapping (VST3 hosts deliver CCs as parameter changes).
#include <gtest/gtest.h>

#include <set>
#include <string>

#include <pluginterfaces/vst/ivstmidicontrollers.h>

#include "Vst3Host.h"

using namespace Steinberg;

TEST (Vst3Midi, TheBusListShowsOneEventInputAndHostsCanMapEveryControllerAndChannel)
{
    vst3host::Plugin plugin (KESTO_VST3_BINARY);
    auto& component = plugin.component();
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
    ASSERT_EQ (plugin.controller().queryInterface (Vst::IMidiMapping::iid, (void**) &mapping), kResultOk);
    ASSERT_NE (mapping, nullptr);
    // Every (channel, CC) reaches the plug-in through a parameter of its own, none of KESTO's 53.
    const auto drive = plugin.idOf ("BRASA DRIVE");
    std::set<Vst::ParamID> seen;
    for (int16 channel : { 0, 1, 15 })
        for (Vst::CtrlNumber cc : { 0, 20, 64, 127 })
        {
            Vst::ParamID id = 0;
            ASSERT_EQ (mapping->getMidiControllerAssignment (0, channel, cc, id), kResultTrue);
            EXPECT_NE (id, drive);
            seen.insert (id);
        }
    EXPECT_EQ (seen.size(), 12u);
    mapping->release();
}
