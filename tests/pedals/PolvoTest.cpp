// POLVO: the 12 ms tape delay, wobble depth, age band and width, hiss, crackle, noise seed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "PedalHarness.h"
#include "TestNames.h"
#include "TestSignals.h"
#include "pedals/Polvo.h"

using namespace pedaltest;

namespace
{
/** Largest deviation, in cents, of the period-by-period pitch of x[from..] from `nominal`. */
double peakPitchDeviationCents (const std::vector<float>& x, double sampleRate, double nominal, int from)
{
    double previous = -1.0, worst = 0.0;
    for (size_t i = (size_t) from + 1; i < x.size(); ++i)
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            const double t = (double) (i - 1) + x[i - 1] / (double) (x[i - 1] - x[i]);
            if (previous >= 0.0)
                worst = std::max (worst, std::abs (1200.0 * std::log2 (sampleRate / (t - previous) / nominal)));
            previous = t;
        }
    return worst;
}

/** Gain of the pedal for a quiet sine (so the saturation stays linear), from both channels. */
double sineGain (double frequency, double sampleRate, float age)
{
    ks::Polvo polvo;
    polvo.prepare (sampleRate, 64);
    const Knobs knobs { 0.0f, 0.0f, age };
    settle (polvo, (int) sampleRate / 2, knobs);
    // Whole periods of at least half a second, after the filters have settled.
    const int period = (int) std::lround (sampleRate / frequency);
    const int measured = std::max (1, (int) (0.5 * sampleRate) / period) * period;
    const int lead = (int) (0.3 * sampleRate);
    const auto in = testsig::sine (frequency, sampleRate, lead + measured, 0.01f);
    const auto out = render (polvo, in, knobs);
    return testsig::amplitudeAt (out.left, frequency, sampleRate, lead) / 0.01;
}

/** The lowest and highest frequency where the gain is within 3 dB of its maximum. */
std::pair<double, double> bandEdges (double sampleRate, float age)
{
    std::vector<double> freqs, gains;
    for (double f = 10.0; f < 0.47 * sampleRate; f *= std::pow (2.0, 1.0 / 12.0))
    {
        freqs.push_back (f);
        gains.push_back (testsig::toDb (sineGain (f, sampleRate, age)));
    }
    const double top = *std::max_element (gains.begin(), gains.end());
    const auto crossing = [&] (size_t inside, size_t outside) {
        // Interpolate on a log-frequency axis between the last point inside and the first outside.
        const double t = (top - 3.0 - gains[inside]) / (gains[outside] - gains[inside]);
        return freqs[inside] * std::pow (freqs[outside] / freqs[inside], t);
    };
    size_t lo = 0;
    while (gains[lo] < top - 3.0)
        ++lo;
    size_t hi = gains.size() - 1;
    while (gains[hi] < top - 3.0)
        --hi;
    return { lo > 0 ? crossing (lo, lo - 1) : freqs.front(), hi + 1 < gains.size() ? crossing (hi, hi + 1) : freqs.back() };
}
} // namespace

class PolvoCentreDelay : public ::testing::TestWithParam<double>
{
};

TEST_P (PolvoCentreDelay, AtWowZeroDelaysBothChannelsByExactlyTwelveMilliseconds)
{
    const double fs = GetParam();
    ks::Polvo polvo;
    polvo.prepare (fs, 64);
    Stereo audio ((size_t) (0.05 * fs));
    audio.left[0] = 1.0f;
    audio.right[0] = -0.5f;
    run (polvo, audio, { 0.0f, 0.0f, 0.0f });

    // Write-then-read of a whole-sample delay: the first sound is exactly 12 ms late.
    const int expected = (int) std::lround (0.012 * fs);
    EXPECT_EQ (firstAbove (audio.left, 0.0f), expected);
    EXPECT_EQ (firstAbove (audio.right, 0.0f), expected);
}

INSTANTIATE_TEST_SUITE_P (Rates, PolvoCentreDelay, ::testing::Values (48000.0, 96000.0),
                          [] (const auto& test) { return testname::value ("Rate", test.param); });

struct WobbleCase
{
    float wow;
    double minCents, maxCents;
};

class PolvoWobble : public ::testing::TestWithParam<WobbleCase>
{
};

