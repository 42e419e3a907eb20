// Plain float versions of the six pedals, written step by step from their algorithms with
// std::tanh, std::sin and std::cos: no approximations, no values cached between samples, no
// vectorising. ReferenceTest.cpp holds the shipped pedals to them.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

#include <juce_dsp/juce_dsp.h>

#include "dsp/Biquad.h"
#include "dsp/DelayBuffer.h"
#include "dsp/KnobGate.h"
#include "dsp/Smoother.h"
#include "dsp/XorShift32.h"
#include "pedals/Pedal.h"

namespace reference
{
/** The per-sample tanh and oscillator sine of the references. With `nudge` non-zero each result
    moves by ±nudge (the sign a hash of the argument): that measures how far the algorithm's own
    float arithmetic carries an error the size of an approximation's. */
struct Math
{
    // Zero keeps every reference exact, because wobble returns 0 before doing any hashing.
    float nudge = 0.0f;

    // The error is keyed on the input x, not on the result, so the same argument always moves the
    // same way on every call.
    float tanh (float x) const { return std::tanh (x) + wobble (x); }

    /** sin(2π·cycles), the argument formed in double so the float phase's own sine is rounded
        once: 2π·phase in float alone is off by up to 7.4e-7, more than the approximations. */
    float sinCycles (float cycles) const
    {
        // The wobble is keyed on the float phase passed in, so every call with the same cycles
        // value is nudged the same way.
        return static_cast<float> (std::sin (2.0 * std::numbers::pi * static_cast<double> (cycles))) + wobble (cycles);
    }

    // Returns exactly +nudge or -nudge, never anything in between, so only the sign varies from
    // one argument to the next.
    float wobble (float x) const
    {
        if (nudge == 0.0f)
            return 0.0f;
        // memcpy reads the float's bit pattern as an integer without breaking the aliasing rules.
        uint32_t bits;
        std::memcpy (&bits, &x, sizeof bits);
        // The 32-bit product wraps modulo 2^32, and its top bit picks the sign, spreading
        // neighbouring bit patterns over both signs.
        return ((bits * 0x9E3779B1u) >> 31) != 0 ? nudge : -nudge;
    }
};

// Every reference carries its own Math, so a test can set nudge through this base without knowing
// which pedal it holds.
struct ReferencePedal : ks::Pedal
{
    Math math;
};

// Per block the chain runs: copy the dry input, upsample 2x, apply pre-emphasis, ramp the gain,
// saturate, downsample. Then DC blocking, the tone shelves and the makeup gain are applied, and
// the result is crossfaded with the dry copy.
struct Brasa final : ReferencePedal
{
    std::unique_ptr<juce::dsp::Oversampling<float>> oversampler;
    // Sized to maxBlockSize in prepare; process copies n samples into it, so n must not exceed
    // that size.
    std::vector<float> dry[2];
    ks::Biquad preEmphasis[2], lowShelf[2], highShelf[2], dcBlock[2];
    // The DC blocker's state runs in double: its pole is so close to 1 that float rounding of
    // the state would be amplified into the output.
    double dcState1[2] {}, dcState2[2] {};

    // Transposed direct form II. It takes only the coefficients from dcBlock[ch] and keeps its own
    // double state, so reset clears dcState1/dcState2 rather than dcBlock.
    float dcBlockProcess (int ch, float x) noexcept
    {
        const auto& c = dcBlock[ch];
        const double in = x;
        const double y = c.b0 * in + dcState1[ch];
        dcState1[ch] = c.b1 * in - c.a1 * y + dcState2[ch];
        dcState2[ch] = c.b2 * in - c.a2 * y;
        return (float) y;
    }
    // The gain ramps linearly across each oversampled block from the previous target to the new
    // one. For example, previousGain 1, targetGain 2 and n 64 give g = 1.5 at i = 64 of 128.
    float previousGain = 0.0f, targetGain = 0.0f;
    ks::Smoother mix;
    // Starts at -1, so the first tone value differs from it and the shelves get designed before
    // first use.
    float lastTone = -1.0f;

