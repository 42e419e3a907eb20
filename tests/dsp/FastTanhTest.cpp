// fastTanh against std::tanh over the whole range a waveshaper sees.
#include <gtest/gtest.h>

#include <cmath>

#include "dsp/FastTanh.h"

// Four million and one points in steps of 1e-5, with the reference computed in double; the worst
// absolute error must stay below 4e-7.
TEST (FastTanh, StaysWithinFourTenMillionthsOfTanhEverywhere)
{
    double worst = 0.0;
    for (int i = -2000000; i <= 2000000; ++i)
    {
        const float x = (float) i * 1.0e-5f; // -20 .. 20
        worst = std::max (worst, std::abs ((double) ks::fastTanh (x) - std::tanh ((double) x)));
    }
    EXPECT_LT (worst, 4.0e-7);
}

TEST (FastTanh, IsOddExactAtZeroAndNeverLeavesMinusOneToOne)
{
    for (float x : { 0.001f, 0.3f, 1.7f, 5.0f, 9.0f, 1.0e6f })
    {
        // Exact equality, so negating the input may flip only the sign of the output.
        EXPECT_EQ (ks::fastTanh (-x), -ks::fastTanh (x)) << x;
        EXPECT_LE (std::abs (ks::fastTanh (x)), 1.0f) << x;
    }
    EXPECT_EQ (ks::fastTanh (0.0f), 0.0f);
    // Infinity must give the same saturated value as 100.
    EXPECT_EQ (ks::fastTanh (std::numeric_limits<float>::infinity()), ks::fastTanh (100.0f));
}

TEST (FastTanh, VectorLanesGiveTheScalarSamples)
{
    const float inf = std::numeric_limits<float>::infinity();
    for (float x = -12.0f; x < 12.0f; x += 0.37f)
    {
        // Lane 3, scaled by 50, reaches ±600, deep in saturation.
        const ks::Vec4 in { x, -x, x * 0.1f, x * 50.0f };
        const ks::Vec4 out = ks::fastTanh (in);
        for (int lane = 0; lane < 4; ++lane)
            EXPECT_EQ (out[lane], ks::fastTanh (in[lane])) << in[lane];
    }
    const ks::Vec4 edges = ks::fastTanh (ks::Vec4 { inf, -inf, 7.9053111f, -0.0f });
    EXPECT_EQ (edges[0], ks::fastTanh (inf));
    EXPECT_EQ (edges[1], ks::fastTanh (-inf));
    EXPECT_EQ (edges[2], ks::fastTanh (7.9053111f));
    // -0 compares equal to 0, so this lane checks only the value, not the sign.
    EXPECT_EQ (edges[3], 0.0f);
}
