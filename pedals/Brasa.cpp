// BRASA drive: pre-emphasis, ramped gain and an uneven waveshaper at twice the rate.
#include "pedals/Brasa.h"

#include <algorithm>
#include <cmath>

#include "dsp/FastTanh.h"
#include "dsp/KnobGate.h"

namespace ks
{
void Brasa::prepare (double newSampleRate, int maxBlockSize)
{
    sampleRate = newSampleRate;
    using Os = juce::dsp::Oversampling<float>;
    oversampler = std::make_unique<Os> (2, 1, Os::filterHalfBandPolyphaseIIR, true, false);
    oversampler->initProcessing ((size_t) maxBlockSize);
    for (auto& d : dry)
        d.assign ((size_t) maxBlockSize, 0.0f);
    for (int ch = 0; ch < 2; ++ch)
    {
        preEmphasis[ch].setPeaking (2.0 * sampleRate, 900.0, 0.6, 3.0);
        dcBlock[ch].setHighPass (sampleRate, 18.0, 0.7071);
    }
    mix.setTimeConstant (sampleRate, 30.0);
    reset();
}

void Brasa::reset() noexcept
{
    for (int ch = 0; ch < 2; ++ch)
    {
        preEmphasis[ch].clear();
        lowShelf[ch].clear();
        highShelf[ch].clear();
        dcBlock[ch].clear();
    }
    if (oversampler != nullptr)
        oversampler->reset();
}

void Brasa::process (float* left, float* right, int n, const float* knobs, double) noexcept
{
    const float drive = knobs[0], tone = knobs[1];
    const float driveDb = 36.0f * drive * drive;
    targetGain = std::pow (10.0f, driveDb / 20.0f);
    mix.target = knobs[2];

    if (knobChanged (tone, lastTone))
    {
        const double h = (tone - 0.5) * 2.0;
        for (int ch = 0; ch < 2; ++ch)
        {
            lowShelf[ch].setLowShelf (sampleRate, 700.0, -6.0 * h);
            highShelf[ch].setHighShelf (sampleRate, 2200.0, 7.0 * h);
        }
    }

    std::copy (left, left + n, dry[0].begin());
    std::copy (right, right + n, dry[1].begin());

    float* channels[2] { left, right };
    juce::dsp::AudioBlock<float> block (channels, 2, (size_t) n);
    auto up = oversampler->processSamplesUp (block);

    const int upN = 2 * n;
    const float gainDelta = targetGain - previousGain;
    const float upLength = static_cast<float> (upN);
    for (int ch = 0; ch < 2; ++ch)
    {
        float* x = up.getChannelPointer ((size_t) ch);
        auto& pre = preEmphasis[ch];
        for (int i = 0; i < upN; ++i)
        {
            const float g = previousGain + (static_cast<float> (i) / upLength) * gainDelta;
            const float v = pre.process (x[i]) * g;
            x[i] = fastTanh (v + 0.18f * v * v / (1.0f + std::abs (v)));
        }
    }
    previousGain = targetGain;

    oversampler->processSamplesDown (block);

    const float trim = std::pow (10.0f, (-0.42f * driveDb) / 20.0f);
    for (int k = 0; k < n; ++k)
    {
        const float m = mix.next();
        for (int ch = 0; ch < 2; ++ch)
        {
            float* s = channels[ch];
            const float w = highShelf[ch].process (lowShelf[ch].process (dcBlock[ch].process (s[k])));
            const float d = dry[ch][(size_t) k];
            s[k] = d + (w * trim - d) * m;
        }
    }
}
} // namespace ks
