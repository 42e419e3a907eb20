// NIEBLA: decay time and first arrival per size and rate, dry/wet law, brightness, silence.
#include <gtest/gtest.h>

#include <cmath>

#include "PedalHarness.h"
#include "TestNames.h"
#include "TestSignals.h"
#include "dsp/Biquad.h"
#include "pedals/KnobReadout.h"
#include "pedals/Niebla.h"

using namespace pedaltest;

namespace
{
/** The impulse response of a settled reverb, from the sample of the impulse on. */
Stereo impulseResponse (double fs, const Knobs& knobs, double seconds)
{
    ks::Niebla niebla;
    niebla.prepare (fs, 64);
    settle (niebla, (int) fs, knobs); // the line lengths glide to their size
    Stereo audio ((size_t) (seconds * fs));
    audio.left[0] = audio.right[0] = 1.0f;
    run (niebla, audio, knobs);
    return audio;
}

/** RT60 of the band around 500 Hz, from the Schroeder energy decay curve fitted between
    -5 dB and -25 dB. The band keeps the damping low-pass (which shortens the treble decay
    on purpose) out of the measurement of the nominal decay time. */
double decayTime (const Stereo& ir, double fs)
{
    ks::Biquad band[2][2];
    for (auto& channel : band)
    {
        channel[0].setHighPass (fs, 350.0, 0.7071);
        channel[1].setLowPass (fs, 700.0, 0.7071);
    }
    std::vector<double> remaining (ir.size() + 1, 0.0);
    std::vector<double> energy (ir.size());
    for (size_t i = 0; i < ir.size(); ++i)
    {
        const double l = band[0][1].process (band[0][0].process (ir.left[i]));
        const double r = band[1][1].process (band[1][0].process (ir.right[i]));
        energy[i] = l * l + r * r;
    }
    for (size_t i = ir.size(); i-- > 0;)
        remaining[i] = remaining[i + 1] + energy[i];
    double st = 0.0, sd = 0.0, stt = 0.0, std = 0.0;
    int count = 0;
    for (size_t i = 0; i < ir.size(); ++i)
    {
        const double db = 10.0 * std::log10 (remaining[i] / remaining[0]);
        if (db > -5.0)
            continue;
        if (db < -25.0)
            break;
        const double t = (double) i / fs;
        st += t;
        sd += db;
        stt += t * t;
        std += t * db;
        ++count;
    }
    const double slope = (count * std - st * sd) / (count * stt - st * st);
    return -60.0 / slope;
}
} // namespace

struct SizeCase
{
    double sampleRate;
    float tamano;
    double rt60, onsetSeconds;
};

class NieblaSize : public ::testing::TestWithParam<SizeCase>
{
};

TEST_P (NieblaSize, DecayAndFirstArrivalFollowTamanoAtAnyRate)
{
    const auto c = GetParam();
    const auto ir = impulseResponse (c.sampleRate, { c.tamano, 1.0f, 1.0f }, 1.5 * c.rt60 + 1.0);
    EXPECT_NEAR (decayTime (ir, c.sampleRate), c.rt60, 0.06 * c.rt60);
    EXPECT_EQ (ks::knobReadout (5, 0, c.tamano), ks::fixedText (c.rt60, 1) + " s"); // the knob shows that decay
    // The first sound is the 18 ms pre-delay plus the shortest line at the current size.
    const int onset = std::min (firstAbove (ir.left, 1e-3f, 1), firstAbove (ir.right, 1e-3f, 1));
    EXPECT_NEAR (onset / c.sampleRate, c.onsetSeconds, 0.0002);
}

