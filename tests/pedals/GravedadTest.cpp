// GRAVEDAD: output pitch for each interval (ties to even), the dry path at MEZCLA 0, the tilt.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "PedalHarness.h"
#include "TestNames.h"
#include "TestSignals.h"
#include "pedals/Gravedad.h"

using namespace pedaltest;

namespace
{
constexpr double fs = 48000.0;

/** Power of x[from..] at `frequency` under a Hann window (Goertzel). */
double windowedPower (const std::vector<float>& x, int from, double frequency)
{
    const int n = (int) x.size() - from;
    const double w = 2.0 * std::numbers::pi * frequency / fs, k = 2.0 * std::cos (w);
    double s1 = 0.0, s2 = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double hann = 0.5 - 0.5 * std::cos (2.0 * std::numbers::pi * i / (n - 1));
        const double s0 = hann * x[(size_t) (from + i)] + k * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return s1 * s1 + s2 * s2 - k * s1 * s2;
}

/** The strongest frequency of x[from..] within a quarter tone of `guess`, to about 0.01 Hz. */
double strongestFrequency (const std::vector<float>& x, int from, double guess)
{
    double best = guess, step = guess * (std::pow (2.0, 0.5 / 12.0) - 1.0) / 20.0;
    double lo = guess / std::pow (2.0, 0.5 / 12.0), hi = guess * std::pow (2.0, 0.5 / 12.0);
    while (step > 0.005)
    {
        double bestPower = -1.0;
        for (double f = lo; f <= hi; f += step)
            if (const double p = windowedPower (x, from, f); p > bestPower)
            {
                bestPower = p;
                best = f;
            }
        lo = best - step;
        hi = best + step;
        step /= 10.0;
    }
    return best;
}

/** A TONO value at which 24 * TONO - 12 is exactly `value` in float arithmetic. */
float tonoGiving (float value)
{
    float tono = (value + 12.0f) / 24.0f;
    for (int i = 0; i < 64 && 24.0f * tono - 12.0f != value; ++i)
        tono = std::nextafter (tono, 24.0f * tono - 12.0f < value ? 2.0f : -1.0f);
    return tono;
}
} // namespace

struct IntervalCase
{
    float knobSemitones; // 24 * TONO - 12 before rounding
    int semitones;
};

class GravedadInterval : public ::testing::TestWithParam<IntervalCase>
{
};

TEST_P (GravedadInterval, ShiftsASineByTheRoundedInterval)
{
    const auto c = GetParam();
    const float tono = tonoGiving (c.knobSemitones);
    ASSERT_EQ (24.0f * tono - 12.0f, c.knobSemitones);

    ks::Gravedad gravedad;
    gravedad.prepare (fs, 64);
    // A tone with a whole number of periods in the 45 ms sweep keeps both taps in phase, so
    // the shifted output is one clean tone instead of two beating ones.
    const double input = 20.0 * fs / gravedad.windowLength;
    const int lead = (int) (0.3 * fs); // the ratio glides from 0 over about 25 ms
    const auto out = render (gravedad, testsig::sine (input, fs, lead + (int) fs, 0.5f), { tono, 0.5f, 1.0f });

    const double expected = input * std::pow (2.0, c.semitones / 12.0);
    for (const auto* channel : { &out.left, &out.right })
    {
        const double measured = strongestFrequency (*channel, lead, expected);
        EXPECT_NEAR (1200.0 * std::log2 (measured / expected), 0.0, 2.0) << "measured " << measured << " Hz";
    }
}

// An octave down to an octave up; half-way values round to the even semitone.
INSTANTIATE_TEST_SUITE_P (Intervals, GravedadInterval,
                          ::testing::Values (IntervalCase { -12.0f, -12 },
                                             IntervalCase { -7.0f, -7 },
                                             IntervalCase { 0.0f, 0 },
                                             IntervalCase { 7.0f, 7 },
                                             IntervalCase { 12.0f, 12 },
                                             IntervalCase { 0.5f, 0 },
                                             IntervalCase { -0.5f, 0 },
                                             IntervalCase { 1.5f, 2 },
                                             IntervalCase { -1.5f, -2 },
                                             IntervalCase { 2.5f, 2 }),
                          [] (const auto& test) { return testname::value ("Semitones", test.param.knobSemitones); });

TEST (Gravedad, MezclaZeroPassesTheInputUnchanged)
{
    const auto in = testsig::noise ((int) fs, 0.8f);
    for (const float tono : { 0.0f, 0.8f, 1.0f })
    {
        ks::Gravedad gravedad;
        gravedad.prepare (fs, 64);
        const auto out = render (gravedad, in, { tono, 0.2f, 0.0f });
        EXPECT_EQ (out.left, in);
        EXPECT_EQ (out.right, in);
    }
}

struct TiltCase
{
    float forma;
    double tiltDb; // gain at 8 kHz minus gain at 100 Hz
};

class GravedadTilt : public ::testing::TestWithParam<TiltCase>
{
};

TEST_P (GravedadTilt, FormaTiltsTheWetTone)
{
    const auto c = GetParam();
    double gainDb[2] {};
    const double freqs[2] { 100.0, 8000.0 };
    for (int i = 0; i < 2; ++i)
    {
        ks::Gravedad gravedad;
        gravedad.prepare (fs, 64);
        const auto out = render (gravedad, testsig::sine (freqs[i], fs, (int) fs, 0.5f), { 0.5f, c.forma, 1.0f });
        gainDb[i] = testsig::toDb (testsig::amplitudeAt (out.left, freqs[i], fs, (int) (0.5 * fs)) / 0.5);
    }
    EXPECT_NEAR (gainDb[1] - gainDb[0], c.tiltDb, 1.0);
}

// Shelves of -6 dB below 400 Hz and +6 dB above 3 kHz at FORMA 1, the mirror at 0.
INSTANTIATE_TEST_SUITE_P (Formas, GravedadTilt,
                          ::testing::Values (TiltCase { 0.0f, -12.0 }, TiltCase { 0.5f, 0.0 }, TiltCase { 1.0f, 12.0 }),
                          [] (const auto& test) { return testname::value ("Forma", test.param.forma); });
