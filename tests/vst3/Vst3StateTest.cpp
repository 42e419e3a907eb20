// The VST3 plug-in's state restore as a host without a value cache of its own sees it: after a
// restore every parameter reads exactly the saved value, the host is told to read them again, and
// saving once more gives the same bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Vst3Host.h"

using vst3host::Plugin;
using vst3host::savedValue;

namespace
{
bool toldToReadValuesAgain (const vst3host::Handler& handler)
{
    for (auto flags : handler.restarts)
        if ((flags & Steinberg::Vst::kParamValuesChanged) != 0)
            return true;
    return false;
}
} // namespace

// A host may write any normalised value to a switch. A state holds what the switch means, on or
// off; after a restore the host reads exactly that (1 or 0), also when the value it wrote in
// between already meant the same. The value it wrote before saving (0.5135, 0.157) is in no state.
TEST (Vst3State, ASwitchRestoresToItsSavedOnOrOffExactly)
{
    struct Case
    {
        double before, between;
    };
    const Case cases[] { { 0.5135, 0.1 }, { 0.5135, 0.9 }, { 0.157, 0.8 }, { 0.157, 0.3 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("written before saving " + std::to_string (c.before) + ", between " + std::to_string (c.between));
        Plugin plugin (KESTO_VST3_BINARY);
        auto& controller = plugin.controller();
        const auto id = plugin.idOf ("BRASA encendido");
        const double meaning = c.before >= 0.5 ? 1.0 : 0.0;

        controller.setParamNormalized (id, c.before);
        const auto state = plugin.saveState();
        EXPECT_DOUBLE_EQ (std::stod (savedValue (state, "p0_on")), meaning);

        controller.setParamNormalized (id, c.between);
        plugin.restoreState (state);

        EXPECT_EQ (controller.getParamNormalized (id), meaning);
        EXPECT_TRUE (toldToReadValuesAgain (plugin.handler()));
        EXPECT_EQ (plugin.saveState(), state);
    }
}

// A knob holds any value: the one written before saving comes back to within its step.
TEST (Vst3State, AKnobRestoresToTheValueWrittenBeforeSaving)
{
    Plugin plugin (KESTO_VST3_BINARY);
    auto& controller = plugin.controller();
    const auto id = plugin.idOf ("BRASA DRIVE");

    controller.setParamNormalized (id, 0.5135);
    const auto state = plugin.saveState();
    controller.setParamNormalized (id, 0.1);
    plugin.restoreState (state);

    EXPECT_NEAR (controller.getParamNormalized (id), 0.5135, 1.0e-4);
    EXPECT_TRUE (toldToReadValuesAgain (plugin.handler()));
    EXPECT_EQ (plugin.saveState(), state);
}
