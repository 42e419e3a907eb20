// Phase, shapes and knob modulation of the three LFOs.
#include "engine/LfoBank.h"

#include <algorithm>
#include <cmath>
#include <numbers>

// Indexes beyond 0..5 clamp to the ends: -3 gives 0.25 beats per cycle, and 9 gives 8.
float LfoBank::beatsPerCycle (int rateIndex) noexcept
{
    static constexpr float beats[] { 0.25f, 0.5f, 1.0f, 2.0f, 4.0f, 8.0f };
    return beats[std::clamp (rateIndex, 0, 5)];
}

float LfoBank::shapeValue (int shape, float phase, float randomPrevious, float randomCurrent) noexcept
{
    constexpr float twoPi = 2.0f * std::numbers::pi_v<float>;
    switch (shape)
    {
        case 0: return std::sin (twoPi * phase);
        case 1: return phase < 0.5f ? 4.0f * phase - 1.0f : 3.0f - 4.0f * phase;
        case 2: return std::tanh (8.0f * std::sin (twoPi * phase)); // a rounded square
        default:
        {
            // Glide to the new random level during the first quarter of the cycle, then hold.
            const float t = std::clamp (4.0f * phase, 0.0f, 1.0f);
            // Smoothstep: at phase 0.125, t is 0.5 and the output is halfway between the levels;
            // from phase 0.25 on it holds randomCurrent.
            return randomPrevious + (randomCurrent - randomPrevious) * t * t * (3.0f - 2.0f * t);
        }
    }
}

void LfoBank::update (int offset, int numSamples, double sampleRate, const HostTime& host,
                      const std::array<LfoSettings, kesto::numLfos>& settings,
                      const std::array<float, kesto::numKnobSlots>& baseKnobs,
                      std::array<float, kesto::numKnobSlots>& modulatedKnobs) noexcept
{
    modulatedKnobs = baseKnobs;

    for (size_t i = 0; i < lfos.size(); ++i)
    {
        auto& lfo = lfos[i];
        const auto& set = settings[i];
        const double beats = beatsPerCycle (set.rate);
        bool wrapped = false;

        if (host.playing)
        {
            // While playing, the phase follows the host position plus the offset in quarter notes;
            // at position 3 with offset 0 and two beats per cycle, x is 1.5 and the phase is 0.5.
            const double x = (host.positionQuarterNotes + (offset / sampleRate) * host.bpm / 60.0) / beats;
            double p = x - std::trunc (x);
            // trunc leaves a negative remainder before the song start, so an x of -0.25 becomes
            // 0.75.
            if (p < 0.0)
                p += 1.0;
            const auto phase = static_cast<float> (p);
            // Only a drop of more than half a cycle counts as a wrap.
            wrapped = lfo.phase - 0.5f > phase;
            lfo.phase = phase;
        }
        else
        {
            // Free-running: at 120 BPM, 48 kHz and one beat per cycle, 480 samples advance the
            // phase by 0.02.
            lfo.phase += static_cast<float> ((host.bpm / 60.0) * numSamples / beats / sampleRate);
            if (lfo.phase >= 1.0f)
            {
                lfo.phase -= std::floor (lfo.phase);
                wrapped = true;
            }
        }

        if (wrapped)
        {
            lfo.randomPrevious = lfo.randomCurrent;
            lfo.randomCurrent = lfo.random.nextBipolar();
        }

        // NaN fails both comparisons, so it is reset here too.
        if (! (lfo.phase >= 0.0f && lfo.phase <= 1.0f)) // a host position or tempo beyond reason
            lfo.phase = 0.0f;
        lfo.value = shapeValue (set.shape, lfo.phase, lfo.randomPrevious, lfo.randomCurrent);

        // The target is one-based; 0 leaves every knob at its base.
        if (set.target > 0 && set.target <= kesto::numKnobSlots && set.depth > 0.0f)
        {
            float& m = modulatedKnobs[(size_t) (set.target - 1)];
            m = std::clamp (m + set.depth * 0.5f * lfo.value, 0.0f, 1.0f);
        }
    }
}
