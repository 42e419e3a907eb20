// A pedal prepared again at another rate (a host switching from 44.1 to 96 kHz) must sound
// like one prepared at that rate from the start: every rate-dependent design is redone.
#include <gtest/gtest.h>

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