// RT = 0.35 + 7.5 * TAMANO^1.5 s; the shortest line is 1123 samples at 48 kHz times
// 0.55 + 0.9 * TAMANO, and every length scales with the rate.
INSTANTIATE_TEST_SUITE_P (Sizes, NieblaSize,
                          ::testing::Values (SizeCase { 48000.0, 0.0f, 0.35, 0.018 + 0.55 * 1123 / 48000.0 },
                                             SizeCase { 48000.0, 0.5f, 0.35 + 7.5 * std::pow (0.5, 1.5), 0.018 + 1123 / 48000.0 },
                                             SizeCase { 48000.0, 1.0f, 7.85, 0.018 + 1.45 * 1123 / 48000.0 },
                                             SizeCase { 44100.0, 0.5f, 0.35 + 7.5 * std::pow (0.5, 1.5), 0.018 + 1123 / 48000.0 },
                                             SizeCase { 96000.0, 0.0f, 0.35, 0.018 + 0.55 * 1123 / 48000.0 },
                                             SizeCase { 96000.0, 1.0f, 7.85, 0.018 + 1.45 * 1123 / 48000.0 }),
                          [] (const auto& test) { return testname::value ("Rate", test.param.sampleRate) + testname::value ("Tamano", test.param.tamano); });

struct MixCase
{
    float mezcla;
    double dryGain, wetGain; // wet relative to MEZCLA 1
};

class NieblaMix : public ::testing::TestWithParam<MixCase>
{
};

TEST_P (NieblaMix, EqualPowerBlendOfDryAndWet)
{
    const auto c = GetParam();
    const double fs = 48000.0;
    const auto ir = impulseResponse (fs, { 0.4f, 0.5f, c.mezcla }, 2.0);
    const auto full = impulseResponse (fs, { 0.4f, 0.5f, 1.0f }, 2.0);
    // Before the 18 ms pre-delay is over the output is the dry impulse alone.
    EXPECT_NEAR (ir.left[0], c.dryGain, 1e-3);
    EXPECT_NEAR (ir.right[0], c.dryGain, 1e-3);
    const int from = (int) (0.01 * fs);
    EXPECT_NEAR (testsig::rms (ir.left, from) / testsig::rms (full.left, from), c.wetGain, 1e-3);
}

INSTANTIATE_TEST_SUITE_P (Mixes, NieblaMix,
                          ::testing::Values (MixCase { 0.0f, 1.0, 0.0 },
                                             MixCase { 0.5f, std::sqrt (0.5), std::sqrt (0.5) },
                                             MixCase { 1.0f, 0.0, 1.0 }),
                          [] (const auto& test) { return testname::value ("Mezcla", test.param.mezcla); });

TEST (Niebla, MezclaZeroPassesTheInputUnchanged)
{
    const double fs = 48000.0;
    ks::Niebla niebla;
    niebla.prepare (fs, 64);
    const auto in = testsig::noise ((int) fs, 0.9f);
    const auto out = render (niebla, in, { 1.0f, 0.3f, 0.0f });
    EXPECT_EQ (out.left, in);
    EXPECT_EQ (out.right, in);
}

TEST (Niebla, BrilloBrightensTheTail)
{
    const double fs = 48000.0;
    // Brightness: energy of the sample-to-sample difference against the energy of the signal.
    const auto brightness = [fs] (float brillo) {
        const auto ir = impulseResponse (fs, { 0.7f, brillo, 1.0f }, 1.5);
        double diff = 0.0, total = 0.0;
        for (size_t i = (size_t) (0.3 * fs); i < ir.size(); ++i)
        {
            diff += std::pow (ir.left[i] - ir.left[i - 1], 2.0);
            total += std::pow (ir.left[i], 2.0);
        }
        return diff / total;
    };
    EXPECT_GT (brightness (1.0f), 4.0 * brightness (0.0f));
}

TEST (Niebla, SilentInputAfterResetGivesExactSilence)
{
    const double fs = 48000.0;
    ks::Niebla niebla;
    niebla.prepare (fs, 64);
    auto loud = render (niebla, testsig::noise ((int) fs, 1.0f), { 1.0f, 1.0f, 0.7f });
    EXPECT_GT (testsig::rms (loud.left), 0.1);
    niebla.reset();
    const auto out = render (niebla, std::vector<float> ((size_t) (2 * fs), 0.0f), { 1.0f, 1.0f, 0.7f });
    EXPECT_EQ (testsig::peak (out.left), 0.0);
    EXPECT_EQ (testsig::peak (out.right), 0.0);
}
