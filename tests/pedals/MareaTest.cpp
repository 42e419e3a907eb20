// MAREA: sweep limits and rate measured from clicks, ANCHO's phase offset and side gain.
#include <gtest/gtest.h>

#include <cmath>

#include "PedalHarness.h"
#include "TestNames.h"
#include "TestSignals.h"
#include "pedals/Marea.h"

using namespace pedaltest;

namespace
{
constexpr double fs = 48000.0;
constexpr int clickSpacing = 1200; // 25 ms: each click's echo is found before the next click

struct Trace
{
    std::vector<double> timeSeconds, delayMs;
};

/** The chorus delay of one channel over time: clicks every 25 ms go into that channel only,
    and the echo of each is found between 10 ms and 18.5 ms after it. */
Trace sweepTrace (const Knobs& knobs, bool rightChannel, double seconds)
{
    ks::Marea marea;
    marea.prepare (fs, 64);
    settle (marea, (int) (0.5 * fs), knobs); // rate, depth and width settle
    Stereo audio ((size_t) (seconds * fs));
    auto& in = rightChannel ? audio.right : audio.left;
    for (size_t i = 0; i < in.size(); i += clickSpacing)
        in[i] = 1.0f;
    run (marea, audio, knobs);
    const auto& out = rightChannel ? audio.right : audio.left;

    Trace trace;
    for (int click = 0; click + clickSpacing <= (int) out.size(); click += clickSpacing)
    {
        const double echo = peakPosition (out, click + (int) (0.010 * fs), click + (int) (0.0185 * fs));
        trace.timeSeconds.push_back (click / fs);
        trace.delayMs.push_back ((echo - click) * 1000.0 / fs);
    }
    return trace;
}

double centre (const std::vector<double>& x)
{
    return 0.5 * (*std::min_element (x.begin(), x.end()) + *std::max_element (x.begin(), x.end()));
}
} // namespace

struct SweepCase
{
    float prof;
    bool right;
    double minMs, maxMs;
};

class MareaSweep : public ::testing::TestWithParam<SweepCase>
{
};

TEST_P (MareaSweep, DelaySweepsBetweenTheStatedLimits)
{
    const auto c = GetParam();
    const auto trace = sweepTrace ({ 0.5f, c.prof, 0.0f }, c.right, 2.5);
    // The wet low-pass adds about one sample (0.02 ms) to the measured echo.
    EXPECT_NEAR (*std::min_element (trace.delayMs.begin(), trace.delayMs.end()), c.minMs + 0.02, 0.04);
    EXPECT_NEAR (*std::max_element (trace.delayMs.begin(), trace.delayMs.end()), c.maxMs + 0.02, 0.04);
}

// The left sweep starts at 11 ms, the right one 7 % later at 11.77 ms; PROF. spans 0.3 ms to 5.8 ms.
INSTANTIATE_TEST_SUITE_P (Depths, MareaSweep,
                          ::testing::Values (SweepCase { 0.0f, false, 11.0, 11.3 },
                                             SweepCase { 1.0f, false, 11.0, 16.8 },
                                             SweepCase { 0.0f, true, 11.77, 12.07 },
                                             SweepCase { 1.0f, true, 11.77, 17.57 }),
                          [] (const auto& test) { return testname::value ("Prof", test.param.prof) + (test.param.right ? "Right" : "Left"); });

struct RateCase
{
    float veloc;
    double hz;
    double seconds; // long enough for at least two half-cycles
};

class MareaRate : public ::testing::TestWithParam<RateCase>
{
};

