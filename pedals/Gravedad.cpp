// GRAVEDAD pitch shifter: two taps half a sweep apart, sin^2 crossfade, tilt and formant peak.
#include "pedals/Gravedad.h"

#include <cmath>
#include <numbers>

#include "dsp/FastSine.h"
#include "dsp/KnobGate.h"

namespace ks
{
namespace
{

inline float square (float x) noexcept { return x * x; }
} // namespace

int Gravedad::semitonesFor (float tono) noexcept
{
    // nearbyint rounds half-way cases to even in the default rounding mode.
    return static_cast<int> (std::nearbyint (24.0f * tono - 12.0f));
}

void Gravedad::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    windowLength = static_cast<int32_t> (sampleRate * 0.045);
    lineLeft.prepare (2 * windowLength + 16);
    lineRight.prepare (2 * windowLength + 16);
    ratio.setTimeConstant (sampleRate, 25.0);
    mix.setTimeConstant (sampleRate, 30.0);
    reset();
}

void Gravedad::reset() noexcept
{
    lineLeft.clear();
    lineRight.clear();
    windowPhase = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
    {
        lowShelf[ch].clear();
        highShelf[ch].clear();
        formant[ch].clear();
    }
}

void Gravedad::process (float* left, float* right, int n, const float* knobs, double) noexcept
{
    ratio.target = std::exp2 (static_cast<float> (semitonesFor (knobs[0])) / 12.0f);
    mix.target = knobs[2];

    if (knobChanged (knobs[1], lastForma))
    {
        const double h = (knobs[1] - 0.5) * 2.0;
        for (int ch = 0; ch < 2; ++ch)
        {
            lowShelf[ch].setLowShelf (sampleRate, 400.0, -6.0 * h);
            highShelf[ch].setHighShelf (sampleRate, 3000.0, 6.0 * h);
            formant[ch].setPeaking (sampleRate, 900.0 * std::exp2 (h), 1.2, 2.5);
        }
    }

    const float length = static_cast<float> (windowLength);
    float phase = windowPhase;
    Smoother sr = ratio, sm = mix;
    Biquad lsL = lowShelf[0], hsL = highShelf[0], fmL = formant[0];
    Biquad lsR = lowShelf[1], hsR = highShelf[1], fmR = formant[1];

    for (int k = 0; k < n; ++k)
    {
        const float r = sr.next(), m = sm.next();

        phase += (1.0f - r) / length;
        while (phase >= 1.0f)
            phase -= 1.0f;
        while (phase < 0.0f)
            phase += 1.0f;
        float second = phase + 0.5f;
        if (second >= 1.0f)
            second = phase - 0.5f;

        // Each tap is silent where its delay wraps, so the jump is never heard.
        const float gainPrimary = square (fastSinCycles (0.5f * phase));
        const float gainSecondary = square (fastSinCycles (0.5f * second));
        const float delayPrimary = phase * length + 2.0f;
        const float delaySecondary = second * length + 2.0f;

        const float dryL = left[k];
        lineLeft.write (dryL);
        float y = lineLeft.read (delayPrimary) * gainPrimary + lineLeft.read (delaySecondary) * gainSecondary;
        float wet = fmL.process (hsL.process (lsL.process (y)));
        left[k] = dryL + (1.3f * wet - dryL) * m;

        const float dryR = right[k];
        lineRight.write (dryR);
        y = lineRight.read (delayPrimary) * gainPrimary + lineRight.read (delaySecondary) * gainSecondary;
        wet = fmR.process (hsR.process (lsR.process (y)));
        right[k] = dryR + (1.3f * wet - dryR) * m;
    }

    windowPhase = phase;
    ratio = sr;
    mix = sm;
    lowShelf[0] = lsL;
    highShelf[0] = hsL;
    formant[0] = fmL;
    lowShelf[1] = lsR;
    highShelf[1] = hsR;
    formant[1] = fmR;
}
} // namespace ks
