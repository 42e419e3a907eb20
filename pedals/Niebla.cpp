// NIEBLA reverb: mono pre-delay, Schroeder allpass diffusion, damped FDN, equal-power mix.
#include "pedals/Niebla.h"

#include "dsp/SampleRate.h"
#include "dsp/SimdDispatch.h"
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
constexpr int kGuard = 3; // taps a read may run past the end of a line

/** Catmull-Rom reads from four lines at once, `delay` samples behind the newest written sample,
    the same arithmetic as DelayBuffer::read in each lane. */
inline Vec4 readLines (const float* firstLine, int stride, int writeIndex, int mask, Vec4 delay) noexcept
{
    const Int4 whole = truncateToInt (delay);
    // One load per line gives its four taps, oldest first.
    const Int4 start = ((writeIndex - 3) - whole) & mask;
    return interpolateTaps (loadUnaligned (firstLine + start[0]), loadUnaligned (firstLine + stride + start[1]),
                            loadUnaligned (firstLine + 2 * stride + start[2]), loadUnaligned (firstLine + 3 * stride + start[3]),
                            delay - toFloat (whole));
}

inline void writeLines (float* firstLine, int stride, int writeIndex, Vec4 x) noexcept
{
    for (int j = 0; j < 4; ++j)
        firstLine[j * stride + writeIndex] = x[j];
    if (writeIndex < kGuard)
        for (int j = 0; j < 4; ++j)
            firstLine[j * stride + writeIndex + stride - kGuard] = x[j];
}
} // namespace

void Niebla::prepare (double newSampleRate, int)
{
    sampleRate = usableSampleRate (newSampleRate);
    const float r = static_cast<float> (sampleRate / 48000.0);
    float longest = 0.0f;
    for (int k = 0; k < numLines; ++k)
    {
        lineLength[k / 4][k % 4] = r * static_cast<float> (baseLineLength[k]);
        longest = std::max (longest, lineLength[k / 4][k % 4]);
    }
    // Room for the longest read: 1.45 x the length plus the modulation and the cubic taps.
    int lineSize = 1;
    while (lineSize < 64 + static_cast<int> (2.2f * longest))
        lineSize *= 2;
    lineMask = lineSize - 1;
    lineStride = lineSize + kGuard;
    lineStore.assign (static_cast<size_t> (numLines * lineStride), 0.0f);
    for (int d = 0; d < numDiffusers; ++d)
    {
        diffuserLength[d] = std::max (1, static_cast<int32_t> (baseDiffuserLength[d] * sampleRate / 48000.0));
        diffusers[d].prepare (diffuserLength[d] + 4);
    }
    preDelay.prepare (static_cast<int> (sampleRate * 0.05));
    Biquad design;
    design.setHighPass (sampleRate, std::min (160.0, 0.49 * sampleRate), 0.6);
    outHighPass.setCoefficients (design);
    size.setTimeConstant (sampleRate, 120.0);
    mix.setTimeConstant (sampleRate, 40.0);
    lastSize = lastBright = -1.0f; // the designs depend on the rate: redo them on the next block
    reset();
}

void Niebla::reset() noexcept
{
    size.recover();
    mix.recover();
    if (! (modPhase >= 0.0f && modPhase < 1.0f))
        modPhase = 0.0f;
    std::fill (lineStore.begin(), lineStore.end(), 0.0f);
    lineWrite = 0;
    for (auto& diffuser : diffusers)
        diffuser.clear();
    preDelay.clear();
    for (auto& filter : damping)
        filter.clear();
    outHighPass.clear();
}

