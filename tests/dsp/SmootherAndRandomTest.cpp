// Smoother time constant, xorshift sequence and range, knob-change gate.
#include <gtest/gtest.h>

#include <cmath>

#include "dsp/KnobGate.h"
#include "dsp/Smoother.h"
#include "dsp/XorShift32.h"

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
    EXPECT_FLOAT_EQ (s.next(), 0.001f);
}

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
    EXPECT_LE (hi, 1.0 - std::ldexp (1.0, -23));
    EXPECT_LT (lo, -0.999);
    EXPECT_GT (hi, 0.999);
    EXPECT_NEAR (sum / n, 0.0, 0.005);
}

TEST (XorShift32, ASeedOfZeroStaysZeroAndReturnsMinusOne)
{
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
    EXPECT_FALSE (ks::knobChanged (0.4985f, last));
    EXPECT_TRUE (ks::knobChanged (0.503f, last));
    EXPECT_EQ (last, 0.503f);
}