    void prepare (double rate, int maxBlockSize) override
    {
        sampleRate = rate;
        using Os = juce::dsp::Oversampling<float>;
        // Two channels, factor 2^1 = 2, half-band polyphase IIR filters, maximum quality, no
        // integer-latency rounding.
        oversampler = std::make_unique<Os> (2, 1, Os::filterHalfBandPolyphaseIIR, true, false);
        oversampler->initProcessing ((size_t) maxBlockSize);
        for (auto& d : dry)
            d.assign ((size_t) maxBlockSize, 0.0f);
        for (int ch = 0; ch < 2; ++ch)
        {
            // Designed at twice the rate because it filters the oversampled stream.
            preEmphasis[ch].setPeaking (2.0 * sampleRate, 900.0, 0.6, 3.0);
            // The DC blocker runs after downsampling, so it is designed at the base rate.
            dcBlock[ch].setHighPass (sampleRate, 18.0, 0.7071);
        }
        mix.setTimeConstant (sampleRate, 30.0);
        // Called last, so every filter state is cleared after its coefficients are set.
        reset();
    }

    void reset() noexcept override
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            preEmphasis[ch].clear();
            lowShelf[ch].clear();
            highShelf[ch].clear();
            dcState1[ch] = dcState2[ch] = 0.0;
        }
        oversampler->reset();
    }

    void process (float* left, float* right, int n, const float* knobs, double) noexcept override
    {
        // Drive rises quadratically from 0 to 36 dB. A knob of 0.5 gives 9 dB, which is a gain of
        // about 2.82.
        const float driveDb = 36.0f * knobs[0] * knobs[0];
        targetGain = std::pow (10.0f, driveDb / 20.0f);
        mix.target = knobs[2];
        // h runs from -1 to 1 over the knob range. Knob 1 gives a -6 dB shelf at 700 Hz and a +7
        // dB shelf at 2200 Hz; knob 0 mirrors both.
        if (ks::knobChanged (knobs[1], lastTone))
        {
            const double h = (knobs[1] - 0.5) * 2.0;
            for (int ch = 0; ch < 2; ++ch)
            {
                lowShelf[ch].setLowShelf (sampleRate, 700.0, -6.0 * h);
                highShelf[ch].setHighShelf (sampleRate, 2200.0, 7.0 * h);
            }
        }

        float* channels[2] { left, right };
        // The dry signal is saved first because processSamplesDown writes the saturated result
        // back into left and right.
        for (int ch = 0; ch < 2; ++ch)
            std::copy (channels[ch], channels[ch] + n, dry[ch].begin());

        juce::dsp::AudioBlock<float> block (channels, 2, (size_t) n);
        auto up = oversampler->processSamplesUp (block);
        // After 2x upsampling each channel holds 2n samples.
        for (int i = 0; i < 2 * n; ++i)
            for (int ch = 0; ch < 2; ++ch)
            {
                float& sample = up.getChannelPointer ((size_t) ch)[i];
                float x = preEmphasis[ch].process (sample);
                const float g = previousGain + ((float) i / (float) (2 * n)) * (targetGain - previousGain);
                x = x * g;
                // The term 0.18·x²/(1+|x|) adds an even-order asymmetry before tanh; at x = 1 it
                // adds 0.09.
                sample = math.tanh (x + 0.18f * x * x / (1.0f + std::abs (x)));
            }
        previousGain = targetGain;
        oversampler->processSamplesDown (block);

        // Makeup gain falls by 0.42 dB per dB of drive. At 36 dB of drive it is -15.12 dB, about
        // 0.175.
        const float e = std::pow (10.0f, (-0.42f * driveDb) / 20.0f);
        for (int k = 0; k < n; ++k)
        {
            const float m = mix.next();
            for (int ch = 0; ch < 2; ++ch)
            {
                // Here channels[ch][k] already holds the downsampled, saturated signal.
                const float w = highShelf[ch].process (lowShelf[ch].process (dcBlockProcess (ch, channels[ch][k])));
                const float d = dry[ch][(size_t) k];
                // A linear crossfade: m = 0 gives the dry input, m = 1 gives the wet signal scaled
                // by e.
                channels[ch][k] = d + (w * e - d) * m;
            }
        }
    }

    int tailSamples() const noexcept override { return 0; }
};

