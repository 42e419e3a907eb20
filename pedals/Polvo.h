// POLVO: worn tape — wobbling short delay, hiss and crackle, age band-limiting and narrowing.
#pragma once

#include <cstdint>

#include "dsp/BiquadLanes.h"
#include "dsp/StaggeredBiquads.h"
#include "dsp/DelayBuffer.h"
#include "dsp/Smoother.h"
#include "dsp/XorShift32.h"
#include "pedals/Pedal.h"

namespace ks
{
/** Knobs: WOW (pitch wobble depth), RUIDO (hiss and crackle), EDAD (age: band, drive, width).
    Always delays by about 12 ms; fully wet. The noise sequence is fixed by the seed and
    is not reseeded by reset(). */
class Polvo final : public Pedal
{
public:
    void prepare (double sampleRate, int maxBlockSize) override;
    void reset() noexcept override;
    void process (float* left, float* right, int numSamples, const float* knobs, double bpm) noexcept override;
    int tailSamples() const noexcept override { return static_cast<int> (sampleRate * 0.02); }

    DelayBuffer lineLeft, lineRight;
    /** The age band: low-pass A, low-pass B, then the high-pass, in series. */
    StaggeredBiquads<3> ageBand;
    Biquad hissFilter;
    float noiseLowPass = 0.0f;
    float wowPhase = 0.0f, flutterPhase = 0.0f;
    float driftTarget = 0.0f, drift = 0.0f;
    int32_t driftCountdown = 0;
    XorShift32 random { 0x12345678u };
    float popLevel = 0.0f, popSign = 1.0f;
    Smoother wow, noise, age;
    float lastAge = -1.0f;
};
} // namespace ks
