// DelayBuffer sizes and reads.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dsp/DelayBuffer.h"

TEST (DelayBuffer, RoundsTheRequestPlusFourUpToAPowerOfTwo)
{
    const std::pair<int, int> cases[] { { 4, 8 }, { 5, 16 }, { 0, 4 }, { 2400, 4096 }, { int (48000 * 4.2), 262144 } };
    for (auto [requested, length] : cases)
    {
        ks::DelayBuffer d;
        d.prepare (requested);
        EXPECT_EQ (d.length(), length) << requested;
        EXPECT_EQ (d.writeIndex, 0);
    }
}

TEST (DelayBuffer, WriteThenReadReturnsTheDelayedSamplesAndInterpolatesBetweenThem)
{
    ks::DelayBuffer d;
    d.prepare (16);
    for (int i = 1; i <= 40; ++i) // wraps the 32-sample buffer
        d.write ((float) i);
    EXPECT_EQ (d.read (0.0f), 40.0f);
    EXPECT_EQ (d.read (1.0f), 39.0f);
    EXPECT_EQ (d.read (7.0f), 33.0f);
    // On a ramp the cubic read is exact between samples too.
    EXPECT_FLOAT_EQ (d.read (1.5f), 38.5f);
    EXPECT_FLOAT_EQ (d.read (3.25f), 36.75f);
    EXPECT_EQ (d.readInteger (1), 40.0f);
    EXPECT_EQ (d.readInteger (10), 31.0f);
}

TEST (DelayBuffer, ClearSilencesTheWholeLine)
{
    ks::DelayBuffer d;
    d.prepare (8);
    for (int i = 0; i < 9; ++i)
        d.write (1.0f);
    d.clear();
    EXPECT_EQ (d.writeIndex, 0);
    for (int k = 0; k < d.length(); ++k)
        EXPECT_EQ (d.readInteger (k), 0.0f);
}

TEST (DelayBuffer, FourReadsAtOnceGiveTheSingleReadsAcrossTheWrap)
{
    ks::DelayBuffer a, b;
    a.prepare (28);
    b.prepare (60);
    for (int i = 0; i < 300; ++i) // every write position, so reads straddle the buffer's end
    {
        a.write (std::sin (0.37f * (float) i));
        b.write ((float) (i % 17) - 8.0f);
        for (float delay : { 0.0f, 1.25f, 2.5f, 7.75f, 27.9f })
        {
            const ks::Vec4 d { delay, 0.5f * delay, delay, 2.0f * delay };
            const ks::Vec4 y = ks::readCubic4 (a, a, b, b, d);
            EXPECT_EQ (y[0], a.read (d[0]));
            EXPECT_EQ (y[1], a.read (d[1]));
            EXPECT_EQ (y[2], b.read (d[2]));
            EXPECT_EQ (y[3], b.read (d[3]));
        }
    }
}

TEST (DelayBuffer, ReadsShiftedByWritesGiveTheReadsMadeBetweenThem)
{
    // Each frame is read once between the writes (the reference) and once with the writes
    // shifted: eight frames later (written ahead) and eight frames before (read ahead).
    ks::DelayBuffer line;
    line.prepare (60);
    constexpr int span = 8, frames = 304; // every write position, so reads straddle the buffer's end
    std::vector<float> between, ahead;
    const auto delayFor = [] (int i) { return 10.0f + 0.37f * (float) (i % 29); };
    const auto sample = [] (int i) { return std::sin (0.21f * (float) i) + 0.1f * (float) (i % 5); };
    for (int i = 0; i < frames; ++i)
    {
        line.write (sample (i));
        between.push_back (line.read (delayFor (i)));
    }

    line.clear();
    for (int start = 0; start < frames; start += span)
    {
        for (int k = 0; k < span; ++k)
            line.write (sample (start + k));
        for (int k = 0; k < span; ++k)
        {
            const int newer = span - 1 - k; // frame k's read, after the later frames' writes
            const float d = delayFor (start + k);
            ahead.push_back (ks::readCubic4 (line, line, line, line, ks::Vec4 { d, d, d, d },
                                             ks::Int4 { newer, newer, newer, newer })[k % 4]);
        }
    }
    EXPECT_EQ (ahead, between);

    std::vector<float> readFirst;
    line.clear();
    for (int start = 0; start < frames; start += span)
    {
        for (int k = 0; k < span; ++k)
        {
            const float d = delayFor (start + k);
            readFirst.push_back (ks::readCubic4 (line, line, line, line, ks::Vec4 { d, d, d, d },
                                                 ks::Int4 { -k - 1, -k - 1, -k - 1, -k - 1 })[0]);
        }
        for (int k = 0; k < span; ++k)
            line.write (sample (start + k));
    }
    EXPECT_EQ (readFirst, between);
}