struct Polvo final : ReferencePedal
{
    ks::DelayBuffer lineLeft, lineRight;
    ks::Biquad highPass[2], lowPassA[2], lowPassB[2];
    ks::Biquad hissFilter;
    float noiseLowPass = 0.0f;
    float wowPhase = 0.0f, flutterPhase = 0.0f;
    float driftTarget = 0.0f, drift = 0.0f;
    int32_t driftCountdown = 0;
    ks::XorShift32 random { 0x12345678u };
    float popLevel = 0.0f, popSign = 1.0f;
    ks::Smoother wow, noise, age;
    float lastAge = -1.0f;

    // Builds two 50 ms lines with a 12 ms base read. A d of 1, with the sines and drift within ±1,
    // swings the read by up to 4.35 ms, plus 0.2 ms more on the right.
    void prepare (double rate, int) override
    {
        sampleRate = rate;
        lineLeft.prepare ((int) (sampleRate * 0.05));
        lineRight.prepare ((int) (sampleRate * 0.05));
        hissFilter.setHighPass (sampleRate, 1500.0, 0.5);
        wow.setTimeConstant (sampleRate, 60.0);
        noise.setTimeConstant (sampleRate, 60.0);
        age.setTimeConstant (sampleRate, 80.0);
        reset();
    }

    void reset() noexcept override
    {
        lineLeft.clear();
        lineRight.clear();
        for (int ch = 0; ch < 2; ++ch)
        {
            highPass[ch].clear();
            lowPassA[ch].clear();
            lowPassB[ch].clear();
        }
        hissFilter.clear();
    }

