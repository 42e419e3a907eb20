// The parameter layout as a table, its value texts, and the pedal-order code.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/KestoProcessor.h"

using namespace kesto;

namespace
{
// One expected row for a spot-checked parameter: its host index, ID, display name, range start and
// end in real units, step interval, default in real units, and the text it shows at that default.
struct ParamRow
{
    int index;
    const char* id;
    const char* name;
    float min, max, interval, def;
    const char* defaultText;
};

// A sample that covers every kind of parameter. The index layout it implies is four slots per
// pedal (switch at 4p, knobs at 4p+1 to 4p+3), so p2_k0 is 4*2+1 = 9 and pedals fill 0 to 23. Next
// come order at 24, then three slots per band from 25 (b3_gain = 25+3*3 = 34), and four per LFO
// from 37 (l2_shape = 37+2*4 = 45). Input, output, mix and bypass take 49 to 52. The order range 0
// to 719 holds one code for each of the 720 orders of six pedals.
const ParamRow rows[] {
    { 0, "p0_on", "BRASA encendido", 0, 1, 1, 0, "Off" },
    { 1, "p0_k0", "BRASA DRIVE", 0, 1, 0.0001f, 0.69f, "69 %" },
    { 3, "p0_k2", "BRASA MEZCLA", 0, 1, 0.0001f, 0.82f, "82 %" },
    { 9, "p2_k0", "MAREA VELOC.", 0, 1, 0.0001f, 0.33f, "33 %" },
    { 16, "p4_on", "REBOTE encendido", 0, 1, 1, 0, "Off" },
    { 18, "p4_k1", "REBOTE REPET.", 0, 1, 0.0001f, 0.58f, "58 %" },
    { 21, "p5_k0", "NIEBLA TAMANO", 0, 1, 0.0001f, 0.75f, "75 %" },
    { 23, "p5_k2", "NIEBLA MEZCLA", 0, 1, 0.0001f, 0.56f, "56 %" },
    { 24, "order", "Orden de pedales", 0, 719, 1, 0, "0" },
    { 25, "b0_gain", "Banda Graves", -24, 12, 0.01f, 0, "0.0 dB" },
    { 26, "b0_mute", "Mute Graves", 0, 1, 1, 0, "Off" },
    { 27, "b0_solo", "Solo Graves", 0, 1, 1, 0, "Off" },
    { 34, "b3_gain", "Banda Agudos altos", -24, 12, 0.01f, 0, "0.0 dB" },
    { 37, "l0_shape", "LFO 1 forma", 0, 3, 1, 0, "Seno" },
    { 38, "l0_rate", "LFO 1 ritmo", 0, 5, 1, 2, "1/4" },
    { 39, "l0_depth", "LFO 1 profundidad", 0, 1, 0.001f, 0, "0 %" },
    { 40, "l0_target", "LFO 1 destino", 0, 18, 1, 0, "Sin asignar" },
    { 41, "l1_shape", "LFO 2 forma", 0, 3, 1, 1, "Triangulo" },
    { 42, "l1_rate", "LFO 2 ritmo", 0, 5, 1, 3, "1/2" },
    { 45, "l2_shape", "LFO 3 forma", 0, 3, 1, 3, "Aleatorio" },
    { 46, "l2_rate", "LFO 3 ritmo", 0, 5, 1, 1, "1/8" },
    { 48, "l2_target", "LFO 3 destino", 0, 18, 1, 0, "Sin asignar" },
    { 49, "input", "Entrada", -24, 24, 0.01f, 0, "0.0 dB" },
    { 50, "output", "Salida", -24, 12, 0.01f, 0, "0.0 dB" },
    { 51, "mix", "Mix", 0, 1, 0.001f, 1, "100 %" },
    { 52, "bypass", "Bypass", 0, 1, 1, 0, "Off" },
};

// Looks the parameter up by host index and casts it, so the tests can read its ID, range and
// default, which plain AudioProcessorParameter lacks.
juce::RangedAudioParameter& paramAt (KestoProcessor& p, int index)
{
    return *dynamic_cast<juce::RangedAudioParameter*> (p.getParameters()[index]);
}
} // namespace

