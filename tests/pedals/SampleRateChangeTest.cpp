// A pedal prepared again at another rate (a host switching from 44.1 to 96 kHz) must sound
// like one prepared at that rate from the start: every rate-dependent design is redone.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "PedalHarness.h"
#include "TestSignals.h"
#include "pedals/PedalFactory.h"

namespace
{
struct RateCase
{
    int pedal;
    pedaltest::Knobs knobs; // set so that a filter or decay designed for the rate is heard
    double hz;              // a sine where that design changes the level most; 0: noise
};

const RateCase rateCases[] {
    { 0, { 0.0f, 1.0f, 1.0f }, 5000.0 }, // BRASA: full tilt
    { 1, { 0.0f, 0.0f, 1.0f }, 3000.0 }, // POLVO: oldest tape
    { 3, { 1.0f, 1.0f, 1.0f }, 2500.0 }, // GRAVEDAD: an octave up into the raised shelf
    { 4, { 0.5f, 0.3f, 1.0f }, 2000.0 }, // REBOTE: darkest echoes
    { 5, { 0.5f, 0.0f, 1.0f }, 0.0 },    // NIEBLA: darkest room (noise: the modulated lines move a sine's level)
};

double settledLevel (ks::Pedal& pedal, const RateCase& c, double rate)
{
    const int n = (int) (1.5 * rate);
    pedaltest::Stereo audio = c.hz > 0.0 ? pedaltest::Stereo (testsig::sine (c.hz, rate, n, 0.1f), testsig::sine (c.hz, rate, n, 0.1f))
                                         : pedaltest::Stereo (testsig::noise (n, 0.1f, 3u), testsig::noise (n, 0.1f, 4u));
    pedaltest::run (pedal, audio, c.knobs, 120.0);
    const int from = n - (int) (0.5 * rate);
    return testsig::rms (audio.left, from) + testsig::rms (audio.right, from);
}
} // namespace

TEST (SampleRateChange, APedalPreparedAgainSoundsLikeAFreshOne)
{
    for (const auto& c : rateCases)
    {
        auto fresh = ks::createPedal (c.pedal);
        fresh->prepare (96000.0, 64);
        const double expected = settledLevel (*fresh, c, 96000.0);

        auto moved = ks::createPedal (c.pedal);
        moved->prepare (44100.0, 64);
        settledLevel (*moved, c, 44100.0);
        moved->prepare (96000.0, 64);
        const double level = settledLevel (*moved, c, 96000.0);

        EXPECT_NEAR (testsig::toDb (level / expected), 0.0, 0.25) << "pedal " << c.pedal;
    }
}

// Hosts have prepared at 0 Hz, 1 Hz and worse: GRAVEDAD's window became zero samples long and
// its sweep never left its wrap loop. Every pedal must come back from such a rate with
// finite output, and sound right once prepared at a real rate again.
TEST (SampleRateChange, AbsurdRatesNeitherHangNorCrashAndARealRateRestoresTheSound)
{
    const double absurd[] { 0.0, 1.0, 7.5, -48000.0, std::nan (""), std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity(), 1.0e12 };
    const pedaltest::Knobs corners[] { { 0.0f, 0.0f, 0.0f }, { 1.0f, 1.0f, 1.0f }, { 0.5f, 0.5f, 0.5f } };
    for (int p = 0; p < 6; ++p)
        for (const double rate : absurd)
        {
            auto pedal = ks::createPedal (p);
            pedal->prepare (rate, 64);
            for (const auto& knobs : corners)
            {
                pedaltest::Stereo audio (testsig::noise (4096, 0.5f, 7u), testsig::noise (4096, 0.5f, 8u));
                pedaltest::run (*pedal, audio, knobs, 120.0);
                for (size_t i = 0; i < audio.size(); ++i)
                    ASSERT_TRUE (std::isfinite (audio.left[i]) && std::isfinite (audio.right[i]))
                        << "pedal " << p << " at " << rate << " Hz, sample " << i;
                EXPECT_LT (testsig::peak (audio.left) + testsig::peak (audio.right), 100.0) << "pedal " << p << " at " << rate;
            }

            pedal->prepare (48000.0, 64);
            const auto x = testsig::sine (440.0, 48000.0, 24000, 0.3f);
            const auto y = pedaltest::render (*pedal, x, { 0.5f, 0.5f, 0.5f });
            EXPECT_GT (testsig::rms (y.left, 12000), 0.02) << "pedal " << p << " after " << rate << " Hz";
        }
}
