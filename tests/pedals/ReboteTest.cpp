// REBOTE: echo times per division and tempo, ping-pong order, single echo, bounded loop, OSCURO.
#include <gtest/gtest.h>

#include <cmath>

#include "PedalHarness.h"
#include "TestNames.h"
#include "TestSignals.h"
#include "pedals/KnobReadout.h"
#include "pedals/Rebote.h"

using namespace pedaltest;

namespace
{
// Long enough for the 160 ms echo-time glide to settle from 0.3 s onto any target.
constexpr double settleSeconds = 4.5;
} // namespace

struct EchoCase
{
    const char* name;
    double sampleRate, bpm;
    float tiempo;
    double seconds;
    const char* readout; // what the knob shows for that echo
};

class ReboteEcho : public ::testing::TestWithParam<EchoCase>
{
};

TEST_P (ReboteEcho, FirstEchoOnTheLeftThenTheRightOneEchoLater)
{
    const auto c = GetParam();
    const double fs = c.sampleRate;
    ks::Rebote rebote;
    rebote.prepare (fs, 64);
    const Knobs knobs { c.tiempo, 0.5f, 0.0f };
    settle (rebote, (int) (settleSeconds * fs), knobs, c.bpm);

    // Each pass through a line is read before it is written: one echo is the time plus a sample.
    const int echo = (int) std::lround (c.seconds * fs) + 1;
    Stereo audio ((size_t) (3 * echo + fs / 10));
    audio.left[0] = 1.0f;
    run (rebote, audio, knobs, c.bpm);

    EXPECT_EQ (firstAbove (audio.left, 1e-4f, 1), echo);
    EXPECT_EQ (firstAbove (audio.right, 0.0f), 2 * echo);
    // Once the first echo has rung out the left stays quiet until the third one.
    EXPECT_EQ (firstAbove (audio.left, 1e-4f, echo + echo / 2), 3 * echo);
    EXPECT_EQ (ks::knobReadout (4, 0, c.tiempo), juce::String (c.readout));
}

