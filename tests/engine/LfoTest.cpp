// LFOs measured: cycle length, shapes, modulation and clamping, host sync and random steps.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/KestoProcessor.h"
#include "engine/LfoBank.h"

namespace
{
constexpr double fs = 48000.0;

struct Bank
{
    LfoBank bank;
    std::array<LfoSettings, 3> settings {};
    std::array<float, 18> base {}, modulated {};

    /** Free-running sub-blocks of 64; returns the number of samples until LFO 0 wraps. */
    int samplesUntilWrap (double bpm)
    {
        const HostTime host { bpm, 0.0, false };
        float previous = bank.lfos[0].phase;
        for (int samples = 64; samples < 10 * (int) fs; samples += 64)
        {
            bank.update (0, 64, fs, host, settings, base, modulated);
            if (bank.lfos[0].phase < previous)
                return samples;
            previous = bank.lfos[0].phase;
        }
        return -1;
    }
};
} // namespace

TEST (Lfo, AQuarterNoteCycleLastsSixTenthsOfASecondAtOneHundredBpm)
{
    const std::tuple<int, double, double> cases[] { { 2, 100.0, 0.6 }, { 0, 120.0, 0.125 }, { 5, 100.0, 4.8 }, { 4, 60.0, 4.0 } };
    for (auto [rate, bpm, seconds] : cases)
    {
        Bank b;
        b.settings[0].rate = rate;
        b.samplesUntilWrap (bpm); // from phase 0 the first wrap is one full cycle
        EXPECT_NEAR (b.samplesUntilWrap (bpm) / fs, seconds, 64.0 / fs) << "rate " << rate;
    }
}

TEST (Lfo, ShapesFollowSineTriangleRoundedSquareAndRandomGlide)
{
    const struct { int shape; float phase; float expected; } cases[] {
        { 0, 0.0f, 0.0f }, { 0, 0.25f, 1.0f }, { 0, 0.75f, -1.0f },
        { 1, 0.0f, -1.0f }, { 1, 0.25f, 0.0f }, { 1, 0.5f, 1.0f }, { 1, 0.75f, 0.0f },
        { 2, 0.25f, (float) std::tanh (8.0) }, { 2, 0.75f, (float) -std::tanh (8.0) }, { 2, 0.01f, (float) std::tanh (8.0 * std::sin (0.02 * M_PI)) },
        { 3, 0.0f, -0.5f }, { 3, 0.125f, 0.25f }, { 3, 0.25f, 1.0f }, { 3, 0.9f, 1.0f }, { 7, 0.9f, 1.0f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (LfoBank::shapeValue (c.shape, c.phase, -0.5f, 1.0f), c.expected, 1e-5) << c.shape << " @ " << c.phase;
}

TEST (Lfo, ModulatesItsTargetByHalfTheDepthAroundTheKnobAndClampsEachAddition)
{
    Bank b;
    b.base.fill (0.5f);
    b.base[4] = 0.9f;
    b.settings[0] = { 0, 0, 5, 0.5f }; // sine, 1/16, knob slot 4
    b.settings[1] = { 0, 0, 0, 1.0f }; // no target: runs but moves nothing
    b.settings[2] = { 0, 0, 7, 0.0f }; // depth 0: moves nothing
    float hi = 0.0f, lo = 1.0f;
    for (int i = 0; i < 200; ++i)
    {
        b.bank.update (0, 64, fs, { 120.0, 0.0, false }, b.settings, b.base, b.modulated);
        hi = std::max (hi, b.modulated[4]);
        lo = std::min (lo, b.modulated[4]);
        for (int k = 0; k < 18; ++k)
            if (k != 4)
            {
                ASSERT_EQ (b.modulated[(size_t) k], b.base[(size_t) k]);
            }
    }
    EXPECT_EQ (hi, 1.0f);            // 0.9 + 0.25 clamped
    EXPECT_NEAR (lo, 0.65f, 0.002f); // 0.9 - 0.25
    EXPECT_NE (b.bank.lfos[1].value, 0.0f);
}

TEST (Lfo, TwoLfosWithOppositeValuesOnOneKnobCancel)
{
    Bank b;
    b.base.fill (0.5f);
    b.settings[0] = { 0, 2, 1, 0.6f };
    b.settings[1] = { 0, 2, 1, 0.6f };
    b.bank.lfos[1].phase = 0.5f; // half a cycle apart: opposite sines
    for (int i = 0; i < 50; ++i)
    {
        b.bank.update (0, 64, fs, { 100.0, 0.0, false }, b.settings, b.base, b.modulated);
        EXPECT_NEAR (b.modulated[0], 0.5f, 1e-5);
    }
}

TEST (Lfo, FollowsAPlayingHostAndDrawsANewRandomLevelOnABackwardsJump)
{
    Bank b;
    b.settings[0] = { 3, 2, 0, 0.0f }; // random, one beat per cycle
    const auto step = [&] (double ppq, int offset = 0)
    {
        b.bank.update (offset, 64, fs, { 120.0, ppq, true }, b.settings, b.base, b.modulated);
        return b.bank.lfos[0].phase;
    };
    EXPECT_NEAR (step (3.25), 0.25f, 1e-6);
    EXPECT_NEAR (step (3.25, 2400), 0.35f, 1e-6); // 50 ms later at 120 bpm = 0.1 beat
    EXPECT_EQ (b.bank.lfos[0].value, 0.0f);        // random starts at 0 until the first wrap
    EXPECT_NEAR (step (-0.5), 0.5f, 1e-6);         // negative positions wrap into [0, 1)

    const float before = b.bank.lfos[0].randomCurrent;
    step (10.9);
    step (10.2); // a loop back: 0.9 -> 0.2 counts as a wrap
    EXPECT_NE (b.bank.lfos[0].randomCurrent, before);
    EXPECT_EQ (b.bank.lfos[0].randomPrevious, before);
    const float held = b.bank.lfos[0].randomCurrent;
    step (10.4); // forwards within the cycle: no new level
    EXPECT_EQ (b.bank.lfos[0].randomCurrent, held);
}

TEST (Lfo, TheProcessorPublishesLfoValuesAndModulatedKnobs)
{
    KestoProcessor proc;
    proc.setParameterValue ("l0_target", 16.0f); // NIEBLA - TAMANO
    proc.setParameterValue ("l0_depth", 1.0f);
    proc.prepareToPlay (fs, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    float lo = 1.0f, hi = 0.0f;
    for (int i = 0; i < 60; ++i) // 0.64 s: more than one 0.6 s cycle
    {
        buffer.clear();
        proc.processBlock (buffer, midi);
        const float v = proc.getPublished().modulatedKnob[15].load();
        lo = std::min (lo, v);
        hi = std::max (hi, v);
        EXPECT_NEAR (v, std::clamp (0.75f + 0.5f * proc.getPublished().lfoValue[0].load(), 0.0f, 1.0f), 1e-6);
        // Untargeted knobs are exactly their parameters.
        EXPECT_EQ (proc.getPublished().modulatedKnob[0].load(), proc.getParameterTree().getRawParameterValue ("p0_k0")->load());
    }
    EXPECT_EQ (hi, 1.0f);
    EXPECT_LT (lo, 0.3f);
}
