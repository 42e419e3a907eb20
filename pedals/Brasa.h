// BRASA: 2x-oversampled asymmetric drive with a tilt tone control and a dry/wet mix.
#pragma once

#include <memory>
#include <vector>

#include <juce_dsp/juce_dsp.h>

#include "dsp/Biquad.h"
#include "dsp/Smoother.h"
#include "pedals/Pedal.h"

namespace ks
{
/** Knobs: DRIVE (0..36 dB pre-gain with a matching output trim), TONO (tilt), MEZCLA. */
class Brasa final : public Pedal
{
public:
    void prepare (double sampleRate, int maxBlockSize) override;
    void reset() noexcept override;
    void process (float* left, float* right, int numSamples, const float* knobs, double bpm) noexcept override;
    int tailSamples() const noexcept override { return 0; }

    std::unique_ptr<juce::dsp::Oversampling<float>> oversampler;
    std::vector<float> dry[2];
    Biquad preEmphasis[2], lowShelf[2], highShelf[2], dcBlock[2];
    float previousGain = 0.0f;
    float targetGain = 0.0f;
    Smoother mix;
    float lastTone = -1.0f;
};
} // namespace ks
