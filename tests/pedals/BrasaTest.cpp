// BRASA measured: identity, drive and trim, the gain ramp, tone gate and reset.
#include <gtest/gtest.h>

#include "TestSignals.h"
#include "pedals/Brasa.h"

namespace
{
constexpr double fs = 48000.0;

std::vector<float> run (ks::Brasa& b, std::vector<float> x, float drive, float tone, float mix, int block = 64)
{
    std::vector<float> r = x;
    const float knobs[3] { drive, tone, mix };
    for (size_t s = 0; s < x.size(); s += (size_t) block)
    {
        const int n = (int) std::min ((size_t) block, x.size() - s);
        b.process (x.data() + s, r.data() + s, n, knobs, 100.0);
    }
    return x;
}

ks::Brasa prepared()
{
    ks::Brasa b;
    b.prepare (fs, 64);
    return b;
}
} // namespace

TEST (Brasa, WithMixHeldAtZeroReturnsTheInputItself)
{
    auto b = prepared();
    const auto x = testsig::noise (4096, 0.8f);
    EXPECT_EQ (run (b, x, 0.0f, 0.5f, 0.0f), x);
    EXPECT_EQ (b.tailSamples(), 0);
}

TEST (Brasa, FullDriveAddsThirtySixDecibelsAndTrimsFifteenPointOneTwo)
{
    // Small signals stay in the waveshaper's linear region: the two settings differ by 36 - 15.12 dB.
    const auto quiet = testsig::sine (1000.0, fs, 24000, 1.0e-4f);
    auto b0 = prepared();
    auto b1 = prepared();
    const auto y0 = run (b0, quiet, 0.0f, 0.5f, 1.0f);
    const auto y1 = run (b1, quiet, 1.0f, 0.5f, 1.0f);
    const double ratio = testsig::amplitudeAt (y1, 1000.0, fs, 12000) / testsig::amplitudeAt (y0, 1000.0, fs, 12000);
    EXPECT_NEAR (testsig::toDb (ratio), 36.0 - 15.12, 0.05);

    // A loud signal saturates to a near-square wave of height 1 before the trim, so the
    // output's RMS sits near the -15.12 dB trim.
    auto b2 = prepared();
    const auto loud = run (b2, testsig::sine (200.0, fs, 24000, 1.0f), 1.0f, 0.5f, 1.0f);
    EXPECT_NEAR (testsig::toDb (testsig::rms (loud, 12000)), -15.12, 0.3);
}

TEST (Brasa, ClipsPositiveAndNegativeHalfWavesUnequally)
{
    auto b = prepared();
    const auto y = run (b, testsig::sine (100.0, fs, 24000, 0.8f), 0.35f, 0.5f, 1.0f);
    // The even-order term puts energy at twice the input frequency; a symmetric clipper has none.
    EXPECT_GT (testsig::amplitudeAt (y, 200.0, fs, 12000), 0.01 * testsig::amplitudeAt (y, 100.0, fs, 12000));
}

TEST (Brasa, RampsTheDriveAcrossTheNextBlockWithoutAJump)
{
    auto b = prepared();
    const float soft[3] { 0.0f, 0.5f, 1.0f }, hard[3] { 1.0f, 0.5f, 1.0f };
    run (b, std::vector<float> (24000, 0.0f), 0.0f, 0.5f, 1.0f); // let MEZCLA glide to 1
    const auto x = testsig::sine (1000.0, fs, 256, 0.01f);
    std::vector<float> l (x), r (x);
    b.process (l.data(), r.data(), 64, soft, 100.0);
    b.process (l.data() + 64, r.data() + 64, 64, soft, 100.0);
    b.process (l.data() + 128, r.data() + 128, 64, hard, 100.0);
    b.process (l.data() + 192, r.data() + 192, 64, hard, 100.0);
    double before = 0.0, atStep = 0.0;
    for (int i = 65; i < 128; ++i)
        before = std::max (before, (double) std::abs (l[(size_t) i] - l[(size_t) i - 1]));
    for (int i = 128; i < 132; ++i)
        atStep = std::max (atStep, (double) std::abs (l[(size_t) i] - l[(size_t) i - 1]));
    // Jumping straight to the new gain would move the output by ~0.1 in one sample.
    EXPECT_LT (atStep, 3.0 * before);
    // Once the ramp is through, the level has risen by about 20.88 dB (less a little saturation).
    const double gain = testsig::rms (l.data() + 192, 64) / testsig::rms (l.data() + 64, 64);
    EXPECT_GT (testsig::toDb (gain), 17.0);
}

TEST (Brasa, RecomputesTheTiltOnlyWhenToneMovesMoreThanTwoThousandths)
{
    auto b = prepared();
    std::vector<float> l (64, 0.0f), r (64, 0.0f);
    const float k1[3] { 0.0f, 0.7f, 0.5f };
    b.process (l.data(), r.data(), 64, k1, 100.0);
    const float lowB0 = b.lowShelf.b0[0];
    const float k2[3] { 0.0f, 0.701f, 0.5f };
    b.process (l.data(), r.data(), 64, k2, 100.0);
    EXPECT_EQ (b.lowShelf.b0[0], lowB0);
    const float k3[3] { 0.0f, 0.704f, 0.5f };
    b.process (l.data(), r.data(), 64, k3, 100.0);
    EXPECT_NE (b.lowShelf.b0[0], lowB0);
}

TEST (Brasa, TiltsLowsDownAndHighsUpAtFullTone)
{
    auto measure = [] (double hz, float tone)
    {
        auto b = prepared();
        const auto x = testsig::sine (hz, fs, 24000, 1.0e-3f);
        return testsig::amplitudeAt (run (b, x, 0.0f, tone, 1.0f), hz, fs, 12000) / 1.0e-3;
    };
    EXPECT_NEAR (testsig::toDb (measure (60.0, 1.0f) / measure (60.0, 0.5f)), -6.0, 0.4);
    EXPECT_NEAR (testsig::toDb (measure (15000.0, 1.0f) / measure (15000.0, 0.5f)), 7.0, 0.4);
}

TEST (Brasa, ResetLeavesExactSilenceForASilentInput)
{
    auto b = prepared();
    run (b, testsig::noise (4800, 1.0f), 1.0f, 0.2f, 1.0f);
    b.reset();
    const auto y = run (b, std::vector<float> (4800, 0.0f), 1.0f, 0.2f, 1.0f);
    EXPECT_EQ (testsig::peak (y), 0.0);
}