TEST (Parameters, RegisterFiftyThreeParametersInHostIndexOrderWithTheirRangesDefaultsAndTexts)
{
    KestoProcessor proc;
    // ASSERT rather than EXPECT, so the loop below never indexes past the parameter array when the
    // count is wrong.
    ASSERT_EQ (proc.getParameters().size(), 53);
    for (const auto& row : rows)
    {
        auto& p = paramAt (proc, row.index);
        SCOPED_TRACE (row.id);
        EXPECT_EQ (p.getParameterID(), row.id);
        // A length of 100 is long enough that no name in the table is shortened.
        EXPECT_EQ (p.getName (100), row.name);
        const auto& range = p.getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, row.min);
        EXPECT_FLOAT_EQ (range.end, row.max);
        EXPECT_FLOAT_EQ (range.interval, row.interval);
        // The default is held normalised. Mapping it back through the range gives real units:
        // b0_gain's 0 dB in -24..12 is stored as 24/36 ≈ 0.667 and comes back as 0.
        EXPECT_FLOAT_EQ (range.convertFrom0to1 (p.getDefaultValue()), row.def);
        // The processor is fresh, so its current value is still the default, and this checks the
        // default text.
        EXPECT_EQ (p.getCurrentValueAsText(), row.defaultText);
        EXPECT_TRUE (p.isAutomatable());
    }
    // Every knob default, and the identifier scheme over all pedals.
    for (int pedal = 0; pedal < numPedals; ++pedal)
    {
        // This loop checks all pedals, not just the sampled rows: each switch and knob sits at the
        // index the helpers give and carries the ID the helpers build.
        EXPECT_EQ (paramAt (proc, paramIndex::pedalOn (pedal)).getParameterID(), pedalOnParamId (pedal));
        for (int k = 0; k < 3; ++k)
        {
            auto& p = paramAt (proc, paramIndex::knob (pedal, k));
            EXPECT_EQ (p.getParameterID(), knobParamId (pedal, k));
            // Knob defaults are one flat list at pedal*3+knob. For pedal 5, knob 0 that is entry
            // 15, which is 0.75, matching row p5_k0.
            EXPECT_FLOAT_EQ (p.convertFrom0to1 (p.getDefaultValue()), defaultKnobValues[(size_t) (pedal * 3 + k)]);
        }
    }
    // The processor hands the host, as its bypass, the same object that sits at the bypass index,
    // not a separate one.
    EXPECT_EQ (proc.getBypassParameter(), &paramAt (proc, paramIndex::bypass));
}

TEST (Parameters, TargetChoicesAddressKnobSlotsInOrder)
{
    // Entry 0 means no target; entry s+1 addresses knob slot s = pedal*3+knob. Six pedals times
    // three knobs give 18 slots plus the empty entry, 19 in all, which matches the 0..18 range of
    // the LFO target rows.
    const auto targets = lfoTargetChoices();
    ASSERT_EQ (targets.size(), 19);
    EXPECT_EQ (targets[0], "Sin asignar");
    EXPECT_EQ (targets[1], "BRASA - DRIVE");
    // Entry 9 is slot 8, which is pedal 2, knob 2.
    EXPECT_EQ (targets[9], "MAREA - ANCHO");
    EXPECT_EQ (targets[13], "REBOTE - TIEMPO"); // knob slot 12: pedal 4, knob 0
    EXPECT_EQ (targets[18], "NIEBLA - MEZCLA");
}

TEST (Parameters, ValueTextsRoundHalfToEvenAndSignDecibels)
{
    // Percent texts multiply by 100 and round ties to the even neighbour: 0.125 gives 12.5, shown
    // as 12, and 0.135 gives 13.5, shown as 14. A value of 0.0001 falls to 0 %.
    const std::pair<float, const char*> percents[] { { 0.69f, "69 %" }, { 1.0f, "100 %" }, { 0.0001f, "0 %" }, { 0.125f, "12 %" }, { 0.135f, "14 %" } };
    for (auto [v, text] : percents)
        EXPECT_EQ (percentText (v), text) << v;
    // Decibels keep one decimal and carry a plus sign only above zero; 0 shows with no sign.
    const std::pair<float, const char*> decibels[] { { 3.0f, "+3.0 dB" }, { 0.0f, "0.0 dB" }, { -6.5f, "-6.5 dB" }, { 12.0f, "+12.0 dB" }, { -24.0f, "-24.0 dB" } };
    for (auto [v, text] : decibels)
        EXPECT_EQ (decibelText (v), text) << v;
}

TEST (OrderCode, RoundTripsEveryPermutationAndMatchesTheWorkedValues)
{
    // Starting from the sorted order lets next_permutation visit all 720 orders before it returns
    // false.
    PedalOrder p { 0, 1, 2, 3, 4, 5 };
    std::vector<bool> seen (720, false);
    do
    {
        const int code = encodeOrder (p);
        ASSERT_GE (code, 0);
        ASSERT_LT (code, 720);
        // A code seen twice would mean two orders share one code, so decoding could not return
        // both.
        EXPECT_FALSE (seen[(size_t) code]);
        seen[(size_t) code] = true;
        EXPECT_EQ (decodeOrder (code), p);
    } while (std::next_permutation (p.begin(), p.end()));

    // The expected codes rank each entry by how many smaller pedals are still unused, weighted
    // 120, 24, 6, 2, 1. For {2,4,5,0,1,3}: 2*120 + 3*24 + 3*6 + 0 + 0 = 330. For the reversed
    // order: 600+96+18+4+1 = 719.
    const std::pair<PedalOrder, int> worked[] {
        { { 0, 1, 2, 3, 4, 5 }, 0 }, { { 5, 4, 3, 2, 1, 0 }, 719 }, { { 1, 0, 2, 3, 4, 5 }, 120 },
        { { 0, 3, 1, 2, 4, 5 }, 48 }, { { 2, 4, 5, 0, 1, 3 }, 330 },
    };
    for (const auto& [perm, code] : worked)
    {
        EXPECT_EQ (encodeOrder (perm), code);
        EXPECT_EQ (decodeOrder (code), perm);
    }
}