TEST_P (MareaRate, SweepRateFollowsVeloc)
{
    const auto c = GetParam();
    const auto trace = sweepTrace ({ c.veloc, 1.0f, 0.0f }, false, c.seconds);
    const double middle = centre (trace.delayMs);
    std::vector<double> crossings;
    for (size_t i = 1; i < trace.delayMs.size(); ++i)
    {
        const double a = trace.delayMs[i - 1] - middle, b = trace.delayMs[i] - middle;
        if ((a < 0.0) != (b < 0.0))
            crossings.push_back (trace.timeSeconds[i - 1] + (trace.timeSeconds[i] - trace.timeSeconds[i - 1]) * a / (a - b));
    }
    ASSERT_GE (crossings.size(), 3u);
    const double measured = (double) (crossings.size() - 1) / (2.0 * (crossings.back() - crossings.front()));
    EXPECT_NEAR (measured, c.hz, 0.02 * c.hz);
}

INSTANTIATE_TEST_SUITE_P (Rates, MareaRate,
                          ::testing::Values (RateCase { 0.0f, 0.06, 26.0 },
                                             RateCase { 0.5f, 0.06 * std::sqrt (80.0), 5.0 },
                                             RateCase { 1.0f, 4.8, 3.0 }),
                          [] (const auto& test) { return testname::value ("Veloc", test.param.veloc); });

struct WidthCase
{
    float ancho;
    double sweepCorrelation; // cos of the phase offset between the two sweeps
    double sideGain;
};

class MareaWidth : public ::testing::TestWithParam<WidthCase>
{
};

TEST_P (MareaWidth, AnchoOffsetsTheRightSweep)
{
    const auto c = GetParam();
    const Knobs knobs { 0.7f, 1.0f, c.ancho };
    const auto left = sweepTrace (knobs, false, 3.0);
    const auto right = sweepTrace (knobs, true, 3.0);
    const double ml = centre (left.delayMs), mr = centre (right.delayMs);
    double lr = 0.0, ll = 0.0, rr = 0.0;
    for (size_t i = 0; i < left.delayMs.size(); ++i)
    {
        const double a = left.delayMs[i] - ml, b = right.delayMs[i] - mr;
        lr += a * b;
        ll += a * a;
        rr += b * b;
    }
    EXPECT_NEAR (lr / std::sqrt (ll * rr), c.sweepCorrelation, 0.05);
}

TEST_P (MareaWidth, AnchoRaisesTheSideSignal)
{
    const auto c = GetParam();
    ks::Marea marea;
    marea.prepare (fs, 64);
    const Knobs knobs { 0.3f, 0.5f, c.ancho };
    settle (marea, (int) (0.5 * fs), knobs);
    // Left only: what goes in has equal mid and side.
    Stereo audio (testsig::noise ((int) fs, 0.5f), std::vector<float> ((size_t) fs, 0.0f));
    run (marea, audio, knobs);
    double mid = 0.0, side = 0.0;
    for (size_t i = 0; i < audio.size(); ++i)
    {
        mid += std::abs (audio.left[i] + audio.right[i]);
        side += std::abs (audio.left[i] - audio.right[i]);
    }
    EXPECT_NEAR (side / mid, c.sideGain, 0.002);
}

INSTANTIATE_TEST_SUITE_P (Widths, MareaWidth,
                          ::testing::Values (WidthCase { 0.0f, 1.0, 1.0 },
                                             WidthCase { 0.5f, 0.0, 1.4 },
                                             WidthCase { 1.0f, -1.0, 1.8 }),
                          [] (const auto& test) { return testname::value ("Ancho", test.param.ancho); });

TEST (Marea, MonoInputComesOutDifferentOnTheTwoSidesEvenWithAnchoZero)
{
    ks::Marea marea;
    marea.prepare (fs, 64);
    const auto out = render (marea, testsig::sine (440.0, fs, (int) fs, 0.5f), { 0.0f, 0.0f, 0.0f });
    std::vector<float> difference (out.size());
    for (size_t i = 0; i < out.size(); ++i)
        difference[i] = out.left[i] - out.right[i];
    // 0.77 ms between the two wet signals is a third of a cycle at 440 Hz.
    EXPECT_GT (testsig::rms (difference, (int) (0.1 * fs)), 0.2 * testsig::rms (out.left, (int) (0.1 * fs)));
}