    void process (float* left, float* right, int n, const float* knobs, double) noexcept override
    {
        wow.target = knobs[0];
        noise.target = knobs[1];
        age.target = knobs[2];
        // F = 18000·(13/90)^a, running from 18 kHz at a = 0 to 2600 Hz at a = 1. The high-pass
        // moves from 20 to 180 Hz.
        if (ks::knobChanged (knobs[2], lastAge))
        {
            const double a = knobs[2];
            const double F = 18000.0 * std::pow (13.0 / 90.0, a);
            for (int ch = 0; ch < 2; ++ch)
            {
                lowPassA[ch].setLowPass (sampleRate, F, 0.6);
                lowPassB[ch].setLowPass (sampleRate, 1.15 * F, 0.55);
                highPass[ch].setHighPass (sampleRate, 20.0 * std::pow (9.0, a), 0.6);
            }
        }

        // The 12 ms base delay in samples, which is 576 at 48 kHz.
        const float C = (float) (sampleRate * 0.012);
        const float fs = (float) sampleRate;
        for (int k = 0; k < n; ++k)
        {
            const float d = wow.next(), c = noise.next(), e = age.next();

            // Wow at 0.55 Hz and flutter at 6.3 Hz, each kept in [0, 1).
            wowPhase += 0.55f / fs;
            if (wowPhase >= 1.0f)
                wowPhase -= 1.0f;
            flutterPhase += 6.3f / fs;
            if (flutterPhase >= 1.0f)
                flutterPhase -= 1.0f;

            // driftCountdown starts at 0, so the first sample draws a target; after that a new one
            // comes every 0.25 s. drift follows it through a one-pole with coefficient 3/fs.
            driftCountdown -= 1;
            if (driftCountdown <= 0)
            {
                driftCountdown = (int32_t) (sampleRate * 0.25);
                driftTarget = random.nextBipolar();
            }
            drift += (driftTarget - drift) * (3.0f / fs);

            const float r = random.nextBipolar();
            // The hiss is a one-pole-smoothed draw (weight 0.03) doubled, plus 0.6 of the raw
            // draw, all high-passed at 1500 Hz.
            noiseLowPass = noiseLowPass * 0.97f + r * 0.03f;
            const float hiss = hissFilter.process (2.0f * noiseLowPass + 0.6f * r);
            // Hiss level runs from -58 dB at c = 0 to -32 dB at c = 1, and is muted entirely at or
            // below c = 0.01.
            const float G = std::pow (10.0f, (26.0f * c - 58.0f) / 20.0f);
            const float hissOut = c > 0.01f ? G * hiss : 0.0f;

            // Only the random draw is gated on c > 0.02; the pop sounds and decays every sample
            // and a decayed pop ends at zero instead of lingering as a denormal.
            if (c > 0.02f)
            {
                const float q = random.nextBipolar();
                // A larger c lowers the threshold, so pops start more often.
                if (q > 1.0f - 0.0009f * c)
                {
                    popLevel = std::abs (random.nextBipolar()) * 0.7f + 0.3f;
                    popSign = random.nextBipolar() > 0.0f ? 1.0f : -1.0f;
                }
            }
            const float popOut = popLevel * popSign * 0.12f * c;
            // The pop falls by a factor of 0.82 each sample, and drops below 1e-12 within a few
            // hundred samples.
            popLevel = popLevel * 0.82f;
            if (popLevel < 1e-12f)
                popLevel = 0.0f;

            // The modulated read delay in samples, scaled by the smoothed wow knob d, on top of
            // the fixed base C.
            const float D = d * (0.0028f * fs * math.sinCycles (wowPhase) + 0.00035f * fs * math.sinCycles (flutterPhase)
                                 + 0.0012f * fs * drift)
                            + C;
            // tanh(g·x)/tanh(g) maps x = 1 to 1 for any drive g from 1 to 3.2, so age adds
            // curvature without changing full-scale level.
            const float g = 1.0f + 2.2f * e;

            lineLeft.write (left[k]);
            float x = highPass[0].process (lowPassB[0].process (lowPassA[0].process (lineLeft.read (D))));
            left[k] = math.tanh (g * x) / math.tanh (g) * 0.78f + hissOut + popOut;

            lineRight.write (right[k]);
            // The right channel reads 0.2 ms·d further back, which decorrelates the two channels
            // as wow rises.
            x = highPass[1].process (lowPassB[1].process (lowPassA[1].process (lineRight.read (D + fs * 0.0002f * d))));
            right[k] = math.tanh (g * x) / math.tanh (g) * 0.78f + hissOut + popOut;

            // Side is scaled by 1 - 0.55e, so at full age 45% of the stereo difference remains.
            const float mid = (left[k] + right[k]) * 0.5f;
            left[k] = mid + (left[k] - mid) * (1.0f - 0.55f * e);
            right[k] = mid + (right[k] - mid) * (1.0f - 0.55f * e);
        }
    }

    int tailSamples() const noexcept override { return (int) (sampleRate * 0.02); }
};

struct Marea final : ReferencePedal
{
    ks::DelayBuffer lineLeft, lineRight;
    float phase = 0.0f;
    ks::Smoother rate, depth, width;
    float feedbackLeft = 0.0f, feedbackRight = 0.0f;
    ks::Biquad lowPass[2];

    void prepare (double newRate, int) override
    {
        sampleRate = newRate;
        // 60 ms lines hold the longest read: 11.77 ms base plus a 5.8 ms span on the right.
        lineLeft.prepare ((int) (sampleRate * 0.06));
        lineRight.prepare ((int) (sampleRate * 0.06));
        rate.setTimeConstant (sampleRate, 80.0);
        depth.setTimeConstant (sampleRate, 60.0);
        width.setTimeConstant (sampleRate, 60.0);
        // Cut at 9 kHz, or 0.49·fs when that is lower, so the cutoff stays below Nyquist at low
        // rates.
        for (auto& f : lowPass)
            f.setLowPassUnclamped (sampleRate, std::min (0.49 * sampleRate, 9000.0), 0.7071);
        reset();
    }

    void reset() noexcept override
    {
        lineLeft.clear();
        lineRight.clear();
        feedbackLeft = feedbackRight = 0.0f;
        lowPass[0].clear();
        lowPass[1].clear();
    }