INSTANTIATE_TEST_SUITE_P (
    Divisions, ReboteEcho,
    ::testing::Values (EchoCase { "quarterAt100", 48000.0, 100.0, 0.5f, 0.6, "1/4" },
                       EchoCase { "quarterAt100Rate44k", 44100.0, 100.0, 0.5f, 0.6, "1/4" },
                       EchoCase { "quarterAt100Rate96k", 96000.0, 100.0, 0.5f, 0.6, "1/4" },
                       EchoCase { "eighthTripletAt100", 48000.0, 100.0, 0.125f, 0.2, "1/8T" },
                       EchoCase { "dottedEighthAt100", 48000.0, 100.0, 0.375f, 0.45, "1/8D" },
                       EchoCase { "barAtTiempoOne", 48000.0, 100.0, 1.0f, 2.4, "1 BAR" },
                       EchoCase { "barAt40ClampedToFourSeconds", 48000.0, 40.0, 1.0f, 4.0, "1 BAR" },
                       EchoCase { "tempo20TakenAs40", 48000.0, 20.0, 0.0f, 0.375, "1/16" },
                       EchoCase { "tempo300TakenAs240", 48000.0, 300.0, 0.0f, 0.0625, "1/16" }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (Rebote, RepetZeroGivesExactlyOneEcho)
{
    const double fs = 48000.0;
    ks::Rebote rebote;
    rebote.prepare (fs, 64);
    const Knobs knobs { 0.5f, 0.0f, 0.3f };
    settle (rebote, (int) (settleSeconds * fs), knobs);
    const int echo = (int) (0.6 * fs) + 1;
    Stereo audio ((size_t) (5 * echo));
    audio.left[0] = 1.0f;
    audio.right[0] = 1.0f;
    run (rebote, audio, knobs);

    const double first = testsig::peak (audio.left, echo);
    EXPECT_GT (first, 0.1);
    // Nothing after the first echo has died away, and the right line never sounds.
    EXPECT_LT (testsig::peak (audio.left, echo + (int) (0.1 * fs)), 1e-6 * first);
    EXPECT_EQ (testsig::peak (audio.right, 1), 0.0);
}

TEST (Rebote, FullRepeatsStayBoundedAndDieAway)
{
    const double fs = 48000.0;
    for (const float dark : { 0.0f, 1.0f })
    {
        ks::Rebote rebote;
        rebote.prepare (fs, 64);
        // The shortest echo the tempo allows gives the loop the most passes.
        const Knobs knobs { 0.0f, 1.0f, dark };
        auto input = testsig::noise ((int) (2 * fs), 1.0f);
        input.resize ((size_t) (12 * fs), 0.0f);
        const auto out = render (rebote, input, knobs, 240.0);

        // tanh keeps every stored value inside (-1, 1), so an echo never exceeds 0.55.
        const int silenceFrom = (int) (2 * fs);
        EXPECT_LE (testsig::peak (out.left), 1.55);
        EXPECT_LT (testsig::peak (out.left, silenceFrom), 0.55);
        EXPECT_LT (testsig::peak (out.right, silenceFrom), 0.55);
        const double early = testsig::rms (out.left.data() + silenceFrom, (int) fs);
        const double late = testsig::rms (out.left.data() + (int) (11 * fs), (int) fs);
        EXPECT_LT (late, 1e-3 * early) << "OSCURO " << dark;
    }
}

struct DarkCase
{
    float oscuro;
    double frequency, echoDb;
};

class ReboteDark : public ::testing::TestWithParam<DarkCase>
{
};

TEST_P (ReboteDark, OscuroFiltersEachRepeat)
{
    const auto c = GetParam();
    const double fs = 48000.0;
    ks::Rebote rebote;
    rebote.prepare (fs, 64);
    const Knobs knobs { 0.0f, 0.0f, c.oscuro }; // one 62.5 ms echo at 240 bpm
    settle (rebote, (int) (settleSeconds * fs), knobs, 240.0);
    const float amplitude = 0.05f; // quiet enough for tanh to stay linear
    const auto out = render (rebote, testsig::sine (c.frequency, fs, (int) fs, amplitude), knobs, 240.0);
    // With REPET. 0 the right channel is the dry signal alone, so left - right is the echo.
    std::vector<float> echo (out.size());
    for (size_t i = 0; i < echo.size(); ++i)
        echo[i] = out.left[i] - out.right[i];
    const double gain = testsig::amplitudeAt (echo, c.frequency, fs, (int) (0.5 * fs)) / (0.55 * amplitude);
    EXPECT_NEAR (testsig::toDb (gain), c.echoDb, 1.0);
}

// Low-pass 15 kHz..1.3 kHz and high-pass 110..330 Hz, both Q 0.6.
INSTANTIATE_TEST_SUITE_P (Oscuro, ReboteDark,
                          ::testing::Values (DarkCase { 0.0f, 100.0, -5.3 },
                                             DarkCase { 0.0f, 1000.0, 0.0 },
                                             DarkCase { 0.0f, 5000.0, -0.2 },
                                             DarkCase { 1.0f, 100.0, -21.1 },
                                             DarkCase { 1.0f, 1000.0, -3.0 },
                                             DarkCase { 1.0f, 5000.0, -24.2 }),
                          [] (const auto& test) { return testname::value ("Oscuro", test.param.oscuro) + testname::value ("At", test.param.frequency) + "Hz"; });

TEST (Rebote, OscuroMovesOfTwoThousandthsOrLessKeepTheFilters)
{
    const double fs = 48000.0;
    const auto input = testsig::noise ((int) fs, 0.5f);
    const auto renderWithStep = [&] (float secondHalf) {
        ks::Rebote rebote;
        rebote.prepare (fs, 64);
        Stereo audio (input, input);
        Stereo firstHalf (std::vector<float> (audio.left.begin(), audio.left.begin() + (long) fs / 2),
                          std::vector<float> (audio.right.begin(), audio.right.begin() + (long) fs / 2));
        Stereo secondPart (std::vector<float> (audio.left.begin() + (long) fs / 2, audio.left.end()),
                           std::vector<float> (audio.right.begin() + (long) fs / 2, audio.right.end()));
        run (rebote, firstHalf, { 0.1f, 0.5f, 0.5f });
        run (rebote, secondPart, { 0.1f, 0.5f, secondHalf });
        return secondPart.left;
    };
    const auto steady = renderWithStep (0.5f);
    EXPECT_EQ (renderWithStep (0.502f), steady);
    EXPECT_NE (renderWithStep (0.5025f), steady);
}
