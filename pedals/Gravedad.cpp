// GRAVEDAD pitch shifter: two taps half a sweep apart, sin^2 crossfade, tilt and formant peak.
#include "pedals/Gravedad.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "dsp/SampleRate.h"
#include "dsp/FastSine.h"
#include "dsp/KnobGate.h"

namespace ks
{
int Gravedad::semitonesFor (float tono) noexcept
{
    // nearbyint rounds half-way cases to even in the default rounding mode.
    return static_cast<int> (std::nearbyint (24.0f * tono - 12.0f));
}

void Gravedad::prepare (double newSampleRate, int)
{
    sampleRate = usableSampleRate (newSampleRate);
    windowLength = std::max (4, static_cast<int32_t> (sampleRate * 0.045));
    lineLeft.prepare (2 * windowLength + 16);
    lineRight.prepare (2 * windowLength + 16);
    ratio.setTimeConstant (sampleRate, 25.0);
    mix.setTimeConstant (sampleRate, 30.0);
    lastForma = -2.0f; // the designs depend on the rate: redo them on the next block
    reset();
}

void Gravedad::reset() noexcept
{
    ratio.recover();
    mix.recover();
    lineLeft.clear();
    lineRight.clear();
    windowPhase = 0.0f;
    tilt.clear();
}

void Gravedad::process (float* left, float* right, int n, const float* knobs, double) noexcept
{
    ratio.target = std::exp2 (static_cast<float> (semitonesFor (knobs[0])) / 12.0f);
    mix.target = knobs[2];

    if (knobChanged (knobs[1], lastForma))
    {
        const double h = (knobs[1] - 0.5) * 2.0;
        Biquad design;
        design.setLowShelf (sampleRate, 400.0, -6.0 * h);
        tilt.setSection (0, design);
        design.setHighShelf (sampleRate, 3000.0, 6.0 * h);
        tilt.setSection (1, design);
        design.setPeaking (sampleRate, 900.0 * std::exp2 (h), 1.2, 2.5);
        tilt.setSection (2, design);
    }

    const float length = static_cast<float> (windowLength);
    float phase = windowPhase;
    Smoother sr = ratio, sm = mix;
    StaggeredBiquads<3> shape = tilt;

    // Two passes per chunk: the sweep (delays and crossfade gains), then the audio.
    forEachChunk (left, right, n, [&] (float* const l, float* const rt, int, int count)
    {
        Vec4 delayAt[chunkSize], gainAt[chunkSize];
        float mixAt[chunkSize];

        for (int k = 0; k < count; ++k)
        {
            const float r = sr.next();
            mixAt[k] = sm.next();
            // One step is at most a quarter window, so one wrap suffices; anything else
            // (a non-number from upstream) starts the sweep again instead of looping forever.
            phase += (1.0f - r) / length;
            if (phase >= 1.0f)
                phase -= 1.0f;
            else if (phase < 0.0f)
                phase += 1.0f;
            if (! (phase >= 0.0f && phase <= 1.0f))
                phase = 0.0f;
            float second = phase + 0.5f;
            if (second >= 1.0f)
                second = phase - 0.5f;
            // Each tap is silent where its delay wraps, so the jump is never heard.
            const Vec4 sines = fastSinCycles (Vec4 { 0.5f * phase, 0.5f * second, 0.0f, 0.0f });
            const float gainPrimary = sines[0] * sines[0], gainSecondary = sines[1] * sines[1];
            const float delayPrimary = phase * length + 2.0f;
            const float delaySecondary = second * length + 2.0f;
            // Lanes: left primary, left secondary, right primary, right secondary.
            delayAt[k] = Vec4 { delayPrimary, delaySecondary, delayPrimary, delaySecondary };
            gainAt[k] = Vec4 { gainPrimary, gainSecondary, gainPrimary, gainSecondary };
        }

        float wet[2 * chunkSize]; // pairs {left, right} per frame
        for (int k = 0; k < count; ++k)
        {
            lineLeft.write (l[k]);
            lineRight.write (rt[k]);
            const Vec4 taps = readCubic4 (lineLeft, lineLeft, lineRight, lineRight, delayAt[k]) * gainAt[k];
            wet[2 * k] = taps[0] + taps[1];
            wet[2 * k + 1] = taps[2] + taps[3];
        }

        shape.process (wet, wet, count);

        for (int k = 0; k < count; ++k)
        {
            l[k] = l[k] + (1.3f * wet[2 * k] - l[k]) * mixAt[k];
            rt[k] = rt[k] + (1.3f * wet[2 * k + 1] - rt[k]) * mixAt[k];
        }
    });

    windowPhase = phase;
    ratio = sr;
    mix = sm;
    tilt = shape;
}
} // namespace ks
