// The same output however the host cuts its blocks: every factory preset and seeded magic rolls,
// at fixed, odd and varying block lengths, against blocks of 512; and parameter changes that
// land on the same grid cell.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "TestSignals.h"
#include "engine/KestoProcessor.h"
#include "presets/FactoryPresets.h"
#include "presets/MagicRandomiser.h"

using namespace kesto;

namespace
{
constexpr double fs = 48000.0;
constexpr int numFrames = 14400; // 0.3 s: a noise burst, then what rings after it

/** A host with a tempo that is not playing, as kesto-render's: the LFOs run free at 120 BPM. */
struct TempoPlayHead final : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (120.0);
        info.setIsPlaying (false);
        return info;
    }
};

/** Block lengths: a fixed size, or a list that repeats. */
using Blocks = std::vector<int>;

/** A host that changes its block length every block, from 1 to well over a cell. */
Blocks varyingBlocks (int longest)
{
    juce::Random random (27);
    Blocks lengths;
    for (int i = 0; i < 97; ++i)
        lengths.push_back (1 + random.nextInt (longest));
    return lengths;
}

struct Stereo
{
    std::vector<float> left, right;
};

/** A burst of noise, then silence. */
Stereo burst()
{
    Stereo x { testsig::noise (numFrames, 0.5f, 11u), testsig::noise (numFrames, 0.5f, 12u) };
    std::fill (x.left.begin() + numFrames / 2, x.left.end(), 0.0f);
    std::fill (x.right.begin() + numFrames / 2, x.right.end(), 0.0f);
    return x;
}

/** A parameter write before the first block that starts at or after `atFrame`. */
struct Change
{
    int atFrame;
    const char* id;
    float value;
};

/** The sound's parameters are set after prepareToPlay, as a host sends them once playing has
    started, so the pedals, bands and MIX fade in during the render. */
Stereo render (const std::function<void (KestoProcessor&)>& setSound, const Blocks& blocks,
               const std::vector<Change>& changes = {})
{
    TempoPlayHead head;
    KestoProcessor p;
    p.setPlayHead (&head);
    p.prepareToPlay (fs, 512);
    setSound (p);

    auto out = burst();
    juce::MidiBuffer midi;
    size_t next = 0;
    for (int start = 0, b = 0; start < numFrames; ++b)
    {
        for (; next < changes.size() && changes[next].atFrame <= start; ++next)
            p.setParameterValue (changes[next].id, changes[next].value);
        const int n = std::min (blocks[(size_t) b % blocks.size()], numFrames - start);
        float* channels[2] { out.left.data() + start, out.right.data() + start };
        juce::AudioBuffer<float> buffer (channels, 2, n);
        p.processBlock (buffer, midi);
        start += n;
    }
    p.setPlayHead (nullptr);
    return out;
}

/** The first frame where two renders differ, or -1; `worstDb` their largest difference
    against the reference's peak. */
int firstDifference (const Stereo& a, const Stereo& reference, double& worstDb)
{
    int first = -1;
    double worst = 0.0, peak = 1e-30;
    for (int i = 0; i < numFrames; ++i)
    {
        const auto k = (size_t) i;
        if ((a.left[k] != reference.left[k] || a.right[k] != reference.right[k]) && first < 0)
            first = i;
        worst = std::max (worst, (double) std::max (std::abs (a.left[k] - reference.left[k]),
                                                    std::abs (a.right[k] - reference.right[k])));
        peak = std::max (peak, (double) std::max (std::abs (reference.left[k]), std::abs (reference.right[k])));
    }
    worstDb = testsig::toDb (worst / peak);
    return first;
}

void setSound (KestoProcessor& p, const PresetState& s)
{
    p.setPedalOrder (s.order);
    for (int i = 0; i < numPedals; ++i)
    {
        p.setParameterValue (pedalOnParamId (i), s.on[(size_t) i] ? 1.0f : 0.0f);
        for (int k = 0; k < numKnobsPerPedal; ++k)
            p.setParameterValue (paramId (paramIndex::knob (i, k)), s.knobs[(size_t) (i * numKnobsPerPedal + k)]);
    }
    for (int b = 0; b < numBands; ++b)
    {
        p.setParameterValue (paramId (paramIndex::bandGain (b)), s.bandGain[(size_t) b]);
        p.setParameterValue (paramId (paramIndex::bandMute (b)), s.bandMute[(size_t) b] ? 1.0f : 0.0f);
        p.setParameterValue (paramId (paramIndex::bandSolo (b)), s.bandSolo[(size_t) b] ? 1.0f : 0.0f);
    }
    for (int i = 0; i < numLfos; ++i)
    {
        p.setParameterValue (paramId (paramIndex::lfoShape (i)), (float) s.lfoShape[(size_t) i]);
        p.setParameterValue (paramId (paramIndex::lfoRate (i)), (float) s.lfoRate[(size_t) i]);
        p.setParameterValue (paramId (paramIndex::lfoTarget (i)), (float) s.lfoTarget[(size_t) i]);
        p.setParameterValue (paramId (paramIndex::lfoDepth (i)), s.lfoDepth[(size_t) i]);
    }
}