TEST (SetParameterValue, WritesSnappedRealValuesAsOneGestureAndIgnoresUnknownIds)
{
    KestoProcessor proc;
    // Counts the begin and end callbacks of host gestures, and value changes, on one parameter.
    struct GestureCounter : juce::AudioProcessorParameter::Listener
    {
        int begins = 0, ends = 0, changes = 0;
        void parameterValueChanged (int, float) override { ++changes; }
        void parameterGestureChanged (int, bool starting) override { (starting ? begins : ends)++; }
    } counter;
    auto& order = paramAt (proc, paramIndex::order);
    order.addListener (&counter);

    // setParameterValue takes the real value, here an order code. A single begin/end pair shows
    // that the write reaches the host as one gesture.
    proc.setParameterValue ("order", 330.0f);
    EXPECT_EQ (decodeOrder ((int) order.convertFrom0to1 (order.getValue())), (PedalOrder { 2, 4, 5, 0, 1, 3 }));
    EXPECT_EQ (counter.begins, 1);
    EXPECT_EQ (counter.ends, 1);

    // setPedalOrder encodes the order and writes it through the same gesture path, so the count of
    // begins rises to 2.
    proc.setPedalOrder ({ 5, 4, 3, 2, 1, 0 });
    EXPECT_EQ ((int) order.convertFrom0to1 (order.getValue()), 719);
    EXPECT_EQ (counter.begins, 2);
    // Removed before the remaining writes, which go to other parameters.
    order.removeListener (&counter);

    proc.setParameterValue ("b2_gain", 30.0f); // clamped to the range
    EXPECT_FLOAT_EQ (proc.getParameterTree().getRawParameterValue ("b2_gain")->load(), 12.0f);
    proc.setParameterValue ("l1_rate", 2.4f); // snapped to a legal choice
    EXPECT_FLOAT_EQ (proc.getParameterTree().getRawParameterValue ("l1_rate")->load(), 2.0f);

    // An unknown ID and an empty ID both have to leave every captured value as it was.
    const auto before = proc.captureState();
    proc.setParameterValue ("p9_k9", 1.0f);
    proc.setParameterValue ("", 1.0f);
    EXPECT_EQ (proc.captureState(), before);
}

TEST (CaptureState, ReadsTheRawValuesAndLeavesTheNamesToThePlugIn)
{
    KestoProcessor proc;
    // A fresh capture holds the defaults from the table; name and subtitle stay empty because the
    // processor does not fill them.
    const auto fresh = proc.captureState();
    EXPECT_EQ (fresh.order, (PedalOrder { 0, 1, 2, 3, 4, 5 }));
    EXPECT_EQ (fresh.name, "");
    EXPECT_EQ (fresh.subtitle, "");
    EXPECT_EQ (fresh.lfoShape, (std::array<int, 3> { 0, 1, 3 }));
    EXPECT_EQ (fresh.lfoRate, (std::array<int, 3> { 2, 3, 1 }));
    // knobs is flat at pedal*3+knob, so entry 15 is p5_k0 with its 0.75 default.
    EXPECT_FLOAT_EQ (fresh.knobs[15], 0.75f);

    proc.setParameterValue ("p3_on", 1.0f);
    proc.setParameterValue ("p3_k1", 0.25f);
    proc.setParameterValue ("b1_mute", 1.0f);
    proc.setParameterValue ("b2_gain", -6.5f);
    proc.setParameterValue ("l2_target", 13.0f);
    proc.setParameterValue ("l2_depth", 0.4f);
    proc.setPedalOrder ({ 2, 4, 5, 0, 1, 3 });
    const auto s = proc.captureState();
    EXPECT_TRUE (s.on[3]);
    EXPECT_FALSE (s.on[2]);
    // Entry 10 is pedal 3, knob 1, the knob set just above.
    EXPECT_FLOAT_EQ (s.knobs[10], 0.25f);
    EXPECT_TRUE (s.bandMute[1]);
    EXPECT_FLOAT_EQ (s.bandGain[2], -6.5f);
    // The target is held as the choice index, so 13 is the entry checked earlier as pedal 4, knob
    // 0.
    EXPECT_EQ (s.lfoTarget[2], 13);
    EXPECT_FLOAT_EQ (s.lfoDepth[2], 0.4f);
    EXPECT_EQ (s.order, (PedalOrder { 2, 4, 5, 0, 1, 3 }));
}
