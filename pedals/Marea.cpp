// MAREA chorus: two swept delay lines with feedback, a wet low-pass and mid/side widening.
#include "pedals/Marea.h"

#include "dsp/SampleRate.h"
#include "dsp/FastSine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <numbers>

namespace ks
{
void Marea::prepare (double newSampleRate, int)
{
    sampleRate = usableSampleRate (newSampleRate);
    // 60 ms covers the longest delay read: 11.77 ms plus 5.8 ms of sweep on the right.
    lineLeft.prepare (static_cast<int> (sampleRate * 0.06));
    lineRight.prepare (static_cast<int> (sampleRate * 0.06));
    rate.setTimeConstant (sampleRate, 80.0);
    depth.setTimeConstant (sampleRate, 60.0);
    width.setTimeConstant (sampleRate, 60.0);
    Biquad design;
    // Clamping to 0.49 x the rate keeps the design below Nyquist at low rates: at 16 kHz the
    // cutoff is 7840 Hz.
    design.setLowPassUnclamped (sampleRate, std::min (0.49 * sampleRate, 9000.0), 0.7071);
    lowPass.setCoefficients (design);
    // At 48 kHz, 528 - 4 = 524 clamps to chunkSize. The 4-frame margin keeps each span's taps on
    // samples written before the span began.
    readAhead = std::clamp (static_cast<int> (0.011 * sampleRate) - 4, 1, chunkSize);
    reset();
}

void Marea::reset() noexcept
{
    for (auto* s : { &rate, &depth, &width })
        s->recover();
    // The sweep phase survives a reset unless it is not a number in [0, 1), so a reset does not
    // restart the chorus.
    if (! (phase >= 0.0f && phase < 1.0f))
        phase = 0.0f;
    lineLeft.clear();
    lineRight.clear();
    feedbackLeft = feedbackRight = 0.0f;
    lowPass.clear();
}

void Marea::process (float* left, float* right, int n, const float* knobs, double) noexcept
{
    rate.target = sweepHz (knobs[0]);
    depth.target = knobs[1];
    width.target = knobs[2];

    const float fs = static_cast<float> (sampleRate);
    // At 48 kHz the centres sit at 528 and about 565 samples.
    const float baseLeft = 0.011f * fs, baseRight = 0.011f * fs * 1.07f;

    float ph = phase, fbL = feedbackLeft, fbR = feedbackRight;
    Smoother sr = rate, sd = depth, sw = width;
    Biquad4 lp = lowPass;

    // Span by span, each shorter than the shortest delay (11 ms, so 64 frames from 6.2 kHz up):
    // the sweep (delay times and stereo spread), the taps of every frame (two frames per
    // vector), then the audio.
    for (int start = 0; start < n; start += readAhead)
    {
        const int count = std::min (readAhead, n - start);
        float* const left0 = left + start;
        float* const right0 = right + start;
        float delayAt[2 * chunkSize], spreadAt[chunkSize], taps[2 * chunkSize + 2];

        for (int k = 0; k < count; ++k)
        {
            const float f = sr.next(), p = sd.next(), w = sw.next();
            ph += f / fs;
            if (ph >= 1.0f)
                ph -= 1.0f;
            // PROF. 1 gives 5.8 ms, 278.4 samples at 48 kHz; PROF. 0 still sweeps 0.3 ms.
            const float span = (p * 0.0055f + 0.0003f) * fs;
            const Vec4 sweep = fastSinCycles (Vec4 { ph, ph + 0.5f * w, 0.0f, 0.0f });
            // 0.5 x sine + 0.5 runs 0..1, so each delay sweeps from its base up to base plus span.
            const float delayLeft = (0.5f * sweep[0] + 0.5f) * span + baseLeft;
            const float delayRight = (0.5f * sweep[1] + 0.5f) * span + baseRight;
            delayAt[2 * k] = delayLeft;
            delayAt[2 * k + 1] = delayRight;
            spreadAt[k] = 1.0f + 0.8f * w;
        }

        // Frame k reads after its own write and those before it: k + 1 writes from now.
        for (int k = 0; k < count; k += 2)
        {
            // With an odd count, the last pair repeats frame count - 1 in the upper lanes, and its
            // copy lands in the two extra slots of taps.
            const int k1 = std::min (k + 1, count - 1);
            const Vec4 tap = readCubic4 (lineLeft, lineRight, lineLeft, lineRight,
                                         Vec4 { delayAt[2 * k], delayAt[2 * k + 1], delayAt[2 * k1], delayAt[2 * k1 + 1] },
                                         Int4 { -k - 1, -k - 1, -k1 - 1, -k1 - 1 });
            std::memcpy (taps + 2 * k, &tap, sizeof tap);
        }

        for (int k = 0; k < count; ++k)
        {
            // The feedback is the previous frame's filtered wet, so the low-pass also darkens each
            // repeat.
            lineLeft.write (left0[k] + 0.12f * fbL);
            lineRight.write (right0[k] + 0.12f * fbR);
            const Vec4 wet = lp.process (Vec4 { taps[2 * k], taps[2 * k + 1] }); // lanes 0 and 1: left and right
            fbL = wet[0];
            fbR = wet[1];

            const float l = 0.64f * (left0[k] + wet[0]);
            const float r = 0.64f * (right0[k] + wet[1]);
            const float mid = 0.5f * (l + r);
            // ANCHO 0 gives a spread of 1, so l and r pass unchanged; ANCHO 1 lifts the side by
            // 1.8.
            const float side = 0.5f * (l - r) * spreadAt[k];
            left0[k] = mid + side;
            right0[k] = mid - side;
        }
    }

    // The working copies go back only after the whole block.
    phase = ph;
    feedbackLeft = fbL;
    feedbackRight = fbR;
    rate = sr;
    depth = sd;
    width = sw;
    lowPass = lp;
}
} // namespace ks