    void process (float* left, float* right, int n, const float* knobs, double) noexcept override
    {
        // LFO rate is 0.06·80^knob, from 0.06 Hz to 4.8 Hz.
        rate.target = 0.06f * std::pow (80.0f, knobs[0]);
        depth.target = knobs[1];
        width.target = knobs[2];
        const float fs = (float) sampleRate;
        for (int k = 0; k < n; ++k)
        {
            const float f = rate.next(), p = depth.next(), w = width.next();
            phase += f / fs;
            if (phase >= 1.0f)
                phase -= 1.0f;
            // Each line takes 0.12 of the previous sample's wet output as feedback.
            lineLeft.write (left[k] + 0.12f * feedbackLeft);
            lineRight.write (right[k] + 0.12f * feedbackRight);
            // The sweep span is 0.3 ms at depth 0 and 5.8 ms at depth 1. The left delay moves
            // between 11 ms and 11 ms plus the span.
            const float span = (p * 0.0055f + 0.0003f) * fs;
            const float delayLeft = (0.5f * math.sinCycles (phase) + 0.5f) * span + 0.011f * fs;
            const float wetLeft = lowPass[0].process (lineLeft.read (delayLeft));
            // Width offsets the right LFO by 0.5·w cycles, so w = 1 puts it in opposite phase; its
            // base is 7% longer than the left.
            const float delayRight = (0.5f * math.sinCycles (phase + 0.5f * w) + 0.5f) * span + 0.011f * fs * 1.07f;
            const float wetRight = lowPass[1].process (lineRight.read (delayRight));
            feedbackLeft = wetLeft;
            feedbackRight = wetRight;
            const float l = 0.64f * (left[k] + wetLeft);
            const float r = 0.64f * (right[k] + wetRight);
            const float mid = 0.5f * (l + r);
            // Side is boosted by up to 1.8x at full width, while mid is left unchanged.
            const float side = 0.5f * (l - r) * (1.0f + 0.8f * w);
            left[k] = mid + side;
            right[k] = mid - side;
        }
    }

    int tailSamples() const noexcept override { return 0; }
};

struct Gravedad final : ReferencePedal
{
    ks::DelayBuffer lineLeft, lineRight;
    float windowPhase = 0.0f;
    int32_t windowLength = 2048;
    ks::Smoother ratio, mix;
    ks::Biquad lowShelf[2], highShelf[2], formant[2];
    float lastForma = -2.0f;

    void prepare (double rate, int) override
    {
        sampleRate = rate;
        // The window is 45 ms. The lines hold two windows plus a margin, more than the longest
        // read of N + 2 samples.
        windowLength = (int32_t) (sampleRate * 0.045);
        lineLeft.prepare (2 * windowLength + 16);
        lineRight.prepare (2 * windowLength + 16);
        ratio.setTimeConstant (sampleRate, 25.0);
        mix.setTimeConstant (sampleRate, 30.0);
        reset();
    }

    void reset() noexcept override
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

