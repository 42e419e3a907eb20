// BRASA: 2x-oversampled asymmetric drive with a tilt tone control and a dry/wet mix.
#pragma once

#include "dsp/BiquadLanes.h"
#include "dsp/HalfBandOversampler.h"
#include "dsp/Smoother.h"
#include "pedals/Pedal.h"

namespace ks
{
/** Knobs: DRIVE (0..36 dB pre-gain with a matching output trim), TONO (tilt), MEZCLA.
    Left and right run as lanes 0 and 1 of each filter. */
class Brasa final : public Pedal
{
public:
    void prepare (double sampleRate, int maxBlockSize) override;
    void reset() noexcept override;
    void process (float* left, float* right, int numSamples, const float* knobs, double bpm) noexcept override;
    int tailSamples() const noexcept override { return 0; }

    /** DRIVE's pre-gain in dB (0..36). */
    template <typename T>
    static constexpr T driveDb (T drive) noexcept { return T (36) * drive * drive; }

    HalfBandOversampler oversampler;
    Biquad4 preEmphasis, lowShelf, highShelf;
    Biquad2d dcBlock; // 18 Hz: in float its state rounding would reach the output
    float previousGain = 0.0f; // the drive gain the current cell ramps from...
    float cellGain = 0.0f;     // ...and to
    int cellPosition = 0;      // samples of the current cell done (see Pedal::process)
    Smoother mix;
    float lastTone = -1.0f;
};
} // namespace ks