TEST_P (PolvoWobble, PitchDeviationOfASineGrowsWithWow)
{
    const auto c = GetParam();
    const double fs = 48000.0;
    ks::Polvo polvo;
    polvo.prepare (fs, 64);
    const auto in = testsig::sine (1000.0, fs, (int) (6.0 * fs), 0.5f);
    const auto out = render (polvo, in, { c.wow, 0.0f, 0.0f });
    // Skip the first second: the WOW smoother and the filters settle there.
    const double left = peakPitchDeviationCents (out.left, fs, 1000.0, (int) fs);
    const double right = peakPitchDeviationCents (out.right, fs, 1000.0, (int) fs);
    EXPECT_GE (left, c.minCents);
    EXPECT_LE (left, c.maxCents);
    EXPECT_GE (right, c.minCents);
    EXPECT_LE (right, c.maxCents);
}

// Wow (2.8 ms at 0.55 Hz), flutter (0.35 ms at 6.3 Hz) and drift (1.2 ms) together move the
// pitch by up to about 3 % at WOW 1; the depth scales with the knob.
INSTANTIATE_TEST_SUITE_P (Depths, PolvoWobble,
                          ::testing::Values (WobbleCase { 0.0f, 0.0, 0.5 },
                                             WobbleCase { 0.25f, 5.0, 15.0 },
                                             WobbleCase { 0.5f, 10.0, 30.0 },
                                             WobbleCase { 1.0f, 30.0, 60.0 }),
                          [] (const auto& test) { return testname::value ("Wow", test.param.wow); });

TEST (PolvoWobble, DepthIsProportionalToWow)
{
    const double fs = 48000.0;
    const auto in = testsig::sine (1000.0, fs, (int) (6.0 * fs), 0.5f);
    double depth[2] {};
    const float wows[2] { 0.5f, 1.0f };
    for (int i = 0; i < 2; ++i)
    {
        ks::Polvo polvo;
        polvo.prepare (fs, 64);
        depth[i] = peakPitchDeviationCents (render (polvo, in, { wows[i], 0.0f, 0.0f }).left, fs, 1000.0, (int) fs);
    }
    EXPECT_NEAR (depth[0] / depth[1], 0.5, 0.05);
}

struct AgeCase
{
    float age;
    double lowEdgeMin, lowEdgeMax, highEdgeMin, highEdgeMax;
    double width;
};

class PolvoAge : public ::testing::TestWithParam<AgeCase>
{
};

TEST_P (PolvoAge, MovesTheThreeDecibelBand)
{
    const auto c = GetParam();
    const auto [low, high] = bandEdges (48000.0, c.age);
    EXPECT_GE (low, c.lowEdgeMin);
    EXPECT_LE (low, c.lowEdgeMax);
    EXPECT_GE (high, c.highEdgeMin);
    EXPECT_LE (high, c.highEdgeMax);
}

TEST_P (PolvoAge, NarrowsTheStereoImage)
{
    const auto c = GetParam();
    const double fs = 48000.0;
    ks::Polvo polvo;
    polvo.prepare (fs, 64);
    const Knobs knobs { 0.0f, 0.0f, c.age };
    settle (polvo, (int) fs / 2, knobs);
    // A quiet 1 kHz tone on the left only: equal mid and side going in.
    Stereo audio (testsig::sine (1000.0, fs, (int) fs, 0.01f), std::vector<float> ((size_t) fs, 0.0f));
    run (polvo, audio, knobs);
    std::vector<float> mid (audio.size()), side (audio.size());
    for (size_t i = 0; i < audio.size(); ++i)
    {
        mid[i] = 0.5f * (audio.left[i] + audio.right[i]);
        side[i] = 0.5f * (audio.left[i] - audio.right[i]);
    }
    const int from = (int) (0.2 * fs);
    EXPECT_NEAR (testsig::rms (side, from) / testsig::rms (mid, from), c.width, 0.01);
}

// The filter corners are 20 Hz..18 kHz at EDAD 0 and 180 Hz..2.6 kHz at 1; with Q 0.6 and
// the second low-pass at 1.15 times the first, the -3 dB points sit a little inside them.
INSTANTIATE_TEST_SUITE_P (Ages, PolvoAge,
                          ::testing::Values (AgeCase { 0.0f, 18.0, 32.0, 13000.0, 18000.0, 1.0 },
                                             AgeCase { 0.5f, 55.0, 95.0, 3500.0, 6850.0, 0.725 },
                                             AgeCase { 1.0f, 165.0, 240.0, 1400.0, 2600.0, 0.45 }),
                          [] (const auto& test) { return testname::value ("Edad", test.param.age); });

struct HissCase
{
    float ruido;
    double minDb, maxDb; // hiss RMS for a silent input; -inf means exact silence
};

class PolvoHiss : public ::testing::TestWithParam<HissCase>
{
};

