// The shipped pedals, with their fast tanh and sine and their cached per-block values, against
// the plain float references of ReferencePedals.h: noise at every knob corner and the default
// knobs, at 44.1 and 48 kHz, in blocks of 64.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "PedalHarness.h"
#include "ReferencePedals.h"
#include "TestSignals.h"
#include "engine/Parameters.h"
#include "pedals/PedalFactory.h"

namespace
{
constexpr int numPedals = 6;
constexpr const char* pedalNames[numPedals] { "BRASA", "POLVO", "MAREA", "GRAVEDAD", "REBOTE", "NIEBLA" };
constexpr int numKnobSets = 9; // the eight corners (bit k set: knob k at 1) and the default knobs
constexpr int defaultKnobs = 8;
constexpr float amplitude = 0.5f;
// The fastest tempo gives REBOTE its shortest echoes, so the most passes through its loop.
constexpr double bpm = 240.0;

/** Half a second, and for REBOTE long enough that even "1 BAR" (1 s at 240 bpm) echoes once. */
double secondsFor (int pedal) { return pedal == 4 ? 1.5 : 0.5; }

// The largest error of the approximations under test (fastTanh 3.5e-7 and fastSinCycles 1.5e-7
// from std::tanh and the exact sine, sampled finely over their ranges), rounded: the nudged
// reference moves each of its own tanh and sine results by this much.
constexpr float approximationSize = 4e-7f;

// Each case must stay within 1e-5 of the reference, or within twice how far the reference
// itself moves when its tanh and sine are nudged by approximationSize, whichever is larger:
// some algorithms amplify float rounding far beyond 1e-5 on their own. Measured (largest over
// the 18 cases of each pedal, shipped pedal against reference / nudged reference against it):
//   BRASA     3.2e-6 / 4.1e-6  held to 1e-5 (its 18 Hz DC blocker runs in double in both)
//   POLVO     2.4e-4 / 3.0e-4  WOW 1: at ~530 samples a float delay time resolves 6e-5 samples,
//                              and one step of it moves a read of full-band noise by ~1e-4
//   MAREA     3.8e-5 / 1.2e-4  the same through the chorus sweep
//   GRAVEDAD  1.3e-5 / 1.2e-5  octave shifts fully wet: two taps through +6 dB of shelf, the formant
//                              peak and the 1.3x wet gain
//   REBOTE    1.3e-5 / 1.3e-5  REPET. 1, 24 passes: the float 110 Hz high-pass and tanh in the loop
//   NIEBLA    1.3e-5 / 3.0e-5  the float delay times of the two modulated lines, as in POLVO
// The ceilings keep that measured allowance from growing unnoticed: about twice the largest
// nudged movement above.
constexpr double baseTolerance = 1e-5;
constexpr double toleranceCeiling[numPedals] { 1e-5, 6e-4, 2.5e-4, 2.5e-5, 3e-5, 6e-5 };

std::unique_ptr<reference::ReferencePedal> makeReference (int pedal)
{
    switch (pedal)
    {
        case 0: return std::make_unique<reference::Brasa>();
        case 1: return std::make_unique<reference::Polvo>();
        case 2: return std::make_unique<reference::Marea>();
        case 3: return std::make_unique<reference::Gravedad>();
        case 4: return std::make_unique<reference::Rebote>();
        case 5: return std::make_unique<reference::Niebla>();
        default: return nullptr;
    }
}

pedaltest::Knobs knobsFor (int pedal, int knobSet)
{
    pedaltest::Knobs knobs;
    for (int k = 0; k < 3; ++k)
        knobs[(size_t) k] = knobSet == defaultKnobs ? kesto::defaultKnobValues[(size_t) (3 * pedal + k)]
                                                    : (float) ((knobSet >> k) & 1);
    return knobs;
}

/** Noise (a different sequence on each channel) through `pedal`, freshly prepared, as `index`. */
pedaltest::Stereo render (ks::Pedal& pedal, int index, double rate, const pedaltest::Knobs& knobs)
{
    const int n = (int) (secondsFor (index) * rate);
    pedaltest::Stereo audio (testsig::noise (n, amplitude, 12345u), testsig::noise (n, amplitude, 67890u));
    pedal.prepare (rate, 64);
    pedaltest::run (pedal, audio, knobs, bpm, 64);
    return audio;
}

struct Deviation
{
    double value = 0.0;
    size_t sample = 0;
    int channel = 0;
};

Deviation deviation (const pedaltest::Stereo& a, const pedaltest::Stereo& b)
{
    Deviation worst;
    for (int ch = 0; ch < 2; ++ch)
    {
        const auto& x = ch == 0 ? a.left : a.right;
        const auto& y = ch == 0 ? b.left : b.right;
        for (size_t i = 0; i < x.size(); ++i)
        {
            const double d = std::abs ((double) x[i] - (double) y[i]);
            if (! (d <= worst.value)) // a NaN counts as the worst
                worst = { d, i, ch };
        }
    }
    return worst;
}

pedaltest::Stereo renderReference (int pedal, double rate, const pedaltest::Knobs& knobs, float nudge)
{
    auto ref = makeReference (pedal);
    ref->math.nudge = nudge;
    return render (*ref, pedal, rate, knobs);
}

struct Case
{
    int pedal, knobSet;
    double rate;
};

std::string caseName (const Case& c)
{
    std::string name = pedalNames[c.pedal];
    if (c.knobSet == defaultKnobs)
        name += "_defaults";
    else
    {
        name += '_';
        for (int k = 0; k < 3; ++k)
            name += (c.knobSet >> k) & 1 ? '1' : '0';
    }
    return name + (c.rate == 44100.0 ? "_44k1" : "_48k");
}

void PrintTo (const Case& c, std::ostream* os) { *os << caseName (c); }

class ShippedPedal : public ::testing::TestWithParam<Case>
{
};

TEST_P (ShippedPedal, StaysWithinToleranceOfItsReference)
{
    const Case c = GetParam();
    const auto knobs = knobsFor (c.pedal, c.knobSet);
    auto shipped = ks::createPedal (c.pedal);
    ASSERT_NE (shipped, nullptr);
    const auto fast = render (*shipped, c.pedal, c.rate, knobs);
    const auto plain = renderReference (c.pedal, c.rate, knobs, 0.0f);
    const auto nudged = renderReference (c.pedal, c.rate, knobs, approximationSize);

    // The comparison means something only if the pedal produced sound.
    ASSERT_GT (testsig::rms (plain.left) + testsig::rms (plain.right), 0.01);

    const auto worst = deviation (fast, plain);
    const double moved = deviation (nudged, plain).value;
    const double tolerance = std::max (baseTolerance, 2.0 * moved);
    if (std::getenv ("KESTO_REFERENCE_REPORT") != nullptr)
        std::printf ("%-22s shipped %.3g (channel %d, sample %zu), nudged reference %.3g\n", caseName (c).c_str(),
                     worst.value, worst.channel, worst.sample, moved);

    EXPECT_LE (tolerance, toleranceCeiling[c.pedal]) << "the reference amplifies an approximation-sized error by "
                                                    << moved / approximationSize << " times";
    EXPECT_LE (worst.value, tolerance)
        << "channel " << worst.channel << ", sample " << worst.sample << ": shipped "
        << (worst.channel == 0 ? fast.left : fast.right)[worst.sample] << ", reference "
        << (worst.channel == 0 ? plain.left : plain.right)[worst.sample];
}

std::vector<Case> allCases()
{
    std::vector<Case> cases;
    for (int pedal = 0; pedal < numPedals; ++pedal)
        for (int knobSet = 0; knobSet < numKnobSets; ++knobSet)
            for (double rate : { 44100.0, 48000.0 })
                cases.push_back ({ pedal, knobSet, rate });
    return cases;
}

INSTANTIATE_TEST_SUITE_P (Reference, ShippedPedal, ::testing::ValuesIn (allCases()),
                          [] (const ::testing::TestParamInfo<Case>& param) { return caseName (param.param); });
} // namespace