struct Sound
{
    juce::String name;
    std::function<void (KestoProcessor&)> set;
};

/** The twelve factory presets, then 50 rolls over every style and intensity; a few rolls also
    move MIX and the gains, so that the dry path and the gain smoothers are in play. */
std::vector<Sound> everySound()
{
    std::vector<Sound> sounds;
    for (const auto& preset : createFactoryPresets())
        sounds.push_back ({ preset.name, [values = preset.values] (KestoProcessor& p)
        {
            for (const auto& [id, value] : values)
                p.setParameterValue (id, value);
        } });

    const char* styles[] { "VOCES", "MELODÍA", "808", "EXPERIM." };
    const char* intensities[] { "SUAVE", "MEDIO", "LOCO" };
    PresetState current;
    for (int seed = 1; seed <= 50; ++seed)
    {
        juce::ValueTree ui ("UI");
        ui.setProperty ("style", juce::String::fromUTF8 (styles[seed % 4]), nullptr);
        ui.setProperty ("inten", intensities[seed % 3], nullptr);
        juce::Random random (seed);
        current = generateMagicState (current, ui, random);
        sounds.push_back ({ "roll " + juce::String (seed) + " (" + current.name + ")", [s = current, seed] (KestoProcessor& p)
        {
            setSound (p, s);
            if (seed % 5 == 0)
            {
                p.setParameterValue ("mix", 0.6f);
                p.setParameterValue ("input", 4.0f);
                p.setParameterValue ("output", -3.0f);
            }
        } });
    }
    return sounds;
}
} // namespace

TEST (HostBlockSize, EveryPresetAndRollGivesTheSameSamplesAtAnyBlockLength)
{
    const std::vector<std::pair<const char*, Blocks>> hosts {
        { "1", { 1 } },       { "7", { 7 } },           { "64", { 64 } }, { "100", { 100 } },
        { "4096", { 4096 } }, { "varying", varyingBlocks (700) },
    };
    for (const auto& sound : everySound())
    {
        const auto reference = render (sound.set, { 512 });
        ASSERT_GT (testsig::peak (reference.left, numFrames / 2), 1e-6) << sound.name << ": nothing rings";
        for (const auto& [host, blocks] : hosts)
        {
            double worstDb = 0.0;
            const int first = firstDifference (render (sound.set, blocks), reference, worstDb);
            EXPECT_EQ (first, -1) << sound.name << ", blocks " << host << " against 512: first differs at " << first
                                  << ", by up to " << worstDb << " dB of the peak";
        }
    }
}

// A host's parameter writes arrive between blocks; wherever the block boundary falls inside a
// cell, the change takes effect where the next cell starts.
TEST (HostBlockSize, AParameterChangeTakesEffectAtTheNextCell)
{
    // Each change is written at the first block boundary from 63 frames before a cell start
    // (1024, 4608, 9216): for all these hosts that boundary lies in the cell before it.
    struct Case
    {
        const char* name;
        std::vector<Change> changes;
    };
    const std::vector<Case> cases {
        { "a pedal on, then off", { { 961, "p5_on", 1.0f }, { 4545, "p5_on", 0.0f } } },
        { "a knob, twice", { { 961, "p0_k0", 0.95f }, { 9153, "p0_k0", 0.1f } } },
        { "bypass on and off", { { 961, "bypass", 1.0f }, { 4545, "bypass", 0.0f } } },
        { "the chain order", { { 961, "order", 700.0f } } },
        { "a band muted and soloed", { { 961, "b1_mute", 1.0f }, { 4545, "b2_solo", 1.0f } } },
        { "MIX and the output", { { 961, "mix", 0.3f }, { 4545, "output", -9.0f }, { 9153, "mix", 1.0f } } },
        { "an LFO on a knob", { { 961, "l0_target", 1.0f }, { 961, "l0_depth", 0.8f }, { 9153, "l0_rate", 0.0f } } },
    };
    // BRASA and POLVO on, an LFO on WOW.
    std::vector<std::pair<juce::String, float>> values;
    for (const auto& preset : createFactoryPresets())
        if (preset.name == "Cassette viejo")
            values = preset.values;
    ASSERT_FALSE (values.empty());
    const auto setPreset = [&values] (KestoProcessor& p)
    {
        for (const auto& [id, value] : values)
            p.setParameterValue (id, value);
    };
    const std::vector<std::pair<const char*, Blocks>> hosts {
        { "1", { 1 } }, { "7", { 7 } }, { "64", { 64 } }, { "100", { 100 } }, { "varying", varyingBlocks (64) },
    };
    for (const auto& c : cases)
    {
        const auto reference = render (setPreset, { 512 }, c.changes);
        const auto unchanged = render (setPreset, { 512 });
        double worstDb = 0.0;
        ASSERT_NE (firstDifference (unchanged, reference, worstDb), -1) << c.name << " changes nothing";
        for (const auto& [host, blocks] : hosts)
        {
            const int first = firstDifference (render (setPreset, blocks, c.changes), reference, worstDb);
            EXPECT_EQ (first, -1) << c.name << ", blocks " << host << " against 512: first differs at " << first
                                  << ", by up to " << worstDb << " dB of the peak";
        }
    }
}