    void process (float* left, float* right, int n, const float* knobs, double) noexcept override
    {
        // The knob is rounded to whole semitones from -12 to +12, and the ratio is 2^(s/12): for
        // example +12 gives 2.
        const float semitones = std::nearbyint (24.0f * knobs[0] - 12.0f);
        ratio.target = std::exp2 (semitones / 12.0f);
        mix.target = knobs[2];
        // Starts at -2, so the first FORMA value differs from it and the filters get designed.
        if (ks::knobChanged (knobs[1], lastForma))
        {
            const double h = (knobs[1] - 0.5) * 2.0;
            for (int ch = 0; ch < 2; ++ch)
            {
                lowShelf[ch].setLowShelf (sampleRate, 400.0, -6.0 * h);
                highShelf[ch].setHighShelf (sampleRate, 3000.0, 6.0 * h);
                // The formant peak moves from 450 Hz (h = -1) to 1800 Hz (h = 1).
                formant[ch].setPeaking (sampleRate, 900.0 * std::exp2 (h), 1.2, 2.5);
            }
        }

        const float N = (float) windowLength;
        ks::DelayBuffer* lines[2] { &lineLeft, &lineRight };
        float* channels[2] { left, right };
        for (int k = 0; k < n; ++k)
        {
            const float r = ratio.next(), m = mix.next();
            // With r = 1 the phase holds still and the delay stays fixed. With r = 2 the phase
            // drops by 1/N each sample, so the delay shrinks by one sample per sample and the read
            // advances twice as fast as the write.
            windowPhase += (1.0f - r) / N;
            while (windowPhase >= 1.0f)
                windowPhase -= 1.0f;
            while (windowPhase < 0.0f)
                windowPhase += 1.0f;
            // The second head sits half a window from the first, always inside [0, 1).
            float secondPhase = windowPhase + 0.5f;
            if (secondPhase >= 1.0f)
                secondPhase = windowPhase - 0.5f;
            // sin(π·phase) is the sine of half a cycle.
            const float sinPrimary = math.sinCycles (0.5f * windowPhase);
            const float sinSecondary = math.sinCycles (0.5f * secondPhase);
            // sin²(π·p) + sin²(π·(p ± 0.5)) = 1, so the two gains always sum to one. Each head is
            // silent at phase 0, where its delay jumps by a whole window.
            const float gainPrimary = sinPrimary * sinPrimary;
            const float gainSecondary = sinSecondary * sinSecondary;

            for (int ch = 0; ch < 2; ++ch)
            {
                const float dry = channels[ch][k];
                lines[ch]->write (dry);
                // Reads sit between 2 and N + 2 samples back.
                const float y = lines[ch]->read (windowPhase * N + 2.0f) * gainPrimary
                                + lines[ch]->read (secondPhase * N + 2.0f) * gainSecondary;
                const float wet = formant[ch].process (highShelf[ch].process (lowShelf[ch].process (y)));
                // Wet is lifted by 1.3 and crossfaded linearly with dry.
                channels[ch][k] = dry + (1.3f * wet - dry) * m;
            }
        }
    }

    int tailSamples() const noexcept override { return 0; }
};

struct Rebote final : ReferencePedal
{
    // Beats per echo, indexed by floor(TIEMPO·8). For example 0.125 gives index 1 (a triplet
    // eighth), 0.375 gives 3 (a dotted eighth) and 1.0 gives 7 (four beats).
    static constexpr float divisionBeats[8] { 0.25f, 1.0f / 3.0f, 0.5f, 0.75f, 1.0f, 1.5f, 2.0f, 4.0f };

    ks::DelayBuffer lineLeft, lineRight;
    ks::Biquad lowPassLeft, lowPassRight, highPassLeft, highPassRight;
    ks::Smoother delayTime, feedback;
    /** The echo time glides in double: a float one-pole stalls short of a long target. */
    double glide = 0.0;
    float lastDark = -1.0f;

    void prepare (double rate, int) override
    {
        sampleRate = rate;
        // 4.2 s lines hold the 4 s maximum echo.
        lineLeft.prepare ((int) (sampleRate * 4.2));
        lineRight.prepare ((int) (sampleRate * 4.2));
        delayTime.setTimeConstant (sampleRate, 160.0);
        feedback.setTimeConstant (sampleRate, 40.0);
        // The echo time starts at 0.3 s, so the first block glides from there to the knob's time.
        delayTime.current = delayTime.target = (float) (0.3 * sampleRate);
        glide = delayTime.current;
        reset();
    }

    void reset() noexcept override
    {
        lineLeft.clear();
        lineRight.clear();
        lowPassLeft.clear();
        lowPassRight.clear();
        highPassLeft.clear();
        highPassRight.clear();
    }

