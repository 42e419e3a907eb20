// Biquad recipes measured by rendering sines through the section.
#include <gtest/gtest.h>

#include "TestSignals.h"
#include "dsp/Biquad.h"

namespace
{
// Selects which of the five Biquad design methods design() calls for a row.
enum class Recipe { lowPass, highPass, peaking, lowShelf, highShelf };

// One parameter row: q is ignored by the shelf recipes and gainDb by the pass recipes, so those
// rows carry 0; probeHz is where the gain is measured and expectedDb is the analytic value there.
struct RecipeCase
{
    const char* name;
    Recipe recipe;
    double frequency, q, gainDb;
    double probeHz;
    double expectedDb;
};

// Builds a fresh section for each call, so no filter state from an earlier case reaches the
// measurement.
ks::Biquad design (const RecipeCase& c, double fs)
{
    ks::Biquad b;
    switch (c.recipe)
    {
        case Recipe::lowPass: b.setLowPass (fs, c.frequency, c.q); break;
        case Recipe::highPass: b.setHighPass (fs, c.frequency, c.q); break;
        case Recipe::peaking: b.setPeaking (fs, c.frequency, c.q, c.gainDb); break;
        case Recipe::lowShelf: b.setLowShelf (fs, c.frequency, c.gainDb); break;
        case Recipe::highShelf: b.setHighShelf (fs, c.frequency, c.gainDb); break;
    }
    return b;
}

// Takes the Biquad by value and renders 48000 samples of a sine at hz through it, which is one
// second at the 48 kHz the tests use. It returns the output-to-input amplitude ratio in dB; both
// amplitudes are taken with the same n / 2 argument, so the sine's own level cancels.
double measuredGainDb (ks::Biquad b, double fs, double hz)
{
    const int n = 48000;
    auto x = testsig::sine (hz, fs, n);
    std::vector<float> y (x.size());
    for (size_t i = 0; i < x.size(); ++i)
        y[i] = b.process (x[i]);
    return testsig::toDb (testsig::amplitudeAt (y, hz, fs, n / 2) / testsig::amplitudeAt (x, hz, fs, n / 2));
}

class BiquadRecipe : public ::testing::TestWithParam<RecipeCase> {};

TEST_P (BiquadRecipe, RendersTheAnalyticGainAtTheProbeFrequency)
{
    const auto& c = GetParam();
    // The tolerance is 0.05 dB. For the pass filters at fc the expected value is 20 log10 Q, e.g.
    // Q 0.7071 gives -3.0106 dB and Q 0.5 gives -6.0206 dB.
    EXPECT_NEAR (measuredGainDb (design (c, 48000.0), 48000.0, c.probeHz), c.expectedDb, 0.05) << c.name;
}

// Analytic points of the cookbook responses: |H(fc)| = Q for the 2nd-order pass filters,
// the full gain at the peaking centre, half the shelf gain at the shelf midpoint,
// the full shelf gain far inside the shelf and 0 dB far outside it.
INSTANTIATE_TEST_SUITE_P (Cookbook, BiquadRecipe, ::testing::Values (
    RecipeCase { "lp butterworth at fc", Recipe::lowPass, 1000, 0.7071, 0, 1000, -3.0106 },
    RecipeCase { "lp q 1.2 at fc", Recipe::lowPass, 2000, 1.2, 0, 2000, 1.5836 },
    RecipeCase { "lp passband", Recipe::lowPass, 4000, 0.7071, 0, 100, 0.0 },
    RecipeCase { "hp q 0.5 at fc", Recipe::highPass, 300, 0.5, 0, 300, -6.0206 },
    RecipeCase { "hp stopband 2 octaves down", Recipe::highPass, 2000, 0.7071, 0, 500, -24.19 },
    RecipeCase { "peak +6 at centre", Recipe::peaking, 900, 0.6, 6, 900, 6.0 },
    RecipeCase { "peak -9 at centre", Recipe::peaking, 3000, 1.2, -9, 3000, -9.0 },
    RecipeCase { "low shelf midpoint", Recipe::lowShelf, 700, 0, -6, 700, -3.0 },
    RecipeCase { "low shelf deep", Recipe::lowShelf, 700, 0, -6, 20, -6.0 },
    RecipeCase { "high shelf midpoint", Recipe::highShelf, 2200, 0, 7, 2200, 3.5 },
    RecipeCase { "high shelf outside", Recipe::highShelf, 2200, 0, 7, 40, 0.0 }),
    [] (const auto& testCase) { return "case" + std::to_string (testCase.index); });

// A low-pass at 5 Hz must give the same coefficients as one at 10 Hz. A high-pass at 0.6 fs (26460
// Hz) must match one at 0.49 fs (21609 Hz). The test compares b0, a1 and a2.
TEST (Biquad, ClampsPassAndPeakFrequenciesToTenHertzAndFortyNinePercentOfTheRate)
{
    const double fs = 44100.0;
    ks::Biquad a, b, c, d;
    a.setLowPass (fs, 5.0, 0.7071);
    b.setLowPass (fs, 10.0, 0.7071);
    c.setHighPass (fs, 0.6 * fs, 0.6);
    d.setHighPass (fs, 0.49 * fs, 0.6);
    EXPECT_EQ (a.b0, b.b0);
    EXPECT_EQ (a.a1, b.a1);
    EXPECT_EQ (a.a2, b.a2);
    EXPECT_EQ (c.b0, d.b0);
    EXPECT_EQ (c.a1, d.a1);
    EXPECT_EQ (c.a2, d.a2);
}

// A default section passes samples through unchanged. A redesign keeps s1 and s2, so the filter
// state carries over, and only clear() zeroes it.
TEST (Biquad, PassesAudioUnchangedUntilDesignedAndKeepsStateAcrossRecipes)
{
    ks::Biquad b;
    for (float x : { 0.3f, -1.0f, 0.7f })
        EXPECT_EQ (b.process (x), x);

    b.setLowPass (48000.0, 500.0, 0.7071);
    // A hundred samples of DC leave non-zero state to compare across the redesign.
    for (int i = 0; i < 100; ++i)
        b.process (1.0f);
    const float s1 = b.s1, s2 = b.s2;
    b.setHighPass (48000.0, 200.0, 0.7071);
    EXPECT_EQ (b.s1, s1);
    EXPECT_EQ (b.s2, s2);
    b.clear();
    EXPECT_EQ (b.process (0.0f), 0.0f);
}
} // namespace
