// Smoother time constant, xorshift sequence and range, knob-change gate.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "dsp/KnobGate.h"
#include "dsp/Smoother.h"
#include "dsp/XorShift32.h"

// The sample count is fs times 25 ms, rounded, e.g. 1200 at 48 kHz. After that many samples the
// smoother must sit within 2e-4 of 1 - 1/e, about 0.6321.
TEST (Smoother, ReachesOneMinusOneOverEAfterOneTimeConstant)
{
    for (double fs : { 44100.0, 48000.0, 96000.0 })
    {
        ks::Smoother s;
        s.setTimeConstant (fs, 25.0);
        s.target = 1.0f;
        const int n = (int) std::lround (fs * 0.025);
        for (int i = 0; i < n; ++i)
            s.next();
        EXPECT_NEAR (s.current, 1.0 - std::exp (-1.0), 2e-4) << fs;
    }
}

TEST (Smoother, MovesSlowlyBeforePreparation)
{
    ks::Smoother s;
    s.target = 1.0f;
    // Without setTimeConstant the first step from 0 towards 1 is 0.001, so the default coefficient
    // covers a thousandth of the distance per sample.
    EXPECT_FLOAT_EQ (s.next(), 0.001f);
}

TEST (Smoother, SettlingLandsExactlyOnItsTargetSoonAfterTenTimeConstants)
{
    // A plain float one-pole stalls short of its target (by 3.6e-5 for a 25 ms fade to 1 at
    // 48 kHz, 6e-4 at 768 kHz) and would never get there.
    struct Case
    {
        double fs, ms;
        float from, to;
    };
    const Case cases[] { { 44100.0, 25.0, 0.0f, 1.0f }, { 48000.0, 25.0, 0.0f, 1.0f }, { 96000.0, 25.0, 0.0f, 1.0f },
                         { 768000.0, 25.0, 0.0f, 1.0f }, { 48000.0, 15.0, 1.0f, 0.0f }, { 48000.0, 20.0, 0.25f, 3.98f },
                         { 192000.0, 20.0, 3.98f, 0.5f }, { 22050.0, 15.0, 0.0f, 0.063f } };
    for (const auto& c : cases)
    {
        ks::Smoother s, plain;
        s.setTimeConstant (c.fs, c.ms);
        plain.setTimeConstant (c.fs, c.ms);
        s.current = plain.current = c.from;
        s.target = plain.target = c.to;
        // Samples per time constant, e.g. 48000 × 25 × 0.001 = 1200. The loop runs for at most 14
        // of them, or until the value lands.
        const int tau = (int) (c.fs * c.ms * 0.001);
        int landed = -1;
        float before = c.from;
        for (int i = 0; i < 14 * tau && landed < 0; ++i)
        {
            const float expected = plain.next();
            const float v = s.nextSettling();
            // Landing means hitting the target exactly. Before that, every sample must equal the
            // plain float one-pole's.
            if (v == c.to)
            {
                landed = i;
            }
            else
            {
                ASSERT_EQ (v, expected) << "until it lands it is the plain one-pole, sample " << i;
            }
            // Multiplying by the direction of travel turns both moves into positive distances, so
            // a step must never carry past the target, whichever way the fade goes.
            ASSERT_LE ((v - before) * (c.to - c.from), (c.to - before) * (c.to - c.from)) << "overshoot at " << i;
            if (landed >= 0)
            {
                // The jump onto the target must be at most 1e-3, taken relative to the target when
                // the target is above 1.
                EXPECT_LE (std::abs (c.to - before), 1e-3 * std::max (1.0f, std::abs (c.to)))
                    << "an audible last step, " << c.fs << " Hz";
            }
            before = v;
        }
        // The snap must not come before seven time constants, e.g. sample 8400 at 48 kHz with a 25
        // ms fade.
        EXPECT_GE (landed, 7 * tau) << c.fs << " Hz " << c.from << " -> " << c.to;
        EXPECT_TRUE (s.settled());
        EXPECT_EQ (s.nextSettling(), c.to) << "stays";
    }
}

TEST (Smoother, FourLanesSettleAsFourSmoothers)
{
    // Lane 1 starts on its target, and the others move from 1 to 0, 0.063 or 3.98. The loop stops
    // once all four lanes have landed, capped at one second of samples.
    ks::Smoother4 four;
    ks::Smoother one[4];
    four.setTimeConstant (44100.0, 15.0);
    const float targets[4] { 0.0f, 1.0f, 0.063f, 3.98f };
    for (int lane = 0; lane < 4; ++lane)
    {
        one[lane].setTimeConstant (44100.0, 15.0);
        one[lane].current = four.current[lane] = 1.0f;
        one[lane].target = four.target[lane] = targets[lane];
    }
    for (int i = 0; i < 44100 && ! four.settled(); ++i)
    {
        const ks::Vec4 v = four.nextSettling();
        for (int lane = 0; lane < 4; ++lane)
            ASSERT_EQ (v[lane], one[lane].nextSettling()) << "lane " << lane << " sample " << i;
    }
    EXPECT_TRUE (four.settled());
}

// With seed 1 the first step gives 1 ^ (1 << 13) = 8193, then 8193 ^ (8193 >> 17) = 8193, then
// 8193 ^ (8193 << 5) = 270369.
TEST (XorShift32, FollowsTheThirteenSeventeenFiveSequence)
{
    ks::XorShift32 r { 1u };
    r.nextBipolar();
    EXPECT_EQ (r.state, 270369u); // the first xorshift32 state from seed 1
    r.nextBipolar();
    EXPECT_EQ (r.state, 67634689u);
}

TEST (XorShift32, StaysInMinusOneToJustBelowOneWithAZeroMean)
{
    ks::XorShift32 r;
    double sum = 0.0, lo = 1.0, hi = -1.0;
    const int n = 1000000;
    for (int i = 0; i < n; ++i)
    {
        const float v = r.nextBipolar();
        sum += v;
        lo = std::min (lo, (double) v);
        hi = std::max (hi, (double) v);
    }
    EXPECT_GE (lo, -1.0);
    // The largest value allowed is 1 - 2^-23, so 1.0 itself must not come out.
    EXPECT_LE (hi, 1.0 - std::ldexp (1.0, -23));
    // Both ends must come within 0.001 of ±1, so the output spans the whole range.
    EXPECT_LT (lo, -0.999);
    EXPECT_GT (hi, 0.999);
    EXPECT_NEAR (sum / n, 0.0, 0.005);
}

TEST (XorShift32, ASeedOfZeroStaysZeroAndReturnsMinusOne)
{
    // Zero is a fixed point of every shift-and-xor step, so the state never leaves 0 and each
    // output is -1.
    ks::XorShift32 r { 0u };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (r.nextBipolar(), -1.0f);
}

TEST (KnobGate, FiresOnlyForMovesAboveTwoThousandths)
{
    float last = -1.0f;
    EXPECT_TRUE (ks::knobChanged (0.5f, last));
    EXPECT_EQ (last, 0.5f);
    EXPECT_FALSE (ks::knobChanged (0.501f, last));
    // 0.4985 is 0.0015 from the stored 0.5, so the test fails if the 0.501 call updated last. From
    // 0.501 the gap would be 0.0025 and the gate would fire.
    EXPECT_FALSE (ks::knobChanged (0.4985f, last));
    EXPECT_TRUE (ks::knobChanged (0.503f, last));
    EXPECT_EQ (last, 0.503f);
}
