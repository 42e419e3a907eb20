// MAREA: stereo chorus with one swept sine, light feedback and mid/side widening.
#pragma once

#include <cmath>

#include "dsp/BiquadLanes.h"
#include "dsp/DelayBuffer.h"
#include "dsp/Smoother.h"
#include "pedals/Pedal.h"

namespace ks
{
/** Knobs: VELOC. (sweep rate 0.06 Hz to 4.8 Hz), PROF. (sweep 0.3 ms to 5.8 ms),
    ANCHO (right sweep up to 180 degrees away, side gain up to 1.8). The left sweep
    centres near 11 ms and the right near 11.77 ms; dry and wet are blended equally. */
class Marea final : public Pedal
{
public:
    void prepare (double sampleRate, int maxBlockSize) override;
    void reset() noexcept override;
    void process (float* left, float* right, int numSamples, const float* knobs, double bpm) noexcept override;
    int tailSamples() const noexcept override { return 0; }

    /** VELOC.'s sweep rate in Hz (0.06..4.8, exponential). */
    template <typename T>
    static T sweepHz (T veloc) noexcept { return T (0.06) * std::pow (T (80), veloc); }

    DelayBuffer lineLeft, lineRight;
    float phase = 0.0f;
    Smoother rate, depth, width;
    float feedbackLeft = 0.0f, feedbackRight = 0.0f;
    Biquad4 lowPass; // lanes 0 and 1: left and right
    /** How many frames are read before they are written: fewer than the shortest delay. */
    int readAhead = 1;
};
} // namespace ks
