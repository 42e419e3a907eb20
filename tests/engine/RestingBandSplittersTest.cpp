// The resting band splitters: a woken dry splitter has the state it would have had, and the wet
// splitter rests only after 50 ms without a pedal and takes the dry one's state when one runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "TestSignals.h"
#include "engine/RestingBandSplitters.h"

namespace
{
using Vec = ks::Vec4;
constexpr double rate = 48000.0;
constexpr int block = 64;

/** Largest difference between two splitters' bands over the same input. */
float largestDifference (StereoBandSplitter& a, StereoBandSplitter& b, const float* left, const float* right, int n)
{
    float worst = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        Vec aEven, aOdd, bEven, bOdd;
        a.split (Vec { left[i], right[i], left[i], right[i] }, aEven, aOdd);
        b.split (Vec { left[i], right[i], left[i], right[i] }, bEven, bOdd);
        for (int lane = 0; lane < 4; ++lane)
            worst = std::max ({ worst, std::abs (aEven[lane] - bEven[lane]), std::abs (aOdd[lane] - bOdd[lane]) });
    }
    return worst;
}
} // namespace

TEST (RestingBandSplitters, TheDrySplitterWakesWithTheStateItWouldHaveHad)
{
    // A rest shorter than the kept input replays everything since the clear: the same samples.
    // After a longer one the kept 50 ms leave the state's memory of older input far below the
    // splitter's own float rounding, which then runs apart by about 1e-5 at this level.
    const struct { int restSamples; float tolerance; } cases[] = { { 640, 0.0f }, { 12800, 1.0e-4f } };
    for (const auto [restSamples, tolerance] : cases)
    {
        const auto left = testsig::noise (20000, 0.5f, 1u), right = testsig::noise (20000, 0.5f, 2u);
        RestingBandSplitters splitters;
        splitters.prepare (rate);
        StereoBandSplitter never; // the one that never rests
        never.prepare (rate);

        int at = 0;
        for (; at < 1280; at += block)
        {
            splitters.beginMixed (block, true, true);
            never.advance (left.data() + at, right.data() + at, block);
            splitters.dry.advance (left.data() + at, right.data() + at, block);
            splitters.keepDryHistory (left.data() + at, right.data() + at, block);
        }
        for (const int end = at + restSamples; at < end; at += block)
        {
            splitters.beginWetOnly (block, true);
            EXPECT_TRUE (splitters.dryIsResting());
            never.advance (left.data() + at, right.data() + at, block);
            splitters.keepDryHistory (left.data() + at, right.data() + at, block);
        }

        splitters.beginMixed (block, true, true);
        EXPECT_FALSE (splitters.dryIsResting());
        EXPECT_LE (largestDifference (splitters.dry, never, left.data() + at, right.data() + at, 4 * block), tolerance)
            << "after a rest of " << restSamples << " samples";
    }
}

TEST (RestingBandSplitters, TheWetSplitterRestsAfterFiftyMillisecondsWithoutAPedalAndTakesOverWhenOneRuns)
{
    const auto left = testsig::noise (12000, 0.5f, 3u), right = testsig::noise (12000, 0.5f, 4u);
    RestingBandSplitters splitters;
    splitters.prepare (rate);
    ASSERT_EQ (splitters.forgetLength(), 2400);

    // Without pedals the wet signal is the dry one; the caller runs the wet splitter until it rests.
    int at = 0, firstResting = -1;
    for (; at < 6400; at += block)
    {
        splitters.beginMixed (block, true, false);
        if (splitters.wetIsDry() && firstResting < 0)
            firstResting = at;
        splitters.dry.advance (left.data() + at, right.data() + at, block);
        if (! splitters.wetIsDry())
            splitters.wet.advance (left.data() + at, right.data() + at, block);
        splitters.keepDryHistory (left.data() + at, right.data() + at, block);
    }
    EXPECT_EQ (firstResting, 2432); // the first block that starts after 2400 samples of sameness

    // A pedal runs: the wet splitter carries on from the dry one's state, exactly.
    splitters.beginMixed (block, true, true);
    EXPECT_FALSE (splitters.wetIsDry());
    EXPECT_EQ (largestDifference (splitters.wet, splitters.dry, left.data() + at, right.data() + at, block), 0.0f);
    at += block;

    // And the count starts again.
    splitters.beginMixed (block, true, false);
    EXPECT_FALSE (splitters.wetIsDry());
    for (int count = block; count < 2400; count += block)
    {
        splitters.beginMixed (block, true, false);
        EXPECT_FALSE (splitters.wetIsDry()) << count;
    }
}