KS_ALWAYS_INLINE inline void Niebla::render (float* left, float* right, int n, const float* knobs, double) noexcept
{
    const float tamano = knobs[0], brillo = knobs[1];
    mix.target = knobs[2];

    // One gate for both knobs: the line gains depend on both the size and the decay time.
    if (std::abs (tamano - lastSize) > 0.002f || std::abs (brillo - lastBright) > 0.002f)
    {
        lastSize = tamano;
        lastBright = brillo;
        const float decay = decaySeconds (tamano);
        const float scale = tamano * 0.9f + 0.55f;
        const float fs = static_cast<float> (sampleRate);
        for (int k = 0; k < numLines; ++k)
            lineGain[k / 4][k % 4] = std::pow (10.0f, -3.0f * scale * lineLength[k / 4][k % 4] / (fs * decay));
        Biquad design;
        design.setLowPass (sampleRate, 1800.0 * std::pow (80.0 / 9.0, static_cast<double> (brillo)), 0.5);
        for (auto& filter : damping)
            filter.setCoefficients (design);
        size.target = scale;
    }

    const float preDelaySamples = static_cast<float> (sampleRate) * 0.018f;
    const float phaseStep = static_cast<float> (0.31 / sampleRate);
    Smoother ss = size, sm = mix;
    float phase = modPhase;
    Biquad4 dampA = damping[0], dampB = damping[1];
    Biquad4 out = outHighPass;
    const Vec4 lengthA = lineLength[0], lengthB = lineLength[1];
    const Vec4 gainA = lineGain[0], gainB = lineGain[1];
    float* const linesA = lineStore.data();
    float* const linesB = linesA + 4 * lineStride;
    const int stride = lineStride, mask = lineMask;
    int w = lineWrite;
    float lastMix = -1.0f, dryGain = 1.0f, wetGain = 0.0f; // the law only changes while MEZCLA glides

    // Two passes per chunk: the diffused input and the control values first, then the FDN.
    // Each loop is short enough for the processor to overlap many samples of it.
    forEachChunk (left, right, n, [&] (float* const l, float* const r, int, int count) KS_ALWAYS_INLINE
    {
        float diffused[chunkSize], dryAt[chunkSize], wetAt[chunkSize];
        Vec4 delayA[chunkSize], delayB[chunkSize];

        for (int k = 0; k < count; ++k)
        {
            const float s = ss.next(), m = sm.next();
            phase += phaseStep;
            if (phase >= 1.0f)
                phase -= 1.0f;

            preDelay.write ((l[k] + r[k]) * 0.5f);
            float x = preDelay.read (preDelaySamples);
            for (int d = 0; d < numDiffusers; ++d)
            {
                const float delayed = diffusers[d].readInteger (diffuserLength[d]);
                const float v = x + kAllpass * delayed;
                diffusers[d].write (v);
                x = delayed - kAllpass * v;
            }
            diffused[k] = x;

            // Lines 0 and 1 are modulated; 4-7 and the rest of the first vector are not.
            const Vec4 wobble = 6.0f * fastSinCycles (Vec4 { phase, 0.37f + phase, 0.0f, 0.0f });
            delayA[k] = s * lengthA + wobble;
            delayB[k] = s * lengthB;

            if (m != lastMix)
            {
                lastMix = m;
                const float a = m * kHalfPi;
                dryGain = std::cos (a);
                wetGain = 1.3f * std::sin (a);
            }
            dryAt[k] = dryGain;
            wetAt[k] = wetGain;
        }

        for (int k = 0; k < count; ++k)
        {
            const Vec4 oA = dampA.process (readLines (linesA, stride, w, mask, delayA[k]));
            const Vec4 oB = dampB.process (readLines (linesB, stride, w, mask, delayB[k]));

            const Vec4 pairs = oA + oB;
            const float sum = ((pairs[0] + pairs[1]) + (pairs[2] + pairs[3])) * 0.25f;
            const float feed = 0.35f * diffused[k];
            const Vec4 feeds { feed, -feed, feed, -feed };
            writeLines (linesA, stride, w, (oA - sum) * gainA + feeds);
            writeLines (linesB, stride, w, (oB - sum) * gainB + feeds);
            w = (w + 1) & mask;

            const Vec4 wet = out.process (Vec4 { (oA[0] + oA[2] + oB[0] + oB[2]) * 0.5f, (oA[1] + oA[3] + oB[1] + oB[3]) * 0.5f, 0.0f, 0.0f });
            l[k] = dryAt[k] * l[k] + wetAt[k] * wet[0];
            r[k] = dryAt[k] * r[k] + wetAt[k] * wet[1];
        }
    });

    size = ss;
    mix = sm;
    modPhase = phase;
    lineWrite = w;
    damping[0] = dampA;
    damping[1] = dampB;
    outHighPass = out;
}

void Niebla::process (float* left, float* right, int n, const float* knobs, double bpm) noexcept
{
    renderForMachine (*this, left, right, n, knobs, bpm);
}
} // namespace ks