    void process (float* left, float* right, int n, const float* knobs, double bpm) noexcept override
    {
        const int index = std::clamp ((int) std::floor (knobs[0] * 8.0f), 0, 7);
        // With tempo held to 40..240 bpm, 1 beat at 100 bpm is 0.6 s, or 28800 samples at 48 kHz.
        const double seconds = divisionBeats[index] * 60.0 / std::clamp (bpm, 40.0, 240.0);
        // Limited to 20 ms..4 s: one bar at 40 bpm would be 6 s and becomes 4 s.
        delayTime.target = (float) std::clamp (seconds * sampleRate, 0.02 * sampleRate, 4.0 * sampleRate);
        // REPET. sets a loop gain of up to 0.9.
        feedback.target = knobs[1] * 0.9f;
        if (ks::knobChanged (knobs[2], lastDark))
        {
            const double dark = knobs[2];
            for (auto* f : { &lowPassLeft, &lowPassRight })
                f->setLowPass (sampleRate, 15000.0 * std::pow (13.0 / 150.0, dark), 0.6);
            for (auto* f : { &highPassLeft, &highPassRight })
                f->setHighPass (sampleRate, 110.0 + 220.0 * dark, 0.6);
        }

        for (int k = 0; k < n; ++k)
        {
            // Only delayTime's coefficient is used; its own next() is never called, and glide
            // carries the state in double.
            glide += ((double) delayTime.target - glide) * (double) delayTime.coeff;
            const float D = (float) glide;
            const float g = feedback.next();
            // Both taps are read before either line is written, so this sample's writes cannot
            // reach this sample's reads.
            const float tapLeft = lineLeft.read (D);
            const float tapRight = lineRight.read (D);
            // The left line takes the mono input plus the right tap, and the right line only the
            // left tap. An impulse therefore echoes left first, then right one echo later, and
            // tanh keeps every stored value inside (-1, 1).
            lineLeft.write (math.tanh (highPassLeft.process (lowPassLeft.process ((left[k] + right[k]) * 0.5f + g * tapRight))));
            // With g = 0 this line stores only zeros, so the right channel stays dry.
            lineRight.write (math.tanh (highPassRight.process (lowPassRight.process (g * tapLeft))));
            // Each echo is added to its channel at 0.55 over the unchanged dry signal.
            left[k] = left[k] + 0.55f * tapLeft;
            right[k] = right[k] + 0.55f * tapRight;
        }
        // Leaves delayTime.current equal to the glided time at the end of the block.
        delayTime.current = (float) glide;
    }

    // Reports an 8 s tail.
    int tailSamples() const noexcept override { return (int) (sampleRate * 8.0); }
};

struct Niebla final : ReferencePedal
{
    // Line lengths in samples at 48 kHz; prepare scales them by the actual rate.
    static constexpr int baseLineLength[8] { 1123, 1291, 1453, 1601, 1777, 1949, 2129, 2297 };
    static constexpr int baseDiffuserLength[4] { 142, 379, 107, 277 };

    ks::DelayBuffer lines[8];
    ks::DelayBuffer preDelay;
    float lineLength[8] {};
    float lineGain[8] {};
    ks::Biquad damping[8];
    ks::DelayBuffer diffusers[4];
    int32_t diffuserLength[4] {};
    float modPhase = 0.0f;
    ks::Biquad outHighPass[2];
    ks::Smoother size, mix;
    float lastSize = -1.0f, lastBright = -1.0f;

    void prepare (double rate, int) override
    {
        sampleRate = rate;
        const float r = (float) (sampleRate / 48000.0);
        for (int k = 0; k < 8; ++k)
        {
            lineLength[k] = r * (float) baseLineLength[k];
            // The margin covers reads up to 1.45 times the length plus the ±6-sample modulation.
            lines[k].prepare (64 + (int) (2.2f * lineLength[k]));
        }
        for (int d = 0; d < 4; ++d)
        {
            // Diffuser lengths are whole samples, read back with readInteger.
            diffuserLength[d] = (int32_t) (baseDiffuserLength[d] * sampleRate / 48000.0);
            diffusers[d].prepare (diffuserLength[d] + 4);
        }
        preDelay.prepare ((int) (sampleRate * 0.05));
        for (auto& f : outHighPass)
            f.setHighPass (sampleRate, std::min (160.0, 0.49 * sampleRate), 0.6);
        size.setTimeConstant (sampleRate, 120.0);
        mix.setTimeConstant (sampleRate, 40.0);
        reset();
    }

