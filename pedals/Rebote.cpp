// REBOTE ping-pong echo: mid input into the left line, each line feeds the other.
#include "pedals/Rebote.h"

#include <algorithm>
#include <cmath>

#include "dsp/SampleRate.h"
#include "dsp/SimdDispatch.h"
#include "dsp/FastTanh.h"
#include "dsp/KnobGate.h"

namespace ks
{
int Rebote::divisionFor (float tiempo) noexcept
{
    return std::clamp (static_cast<int> (std::floor (tiempo * static_cast<float> (numDivisions))), 0, numDivisions - 1);
}

double Rebote::echoSeconds (float tiempo, double bpm) noexcept
{
    return divisionBeats[divisionFor (tiempo)] * 60.0 / std::clamp (bpm, minimumBpm, maximumBpm);
}

double Rebote::targetEchoSamples (float tiempo, double bpm) const noexcept
{
    return std::clamp (echoSeconds (tiempo, bpm) * sampleRate, 0.02 * sampleRate, 4.0 * sampleRate);
}

void Rebote::prepare (double newSampleRate, int)
{
    sampleRate = usableSampleRate (newSampleRate);
    lineLeft.prepare (static_cast<int> (sampleRate * 4.2));
    lineRight.prepare (static_cast<int> (sampleRate * 4.2));
    delayTime.setTimeConstant (sampleRate, 160.0);
    feedback.setTimeConstant (sampleRate, 40.0);
    delayTime.current = delayTime.target = static_cast<float> (0.3 * sampleRate);
    glide = delayTime.current;
    lastDark = -1.0f; // the designs depend on the rate: redo them on the next block
    reset();
}

void Rebote::reset() noexcept
{
    feedback.recover();
    delayTime.recover();
    if (! std::isfinite (glide))
        glide = delayTime.current = delayTime.target = static_cast<float> (0.3 * sampleRate);
    lineLeft.clear();
    lineRight.clear();
    lowPass.clear();
    highPass.clear();
}

KS_ALWAYS_INLINE inline void Rebote::render (float* left, float* right, int n, const float* knobs, double bpm) noexcept
{
    delayTime.target = static_cast<float> (targetEchoSamples (knobs[0], bpm));
    feedback.target = feedbackGain (knobs[1]);

    const float dark = knobs[2];
    if (knobChanged (dark, lastDark))
    {
        const double lowPassHz = 15000.0 * std::pow (13.0 / 150.0, static_cast<double> (dark));
        const double highPassHz = 110.0 + 220.0 * dark;
        Biquad design;
        design.setLowPass (sampleRate, lowPassHz, 0.6);
        lowPass.setCoefficients (design);
        design.setHighPass (sampleRate, highPassHz, 0.6);
        highPass.setCoefficients (design);
    }

    const double glideTarget = delayTime.target, glideCoeff = delayTime.coeff;
    double time = glide;
    Smoother fb = feedback;
    Biquad4 lp = lowPass, hp = highPass;

    for (int k = 0; k < n; ++k)
    {
        time += (glideTarget - time) * glideCoeff;
        const float D = static_cast<float> (time);
        const float g = fb.next();

        // Both taps are read before this sample is written: each pass delays by D + 1.
        const Vec4 tap = readCubic4 (lineLeft, lineRight, lineLeft, lineRight, splat (D));
        const float tapLeft = tap[0], tapRight = tap[1];
        const Vec4 back = fastTanh (hp.process (lp.process (Vec4 { (left[k] + right[k]) * 0.5f + g * tapRight, g * tapLeft, 0.0f, 0.0f })));
        lineLeft.write (back[0]);
        lineRight.write (back[1]);

        left[k] += 0.55f * tapLeft;
        right[k] += 0.55f * tapRight;
    }

    glide = time;
    delayTime.current = static_cast<float> (time);
    feedback = fb;
    lowPass = lp;
    highPass = hp;
}

void Rebote::process (float* left, float* right, int n, const float* knobs, double bpm) noexcept
{
    renderForMachine (*this, left, right, n, knobs, bpm);
}
} // namespace ks
