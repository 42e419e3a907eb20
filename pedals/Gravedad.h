// GRAVEDAD: whole-semitone pitch shifter (two crossfaded sweeping taps) with a formant tilt.
#pragma once

#include <cstdint>

#include "dsp/StaggeredBiquads.h"
#include "dsp/DelayBuffer.h"
#include "dsp/Smoother.h"
#include "pedals/Pedal.h"

namespace ks
{
/** Knobs: TONO (-12..+12 semitones, rounded to the nearest, ties to even), FORMA (tilt and
    formant peak 450 Hz..1.8 kHz), MEZCLA (dry to 1.3 x wet). */
class Gravedad final : public Pedal
{
public:
    void prepare (double sampleRate, int maxBlockSize) override;
    void reset() noexcept override;
    void process (float* left, float* right, int numSamples, const float* knobs, double bpm) noexcept override;
    int tailSamples() const noexcept override { return 0; }

    /** The interval TONO selects, in semitones. */
    static int semitonesFor (float tono) noexcept;

    DelayBuffer lineLeft, lineRight;
    float windowPhase = 0.0f;
    int32_t windowLength = 2048;
    Smoother ratio, mix;
    /** The low shelf, the high shelf, then the formant peak, in series. */
    StaggeredBiquads<3> tilt;
    float lastForma = -2.0f;
};
} // namespace ks
