// Hosts that do odd things: prepare twice at different rates, process after releasing, send
// empty blocks, blocks larger than prepared, a mono input into a stereo output. The echo of
// REBOTE (0.6 s at the free-running 100 BPM) must come when and as loud as from a processor
// prepared once, plainly, at that rate.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "TestSignals.h"
#include "engine/KestoProcessor.h"

namespace
{
struct Echo
{
    double seconds = 0.0, level = 0.0;
    float quietBefore = 0.0f; // the largest output sample before the impulse
    bool finite = true;
};

/** Five seconds of silence (the echo-time glide settles), an impulse on the left input, one
    second more, in host blocks of `block` with an empty block in front of each. The right
    input carries noise when `rightNoise`: a host's mono input leaves anything there. */
Echo echoOf (KestoProcessor& proc, double rate, int block, bool rightNoise = false)
{
    const int start = (int) (5.0 * rate), length = start + (int) rate;
    std::vector<float> left ((size_t) length), right = rightNoise ? testsig::noise (length, 0.5f) : std::vector<float> ((size_t) length);
    left[(size_t) start] = 1.0f;
    if (! rightNoise)
        right[(size_t) start] = 1.0f;

    juce::MidiBuffer midi;
    juce::AudioBuffer<float> empty (2, 0);
    for (int at = 0; at < length; at += block)
    {
        proc.processBlock (empty, midi);
        const int n = std::min (block, length - at);
        float* channels[2] { left.data() + at, right.data() + at };
        juce::AudioBuffer<float> buffer (channels, 2, n);
        proc.processBlock (buffer, midi);
    }

    Echo e;
    size_t loudest = 0;
    for (size_t i = 0; i < left.size(); ++i)
    {
        e.finite = e.finite && std::isfinite (left[i]) && std::isfinite (right[i]);
        if (i < (size_t) start)
            e.quietBefore = std::max (e.quietBefore, std::max (std::abs (left[i]), std::abs (right[i])));
        if (i > (size_t) (start + 0.3 * rate) && std::abs (left[i]) > std::abs (left[loudest]))
            loudest = i;
    }
    e.seconds = (double) ((int) loudest - start) / rate;
    e.level = std::abs (left[loudest]);
    return e;
}

struct HostCase
{
    const char* name;
    std::function<void (KestoProcessor&)> before; // what the host did first
    double rate;
    int block;
    bool monoIn = false;
};
} // namespace

TEST (HostileHost, TheEchoKeepsItsTimeWhateverTheHostDoesFirst)
{
    const HostCase cases[] {
        { "prepared at 44.1 kHz, run, then prepared at 96 kHz",
          [] (KestoProcessor& p) { p.prepareToPlay (44100.0, 512); echoOf (p, 44100.0, 512); p.prepareToPlay (96000.0, 512); },
          96000.0, 512 },
        { "processing after releaseResources",
          [] (KestoProcessor& p) { p.prepareToPlay (48000.0, 512); echoOf (p, 48000.0, 512); p.releaseResources(); },
          48000.0, 512 },
        { "blocks of 8192 after preparing for 64",
          [] (KestoProcessor& p) { p.prepareToPlay (48000.0, 64); }, 48000.0, 8192 },
        { "blocks of 1000 after preparing for 1",
          [] (KestoProcessor& p) { p.prepareToPlay (44100.0, 1); }, 44100.0, 1000 },
        { "a mono input into a stereo output, prepared twice",
          [] (KestoProcessor& p)
          {
              p.prepareToPlay (96000.0, 256);
              p.prepareToPlay (48000.0, 256);
          },
          48000.0, 256, true },
    };
    auto setUp = [] (KestoProcessor& proc)
    {
        proc.setParameterValue ("p4_on", 1.0f);
        proc.setParameterValue ("p4_k0", 0.5f); // a quarter note
        proc.setParameterValue ("p4_k1", 0.0f); // one echo
    };
    for (const auto& c : cases)
    {
        KestoProcessor plain;
        setUp (plain);
        plain.prepareToPlay (c.rate, 512);
        const auto expected = echoOf (plain, c.rate, 512);
        ASSERT_NEAR (expected.seconds, 0.6, 0.003) << c.name;
        ASSERT_GT (expected.level, 0.01) << c.name;

        KestoProcessor proc;
        if (c.monoIn)
        {
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (juce::AudioChannelSet::mono());
            layout.outputBuses.add (juce::AudioChannelSet::stereo());
            ASSERT_TRUE (proc.setBusesLayout (layout)) << c.name;
        }
        setUp (proc);
        c.before (proc);

        const auto e = echoOf (proc, c.rate, c.block, c.monoIn);
        EXPECT_TRUE (e.finite) << c.name;
        EXPECT_NEAR (e.seconds, expected.seconds, 1.5 / c.rate) << c.name;
        EXPECT_NEAR (e.level, expected.level, 0.02 * expected.level) << c.name;
        // A mono host's second channel never reaches the output.
        EXPECT_LT (e.quietBefore, 1e-6f) << c.name;
    }
}
