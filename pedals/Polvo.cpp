// POLVO worn tape: wow, flutter and drift on a 12 ms delay, noise, age filters, saturation, width.
#include "pedals/Polvo.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <numbers>

#include "dsp/SampleRate.h"
#include "dsp/FastSine.h"
#include "dsp/FastTanh.h"
#include "dsp/KnobGate.h"

namespace ks
{
namespace
{
constexpr double kCentreDelaySeconds = 0.012;
constexpr float kDbToLog = 0.11512925464970229f; // ln(10) / 20
} // namespace

void Polvo::prepare (double newSampleRate, int)
{
    sampleRate = usableSampleRate (newSampleRate);
    lineLeft.prepare (static_cast<int> (sampleRate * 0.05));
    lineRight.prepare (static_cast<int> (sampleRate * 0.05));
    hissFilter.setHighPass (sampleRate, 1500.0, 0.5);
    wow.setTimeConstant (sampleRate, 60.0);
    noise.setTimeConstant (sampleRate, 60.0);
    age.setTimeConstant (sampleRate, 80.0);
    lastAge = -1.0f; // the designs depend on the rate: redo them on the next block
    reset();
}

void Polvo::reset() noexcept
{
    for (auto* s : { &wow, &noise, &age })
        s->recover();
    for (auto* v : { &wowPhase, &flutterPhase, &drift, &driftTarget, &noiseLowPass, &popLevel })
        if (! std::isfinite (*v))
            *v = 0.0f;
    lineLeft.clear();
    lineRight.clear();
    ageBand.clear();
    hissFilter.clear();
}

void Polvo::process (float* left, float* right, int n, const float* knobs, double) noexcept
{
    wow.target = knobs[0];
    noise.target = knobs[1];
    age.target = knobs[2];

    if (knobChanged (knobs[2], lastAge))
    {
        const double a = knobs[2];
        const double top = 18000.0 * std::pow (13.0 / 90.0, a);
        const double bottom = 20.0 * std::pow (9.0, a);
        Biquad design;
        design.setLowPass (sampleRate, top, 0.6);
        ageBand.setSection (0, design);
        design.setLowPass (sampleRate, 1.15 * top, 0.55);
        ageBand.setSection (1, design);
        design.setHighPass (sampleRate, bottom, 0.6);
        ageBand.setSection (2, design);
    }

    const float fs = static_cast<float> (sampleRate);
    const float centre = static_cast<float> (sampleRate * kCentreDelaySeconds);
    const float wowStep = 0.55f / fs, flutterStep = 6.3f / fs, driftCoeff = 3.0f / fs;
    const float wowDepth = 0.0028f * fs, flutterDepth = 0.00035f * fs, driftDepth = 0.0012f * fs;
    const float rightOffset = fs * 0.0002f;
    const int32_t driftPeriod = static_cast<int32_t> (sampleRate * 0.25);

    float wp = wowPhase, fp = flutterPhase, dt = drift, dtTarget = driftTarget;
    int32_t countdown = driftCountdown;
    float nlp = noiseLowPass, pop = popLevel, sign = popSign;
    XorShift32 rng = random;
    Smoother sw = wow, sn = noise, sa = age;
    Biquad hiss = hissFilter;
    StaggeredBiquads<3> band = ageBand;
    // tanh(drive) and the hiss gain only change while EDAD and RUIDO glide.
    float lastDrive = -1.0f, makeup = 0.0f, lastNoise = -1.0f, hissGain = 0.0f;

    // Two passes per chunk: first the control path (modulation, noise, drive), then the audio
    // path. Each loop is short enough for the processor to overlap many samples of it. The audio
    // path works on two frames at a time, {left, right} of frame k and of k + 1 in one vector,
    // except in the age band, whose sections run side by side instead.
    forEachChunk (left, right, n, [&] (float* const l, float* const r, int, int count)
    {
        float delayAt[chunkSize], delayRightAt[chunkSize], driveAt[chunkSize], makeupAt[chunkSize], widthAt[chunkSize], addedAt[chunkSize];

        for (int k = 0; k < count; ++k)
        {
            const float d = sw.next(), c = sn.next(), e = sa.next();

            wp += wowStep;
            if (wp >= 1.0f)
                wp -= 1.0f;
            fp += flutterStep;
            if (fp >= 1.0f)
                fp -= 1.0f;

            if (--countdown <= 0)
            {
                countdown = driftPeriod;
                dtTarget = rng.nextBipolar();
            }
            dt += (dtTarget - dt) * driftCoeff;

            // The random source is drawn in a fixed order: drift, hiss, crackle test, pop.
            const float noiseSample = rng.nextBipolar();
            nlp = nlp * 0.97f + noiseSample * 0.03f;
            const float hissSample = hiss.process (2.0f * nlp + 0.6f * noiseSample);
            // Hiss gain 10^((26c - 58) / 20): -58 dB to -32 dB.
            if (c != lastNoise)
            {
                lastNoise = c;
                hissGain = c > 0.01f ? std::exp ((26.0f * c - 58.0f) * kDbToLog) : 0.0f;
            }
            const float hissOut = hissGain * hissSample;

            if (c > 0.02f && rng.nextBipolar() > 1.0f - 0.0009f * c)
            {
                pop = std::abs (rng.nextBipolar()) * 0.7f + 0.3f;
                sign = rng.nextBipolar() > 0.0f ? 1.0f : -1.0f;
            }
            const float popOut = pop * sign * 0.12f * c;
            pop *= 0.82f;
            if (pop < 1e-12f)
                pop = 0.0f; // otherwise the decay ends stuck on the smallest denormal

            const Vec4 oscillators = fastSinCycles (Vec4 { wp, fp, 0.0f, 0.0f });
            const float delay = d * (wowDepth * oscillators[0] + flutterDepth * oscillators[1] + driftDepth * dt) + centre;
            const float drive = 1.0f + 2.2f * e;
            if (drive != lastDrive)
            {
                lastDrive = drive;
                makeup = 0.78f / fastTanh (drive);
            }
            delayAt[k] = delay;
            delayRightAt[k] = delay + rightOffset * d;
            driveAt[k] = drive;
            makeupAt[k] = makeup;
            widthAt[k] = 1.0f - 0.55f * e;
            addedAt[k] = hissOut + popOut;
        }

        // Pairs {left, right} per frame; an odd count's last frame fills both halves. Both frames
        // are written before the reads: the shortest delay (about 8 ms) reaches neither.
        float pairs[2 * chunkSize + 2];
        for (int k = 0; k < count; k += 2)
        {
            const int k1 = std::min (k + 1, count - 1);
            lineLeft.write (l[k]);
            lineRight.write (r[k]);
            if (k1 != k)
            {
                lineLeft.write (l[k1]);
                lineRight.write (r[k1]);
            }
            const int newer = k1 - k; // frame k reads as it would have before frame k1 was written
            const Vec4 taps = readCubic4 (lineLeft, lineRight, lineLeft, lineRight,
                                          Vec4 { delayAt[k], delayRightAt[k], delayAt[k1], delayRightAt[k1] },
                                          Int4 { newer, newer, 0, 0 });
            std::memcpy (pairs + 2 * k, &taps, sizeof taps);
        }

        band.process (pairs, pairs, count);

        for (int k = 0; k < count; k += 2)
        {
            const int k1 = std::min (k + 1, count - 1);
            const auto frames = [&] (const float* perFrame) { return Vec4 { perFrame[k], perFrame[k], perFrame[k1], perFrame[k1] }; };
            const Vec4 sides = fastTanh (frames (driveAt) * loadUnaligned (pairs + 2 * k)) * frames (makeupAt) + frames (addedAt);
            const Vec4 mid = (sides + shuffle<1, 0, 3, 2> (sides, sides)) * 0.5f;
            const Vec4 out = mid + (sides - mid) * frames (widthAt);
            l[k] = out[0];
            r[k] = out[1];
            if (k1 != k)
            {
                l[k1] = out[2];
                r[k1] = out[3];
            }
        }
    });
    wowPhase = wp;
    flutterPhase = fp;
    drift = dt;
    driftTarget = dtTarget;
    driftCountdown = countdown;
    noiseLowPass = nlp;
    popLevel = pop;
    popSign = sign;
    random = rng;
    wow = sw;
    noise = sn;
    age = sa;
    hissFilter = hiss;
    ageBand = band;
}
} // namespace ks
