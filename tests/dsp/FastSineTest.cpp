// fastSinCycles against std::sin over the phases the oscillators use and beyond.
#include <gtest/gtest.h>

#include <cmath>

#include "dsp/FastSine.h"

// Sweeps 5,000,001 phases in steps of 1e-6 cycles against a sine computed in double; the worst
// absolute error must stay below 2e-7.
TEST (FastSine, StaysWithinTwoTenMillionthsOfSinForPhasesFromMinusTwoToThree)
{
    double worst = 0.0;
    for (int i = -2000000; i <= 3000000; ++i)
    {
        const float cycles = (float) i * 1.0e-6f;
        const double exact = std::sin (2.0 * M_PI * (double) cycles);
        worst = std::max (worst, std::abs ((double) ks::fastSinCycles (cycles) - exact));
    }
    EXPECT_LT (worst, 2.0e-7);
}

// Zero must come out as exactly 0. The peaks are checked to float precision, and the zero
// crossings at 0.5 and 1 to within 1e-7.
TEST (FastSine, HitsTheQuarterPointsExactly)
{
    EXPECT_EQ (ks::fastSinCycles (0.0f), 0.0f);
    EXPECT_FLOAT_EQ (ks::fastSinCycles (0.25f), 1.0f);
    EXPECT_FLOAT_EQ (ks::fastSinCycles (0.75f), -1.0f);
    EXPECT_NEAR (ks::fastSinCycles (0.5f), 0.0f, 1e-7f);
    EXPECT_NEAR (ks::fastSinCycles (1.0f), 0.0f, 1e-7f);
}

TEST (FastSine, ReducesLargePhasesExactly)
{
    // Around 2^21 floats step by a quarter cycle; from 2^22 up by a half, where the sine is 0.
    EXPECT_FLOAT_EQ (ks::fastSinCycles (2097152.25f), 1.0f);
    // A negative phase of the same size must give the opposite peak.
    EXPECT_FLOAT_EQ (ks::fastSinCycles (-2097152.25f), -1.0f);
    EXPECT_FLOAT_EQ (ks::fastSinCycles (3145727.75f), -1.0f);
    // At these sizes the nearest float is a whole or half cycle, up to 1e9 where floats step by
    // 64. The result must therefore be exactly 0, not merely small.
    for (float cycles : { 4194304.0f, 4194304.5f, -6291456.5f, 1.0e9f })
        EXPECT_EQ (ks::fastSinCycles (cycles), 0.0f) << cycles;
}

TEST (FastSine, VectorLanesGiveTheScalarSamples)
{
    for (float c = -3.0f; c < 3.0f; c += 0.0137f)
    {
        // Lane 3 scales the phase by a million, so the vector path's large-phase reduction is
        // checked against the scalar one bit for bit.
        const ks::Vec4 in { c, c * 0.5f + 0.25f, -c, c * 1.0e6f };
        const ks::Vec4 out = ks::fastSinCycles (in);
        for (int lane = 0; lane < 4; ++lane)
            EXPECT_EQ (out[lane], ks::fastSinCycles (in[lane])) << in[lane];
    }
}
