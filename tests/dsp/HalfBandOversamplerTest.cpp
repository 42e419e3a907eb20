// The four-lane half-band oversampler against the JUCE oversampling stage it replaces.
#include <gtest/gtest.h>

#include <cmath>

#include <juce_dsp/juce_dsp.h>

#include "TestSignals.h"
#include "dsp/HalfBandOversampler.h"

TEST (HalfBandOversampler, GivesTheSamplesOfTheJuceStageUpAndDown)
{
    using Os = juce::dsp::Oversampling<float>;
    // Two channels and one 2x stage of the polyphase IIR half-band filter, at maximum quality and
    // without integer latency. initProcessing sizes it for 64-sample blocks.
    Os juceStage (2, 1, Os::filterHalfBandPolyphaseIIR, true, false);
    juceStage.initProcessing (64);
    ks::HalfBandOversampler lanes;
    lanes.prepare();

    // Loud noise, then a decay into silence, so that the JUCE stage's snapping to zero acts.
    const int length = 64 * 60;
    auto left = testsig::noise (length, 0.9f, 5u), right = testsig::noise (length, 0.9f, 6u);
    for (int i = length / 2; i < length; ++i)
    {
        const float fade = std::pow (0.9f, (float) (i - length / 2));
        left[(size_t) i] *= fade;
        right[(size_t) i] *= fade;
    }

    for (int start = 0; start < length; start += 64)
    {
        float* channels[2] { left.data() + start, right.data() + start };
        juce::dsp::AudioBlock<float> block (channels, 2, 64);
        // Our upsampled frames are taken first, because processSamplesDown writes the downsampled
        // result back into left and right through the same channel pointers.
        ks::Vec4 ours[64];
        for (int k = 0; k < 64; ++k)
            ours[k] = lanes.up (channels[0][k], channels[1][k]);

        auto up = juceStage.processSamplesUp (block);
        for (int k = 0; k < 64; ++k)
        {
            // Each Vec4 holds one input frame at 2x: lanes 0 and 1 are the even samples of left
            // and right, and lanes 2 and 3 are the odd ones.
            ASSERT_EQ (ours[k][0], up.getSample (0, 2 * k)) << start + k;
            ASSERT_EQ (ours[k][1], up.getSample (1, 2 * k)) << start + k;
            ASSERT_EQ (ours[k][2], up.getSample (0, 2 * k + 1)) << start + k;
            ASSERT_EQ (ours[k][3], up.getSample (1, 2 * k + 1)) << start + k;
        }

        juceStage.processSamplesDown (block);
        for (int k = 0; k < 64; ++k)
        {
            const ks::Vec4 down = lanes.down (ours[k]);
            // down() returns the left and right outputs in lanes 0 and 1, and every sample must be
            // bit-identical to JUCE's.
            ASSERT_EQ (down[0], channels[0][k]) << start + k;
            ASSERT_EQ (down[1], channels[1][k]) << start + k;
        }
        // Called once per 64-frame block, at the boundaries where the JUCE stage ends its blocks.
        lanes.endBlock();
    }
}
