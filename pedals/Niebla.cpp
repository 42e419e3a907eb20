// NIEBLA reverb: mono pre-delay, Schroeder allpass diffusion, damped FDN, equal-power mix.
#include "pedals/Niebla.h"

#include "dsp/FastSine.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ks
{
namespace
{
constexpr float kHalfPi = 0.5f * std::numbers::pi_v<float>;
constexpr float kAllpass = 0.62f;
} // namespace

void Niebla::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    const float r = static_cast<float> (sampleRate / 48000.0);
    for (int k = 0; k < numLines; ++k)
    {
        lineLength[k] = r * static_cast<float> (baseLineLength[k]);
        // Room for the longest read: 1.45 x the length plus the modulation and the cubic taps.
        lines[k].prepare (64 + static_cast<int> (2.2f * lineLength[k]));
    }
    for (int d = 0; d < numDiffusers; ++d)
    {
        diffuserLength[d] = static_cast<int32_t> (baseDiffuserLength[d] * sampleRate / 48000.0);
        diffusers[d].prepare (diffuserLength[d] + 4);
    }
    preDelay.prepare (static_cast<int> (sampleRate * 0.05));
    for (auto& filter : outHighPass)
        filter.setHighPass (sampleRate, std::min (160.0, 0.49 * sampleRate), 0.6);
    size.setTimeConstant (sampleRate, 120.0);
    mix.setTimeConstant (sampleRate, 40.0);
    reset();
}

void Niebla::reset() noexcept
{
    for (auto& line : lines)
        line.clear();
    for (auto& diffuser : diffusers)
        diffuser.clear();
    preDelay.clear();
    for (auto& filter : damping)
        filter.clear();
    outHighPass[0].clear();
    outHighPass[1].clear();
}

void Niebla::process (float* left, float* right, int n, const float* knobs, double) noexcept
{
    const float tamano = knobs[0], brillo = knobs[1];
    mix.target = knobs[2];

    // One gate for both knobs: the line gains depend on both the size and the decay time.
    if (std::abs (tamano - lastSize) > 0.002f || std::abs (brillo - lastBright) > 0.002f)
    {
        lastSize = tamano;
        lastBright = brillo;
        const float decay = 0.35f + 7.5f * std::pow (tamano, 1.5f);
        const float scale = tamano * 0.9f + 0.55f;
        const float fs = static_cast<float> (sampleRate);
        for (int k = 0; k < numLines; ++k)
            lineGain[k] = std::pow (10.0f, -3.0f * scale * lineLength[k] / (fs * decay));
        const double cutoff = 1800.0 * std::pow (80.0 / 9.0, static_cast<double> (brillo));
        for (auto& filter : damping)
            filter.setLowPass (sampleRate, cutoff, 0.5);
        size.target = scale;
    }

    const float preDelaySamples = static_cast<float> (sampleRate) * 0.018f;
    const float phaseStep = static_cast<float> (0.31 / sampleRate);
    Smoother ss = size, sm = mix;
    float phase = modPhase;
    Biquad damp[numLines];
    std::copy (std::begin (damping), std::end (damping), damp);
    Biquad outLeft = outHighPass[0], outRight = outHighPass[1];
    float lastMix = -1.0f, dryGain = 1.0f, wetGain = 0.0f; // the law only changes while MEZCLA glides

    for (int k = 0; k < n; ++k)
    {
        const float s = ss.next(), m = sm.next();
        phase += phaseStep;
        if (phase >= 1.0f)
            phase -= 1.0f;

        preDelay.write ((left[k] + right[k]) * 0.5f);
        float x = preDelay.read (preDelaySamples);

        for (int d = 0; d < numDiffusers; ++d)
        {
            const float delayed = diffusers[d].readInteger (diffuserLength[d]);
            const float v = x + kAllpass * delayed;
            diffusers[d].write (v);
            x = delayed - kAllpass * v;
        }

        float o[numLines];
        o[0] = damp[0].process (lines[0].read (s * lineLength[0] + 6.0f * fastSinCycles (phase)));
        o[1] = damp[1].process (lines[1].read (s * lineLength[1] + 6.0f * fastSinCycles (0.37f + phase)));
        for (int j = 2; j < numLines; ++j)
            o[j] = damp[j].process (lines[j].read (s * lineLength[j]));

        float sum = 0.0f;
        for (int j = 0; j < numLines; ++j)
            sum += o[j];
        sum *= 0.25f;
        const float feed = 0.35f * x;
        for (int j = 0; j < numLines; ++j)
            lines[j].write ((o[j] - sum) * lineGain[j] + ((j & 1) == 0 ? feed : -feed));

        const float wetLeft = outLeft.process ((o[0] + o[2] + o[4] + o[6]) * 0.5f);
        const float wetRight = outRight.process ((o[1] + o[3] + o[5] + o[7]) * 0.5f);
        if (m != lastMix)
        {
            lastMix = m;
            const float a = m * kHalfPi;
            dryGain = std::cos (a);
            wetGain = 1.3f * std::sin (a);
        }
        left[k] = dryGain * left[k] + wetGain * wetLeft;
        right[k] = dryGain * right[k] + wetGain * wetRight;
    }

    size = ss;
    mix = sm;
    modPhase = phase;
    std::copy (std::begin (damp), std::end (damp), damping);
    outHighPass[0] = outLeft;
    outHighPass[1] = outRight;
}
} // namespace ks
