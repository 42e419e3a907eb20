// All six pedals through the processor: any chain order stays finite, each pedal fades in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "ProcessorHarness.h"
#include "TestSignals.h"
#include "engine/KestoProcessor.h"

namespace
{
constexpr double fs = 48000.0;

// Both channels go through the processor together; only the result's left and right vectors are
// read below.
testsig::Stereo render (KestoProcessor& proc, const std::vector<float>& left, const std::vector<float>& right)
{
    return testsig::renderThrough (proc, left, right);
}

juce::String on (int pedal) { return kesto::pedalOnParamId (pedal); }
juce::String knob (int pedal, int k) { return kesto::knobParamId (pedal, k); }
} // namespace

TEST (Chain, AllSixPedalsOnInShuffledOrdersStayFiniteAndBounded)
{
    // A fixed seed makes the four shuffled orders the same on every run, so a failing trial can be
    // repeated.
    std::mt19937 shuffler (2024u);
    for (int trial = 0; trial < 4; ++trial)
    {
        kesto::PedalOrder order { 0, 1, 2, 3, 4, 5 };
        std::shuffle (order.begin(), order.end(), shuffler);
        KestoProcessor proc;
        for (int p = 0; p < 6; ++p)
        {
            proc.setParameterValue (on (p), 1.0f);
            for (int k = 0; k < 3; ++k)
                proc.setParameterValue (knob (p, k), (float) ((p + k + trial) % 3) / 2.0f);
        }
        proc.setPedalOrder (order);
        proc.prepareToPlay (fs, 512);

        // Left and right get noise from different seeds (5 + trial and 50 + trial), so the two
        // channels differ.
        const auto in = testsig::noise ((int) (3 * fs), 0.7f, 5u + (uint32_t) trial);
        const auto out = render (proc, in, testsig::noise ((int) (3 * fs), 0.7f, 50u + (uint32_t) trial));
        bool finite = true;
        for (size_t i = 0; i < out.left.size(); ++i)
            finite = finite && std::isfinite (out.left[i]) && std::isfinite (out.right[i]);
        EXPECT_TRUE (finite) << "trial " << trial;
        EXPECT_LT (std::max (testsig::peak (out.left), testsig::peak (out.right)), 4.0) << "trial " << trial;
        // An RMS above 0.01 shows the chain still passes sound, not just that it stays bounded.
        EXPECT_GT (testsig::rms (out.left, (int) fs), 0.01) << "trial " << trial;
    }
}

class ChainFade : public ::testing::TestWithParam<int>
{
};

TEST_P (ChainFade, SwitchingAPedalOnFadesItIn)
{
    const int pedal = GetParam();
    // Settings that make each pedal's change immediate and plain to hear.
    const float knobs[6][3] { { 1.0f, 0.5f, 1.0f }, { 0.5f, 0.0f, 0.5f }, { 0.5f, 1.0f, 0.0f },
                              { 1.0f, 0.5f, 1.0f }, { 0.0f, 0.5f, 0.0f }, { 0.5f, 0.5f, 1.0f } };
    // The two processors get the same knobs and input, and only one has the pedal switched on, so
    // subtracting their outputs leaves only that pedal's effect.
    KestoProcessor withPedal, without;
    for (auto* proc : { &withPedal, &without })
    {
        for (int k = 0; k < 3; ++k)
            proc->setParameterValue (knob (pedal, k), knobs[pedal][k]);
        proc->prepareToPlay (fs, 512);
    }
    // Twenty 512-sample blocks (10240 samples) let both processors settle before the switch, then
    // 24000 samples follow it.
    const int before = 512 * 20, after = (int) (0.5 * fs);
    const auto in = testsig::sine (220.0, fs, before + after, 0.5f);
    const std::vector<float> head (in.begin(), in.begin() + before), tail (in.begin() + before, in.end());
    render (withPedal, head, head);
    render (without, head, head);

    // The pedal is switched on only between the two renders, so the fade starts at the first
    // sample of the tail.
    withPedal.setParameterValue (on (pedal), 1.0f);
    const auto a = render (withPedal, tail, tail);
    const auto b = render (without, tail, tail);
    std::vector<float> change (a.left.size());
    for (size_t i = 0; i < change.size(); ++i)
        change[i] = a.left[i] - b.left[i];

    // The 25 ms fade reaches 4 % in the first millisecond; without it the full change would jump in.
    const double overall = testsig::peak (change);
    EXPECT_GT (overall, 0.02);
    // At 48 kHz the first millisecond is 48 samples.
    const std::vector<float> firstMs (change.begin(), change.begin() + (long) (0.001 * fs));
    EXPECT_LT (testsig::peak (firstMs), 0.1 * overall);
}

// Each instance is named after its pedal rather than its index.
INSTANTIATE_TEST_SUITE_P (EveryPedal, ChainFade, ::testing::Range (0, 6),
                          [] (const auto& test) { return std::string (kesto::pedalNames[(size_t) test.param]); });