    void reset() noexcept override
    {
        for (auto& line : lines)
            line.clear();
        for (auto& diffuser : diffusers)
            diffuser.clear();
        preDelay.clear();
        for (auto& f : damping)
            f.clear();
        outHighPass[0].clear();
        outHighPass[1].clear();
    }

    void process (float* left, float* right, int n, const float* knobs, double) noexcept override
    {
        const float tamano = knobs[0], brillo = knobs[1];
        mix.target = knobs[2];
        // Both knobs share one redesign whenever either moves by more than 0.002.
        if (std::abs (tamano - lastSize) > 0.002f || std::abs (brillo - lastBright) > 0.002f)
        {
            lastSize = tamano;
            lastBright = brillo;
            // RT runs from 0.35 s to 7.85 s; scale runs from 0.55 to 1.45.
            const float RT = 0.35f + 7.5f * std::pow (tamano, 1.5f);
            const float scale = tamano * 0.9f + 0.55f;
            for (int k = 0; k < 8; ++k)
                lineGain[k] = std::pow (10.0f, -3.0f * scale * lineLength[k] / ((float) sampleRate * RT));
            // Damping cutoff runs from 1800 Hz at BRILLO 0 to 16 kHz at 1.
            const double cutoff = 1800.0 * std::pow (80.0 / 9.0, (double) brillo);
            for (auto& f : damping)
                f.setLowPass (sampleRate, cutoff, 0.5);
            size.target = scale;
        }

        // An 18 ms predelay on the mono input.
        const float P = (float) sampleRate * 0.018f;
        for (int k = 0; k < n; ++k)
        {
            const float s = size.next(), m = mix.next();
            modPhase += (float) (0.31 / sampleRate);
            if (modPhase >= 1.0f)
                modPhase -= 1.0f;

            preDelay.write ((left[k] + right[k]) * 0.5f);
            float x = preDelay.read (P);
            for (int d = 0; d < 4; ++d)
            {
                // Four allpasses in series with coefficient 0.62, each feeding the input plus 0.62
                // of its tap back in, smear the input before the lines.
                const float delayed = diffusers[d].readInteger (diffuserLength[d]);
                const float v = x + 0.62f * delayed;
                diffusers[d].write (v);
                x = delayed - 0.62f * v;
            }

            float o[8];
            for (int j = 0; j < 8; ++j)
            {
                const float mu = j < 2 ? 6.0f * math.sinCycles (0.37f * (float) j + modPhase) : 0.0f;
                o[j] = damping[j].process (lines[j].read (s * lineLength[j] + mu));
            }
            // Subtracting 2/8 of the sum from each output is a Householder reflection, which mixes
            // all lines without changing energy, so lineGain alone sets the decay.
            const float S = 0.25f * (o[0] + o[1] + o[2] + o[3] + o[4] + o[5] + o[6] + o[7]);
            for (int j = 0; j < 8; ++j)
                lines[j].write ((o[j] - S) * lineGain[j] + (j % 2 == 0 ? 0.35f : -0.35f) * x);

            // Even lines feed the left output and odd lines the right, each high-passed at 160 Hz.
            const float wetLeft = outHighPass[0].process ((o[0] + o[2] + o[4] + o[6]) * 0.5f);
            const float wetRight = outHighPass[1].process ((o[1] + o[3] + o[5] + o[7]) * 0.5f);
            // An equal-power crossfade: m = 0.5 gives cos = sin ≈ 0.707 for both paths.
            const float a = m * std::numbers::pi_v<float> / 2.0f;
            left[k] = std::cos (a) * left[k] + 1.3f * std::sin (a) * wetLeft;
            right[k] = std::cos (a) * right[k] + 1.3f * std::sin (a) * wetRight;
        }
    }

    // Reports a 9 s tail.
    int tailSamples() const noexcept override { return (int) (sampleRate * 9.0); }
};
} // namespace reference