TEST_P (PolvoHiss, LevelFollowsRuidoAndIsAbsentAtOrBelowOnePercent)
{
    const auto c = GetParam();
    const double fs = 48000.0;
    ks::Polvo polvo;
    polvo.prepare (fs, 64);
    const Knobs knobs { 0.3f, c.ruido, 0.5f };
    settle (polvo, (int) fs, knobs);
    const auto out = render (polvo, std::vector<float> ((size_t) (4 * fs), 0.0f), knobs);
    if (std::isinf (c.minDb))
    {
        EXPECT_EQ (testsig::peak (out.left), 0.0);
        EXPECT_EQ (testsig::peak (out.right), 0.0);
        return;
    }
    const double level = testsig::toDb (testsig::rms (out.left));
    EXPECT_GE (level, c.minDb);
    EXPECT_LE (level, c.maxDb);
    // The hiss is mono: it stays in the middle whatever the width.
    EXPECT_EQ (out.left, out.right);
}

// The hiss source (high-passed white plus low-passed noise) sits near -9.4 dBFS RMS: RUIDO 1
// turns it down by 32 dB, 0.5 by 45 dB and 0.015 (above the hiss gate, below the crackle
// gate) by 57.6 dB. The crackle adds about half a decibel at 1 and 1.5 dB at 0.5.
INSTANTIATE_TEST_SUITE_P (Levels, PolvoHiss,
                          ::testing::Values (HissCase { 0.0f, -INFINITY, -INFINITY },
                                             HissCase { 0.01f, -INFINITY, -INFINITY },
                                             HissCase { 0.015f, -68.0, -66.0 },
                                             HissCase { 0.5f, -54.5, -52.0 },
                                             HissCase { 1.0f, -42.0, -40.0 }),
                          [] (const auto& test) { return testname::value ("Ruido", test.param.ruido); });

TEST (PolvoCrackle, PopsAreRareAndShort)
{
    const double fs = 48000.0;
    ks::Polvo polvo;
    polvo.prepare (fs, 64);
    const Knobs knobs { 0.0f, 0.5f, 0.0f };
    settle (polvo, (int) fs, knobs);
    const double seconds = 20.0;
    const auto out = render (polvo, std::vector<float> ((size_t) (seconds * fs), 0.0f), knobs);

    // At RUIDO 0.5 the hiss peaks near 0.004 while a pop starts between 0.018 and 0.06.
    const float threshold = 0.012f;
    int pops = 0, longest = 0;
    for (size_t i = 0; i < out.size();)
    {
        if (std::abs (out.left[i]) <= threshold)
        {
            ++i;
            continue;
        }
        ++pops;
        const size_t start = i;
        size_t lastLoud = i;
        for (; i < out.size() && i < lastLoud + 48; ++i)
            if (std::abs (out.left[i]) > threshold)
                lastLoud = i;
        longest = std::max (longest, (int) (lastLoud - start + 1));
    }
    // A pop starts with probability 0.0009 * 0.5 / 2 per sample: about 11 a second.
    EXPECT_GE (pops / seconds, 7.0);
    EXPECT_LE (pops / seconds, 15.0);
    // Decaying by 0.82 a sample, a pop falls under the threshold within half a millisecond.
    EXPECT_LE (longest, 24);
}

TEST (PolvoNoise, EveryConstructionGivesTheSameSequenceAndResetDoesNotReseed)
{
    const double fs = 48000.0;
    const Knobs knobs { 0.6f, 1.0f, 0.4f };
    const auto in = testsig::noise ((int) fs, 0.3f);
    ks::Polvo first, second;
    first.prepare (fs, 64);
    second.prepare (fs, 64);
    const auto a = render (first, in, knobs);
    const auto b = render (second, in, knobs);
    EXPECT_EQ (a.left, b.left);
    EXPECT_EQ (a.right, b.right);

    // Reset clears the audio history but keeps the random source: once the cleared filters
    // have forgotten their past, the reset pedal hisses sample for sample like the other one.
    first.reset();
    const auto silence = std::vector<float> ((size_t) fs, 0.0f);
    const auto afterReset = render (first, silence, knobs);
    const auto carriedOn = render (second, silence, knobs);
    const auto from = afterReset.left.begin() + (long) (fs / 2);
    EXPECT_TRUE (std::equal (from, afterReset.left.end(), carriedOn.left.begin() + (long) (fs / 2)));
    EXPECT_GT (testsig::rms (afterReset.left, (int) fs / 2), 0.001);
}
