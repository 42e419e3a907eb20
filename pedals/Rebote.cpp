// REBOTE ping-pong echo: mid input into the left line, each line feeds the other.
#include "pedals/Rebote.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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
    readAhead = std::clamp (static_cast<int> (0.02 * sampleRate) - 4, 1, chunkSize);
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
    loopFilters.clear();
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
        loopFilters.setSection (0, design);
        design.setHighPass (sampleRate, highPassHz, 0.6);
        loopFilters.setSection (1, design);
    }

    const double glideTarget = delayTime.target, glideCoeff = delayTime.coeff;
    double time = glide;
    Smoother fb = feedback;
    StaggeredBiquads<2> filters = loopFilters;

    // Span by span, each no longer than the shortest echo: the echo times and taps of every
    // frame first (two frames per vector), then the loop's filters side by side, then the
    // soft clip (two frames per vector) and the writes. Pairs {left, right} per frame; an odd
    // count's last frame fills both halves.
    for (int start = 0; start < n; start += readAhead)
    {
        const int count = std::min (readAhead, n - start);
        float* const l = left + start;
        float* const r = right + start;
        float delayAt[chunkSize], gainAt[chunkSize], taps[2 * chunkSize + 2], loop[2 * chunkSize];

        for (int k = 0; k < count; ++k)
        {
            time += (glideTarget - time) * glideCoeff;
            delayAt[k] = static_cast<float> (time);
            gainAt[k] = fb.next();
        }

        // Both taps of a frame are read before it is written: each pass delays by D + 1.
        for (int k = 0; k < count; k += 2)
        {
            const int k1 = std::min (k + 1, count - 1);
            const Vec4 tap = readCubic4 (lineLeft, lineRight, lineLeft, lineRight,
                                         Vec4 { delayAt[k], delayAt[k], delayAt[k1], delayAt[k1] },
                                         Int4 { -k, -k, -k1, -k1 });
            std::memcpy (taps + 2 * k, &tap, sizeof tap);
        }

        for (int k = 0; k < count; ++k)
        {
            const float tapLeft = taps[2 * k], tapRight = taps[2 * k + 1];
            loop[2 * k] = (l[k] + r[k]) * 0.5f + gainAt[k] * tapRight;
            loop[2 * k + 1] = gainAt[k] * tapLeft;
            l[k] += 0.55f * tapLeft;
            r[k] += 0.55f * tapRight;
        }

        filters.process (loop, loop, count);

        for (int k = 0; k < count; k += 2)
        {
            const int k1 = std::min (k + 1, count - 1);
            const Vec4 back = fastTanh (Vec4 { loop[2 * k], loop[2 * k + 1], loop[2 * k1], loop[2 * k1 + 1] });
            lineLeft.write (back[0]);
            lineRight.write (back[1]);
            if (k1 != k)
            {
                lineLeft.write (back[2]);
                lineRight.write (back[3]);
            }
        }
    }

    glide = time;
    delayTime.current = static_cast<float> (time);
    feedback = fb;
    loopFilters = filters;
}

void Rebote::process (float* left, float* right, int n, const float* knobs, double bpm) noexcept
{
    renderForMachine (*this, left, right, n, knobs, bpm);
}
} // namespace ks
