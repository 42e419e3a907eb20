// Band split measured: the all-pass sum, band dominance, and band gating in the processor.
#include <gtest/gtest.h>

#include <complex>

#include "ProcessorHarness.h"
#include "TestNames.h"
#include "TestSignals.h"
#include "engine/BandSplitter.h"
#include "engine/KestoProcessor.h"
#include "engine/StereoBandSplitter.h"

namespace
{
/** Frequency responses of the four bands and their sum, from the splitter's impulse response. */
struct Responses
{
    std::vector<float> bands[4], sum;

    Responses (double fs)
    {
        BandSplitter s;
        s.prepare (fs);
        const int n = 1 << 16;
        for (auto& b : bands)
            b.resize ((size_t) n);
        sum.resize ((size_t) n);
        for (int i = 0; i < n; ++i)
        {
            float out[4];
            s.split (i == 0 ? 1.0f : 0.0f, out);
            for (int b = 0; b < 4; ++b)
                bands[b][(size_t) i] = out[b];
            sum[(size_t) i] = out[0] + out[1] + out[2] + out[3];
        }
    }

    static double magnitudeDb (const std::vector<float>& h, double hz, double fs)
    {
        std::complex<double> acc;
        const double w = 2.0 * M_PI * hz / fs;
        for (size_t i = 0; i < h.size(); ++i)
            acc += (double) h[i] * std::polar (1.0, -w * (double) i);
        return 20.0 * std::log10 (std::abs (acc));
    }
};

testsig::Stereo render (KestoProcessor& proc, const std::vector<float>& x)
{
    return testsig::renderThrough (proc, x, x);
}

const double bandCentres[4] { 50.0, 400.0, 2800.0, 12000.0 };

/** Output level (dB re input) at each band centre, for a small sine. */
std::array<double, 4> levelsDb (const std::function<void (KestoProcessor&)>& setUp)
{
    std::array<double, 4> out {};
    for (int b = 0; b < 4; ++b)
    {
        KestoProcessor proc;
        setUp (proc);
        proc.prepareToPlay (48000.0, 512);
        const auto y = render (proc, testsig::sine (bandCentres[b], 48000.0, 48000, 1.0e-3f));
        out[(size_t) b] = testsig::toDb (testsig::amplitudeAt (y.left, bandCentres[b], 48000.0, 24000) / 1.0e-3);
    }
    return out;
}

void drivenBrasa (KestoProcessor& p)
{
    // On small signals a fully driven BRASA is a plain ~+21 dB gain: "wet" is easy to spot.
    p.setParameterValue ("p0_on", 1.0f);
    p.setParameterValue ("p0_k0", 1.0f);
    p.setParameterValue ("p0_k1", 0.5f);
    p.setParameterValue ("p0_k2", 1.0f);
}
} // namespace

TEST (BandSplitter, BandsSumToAFlatAllPassFrom20HzTo20kHz)
{
    for (double fs : { 44100.0, 48000.0 })
    {
        Responses r (fs);
        for (double hz = 20.0; hz <= 20000.0; hz *= 1.15)
            EXPECT_NEAR (Responses::magnitudeDb (r.sum, hz, fs), 0.0, 0.01) << fs << " Hz " << hz;
    }
}

TEST (BandSplitter, EachBandDominatesItsOwnRangeAndCrossesAtMinusSixDecibels)
{
    Responses r (48000.0);
    for (int b = 0; b < 4; ++b)
        for (int other = 0; other < 4; ++other)
            if (other != b)
            {
                EXPECT_GT (Responses::magnitudeDb (r.bands[b], bandCentres[b], 48000.0),
                           Responses::magnitudeDb (r.bands[other], bandCentres[b], 48000.0) + 10.0)
                    << "band " << b << " vs " << other;
            }
    // Linkwitz-Riley crossovers meet at -6 dB.
    const std::tuple<int, int, double> crossings[] { { 0, 1, 120.0 }, { 1, 2, 1200.0 }, { 2, 3, 6000.0 } };
    for (auto [lo, hi, hz] : crossings)
    {
        EXPECT_NEAR (Responses::magnitudeDb (r.bands[lo], hz, 48000.0), -6.02, 0.3) << hz;
        EXPECT_NEAR (Responses::magnitudeDb (r.bands[hi], hz, 48000.0), -6.02, 0.3) << hz;
    }
}

TEST (BandGating, AllBandsMutedOrMixZeroGiveTheDrySignalWhateverThePedalsDo)
{
    const auto x = testsig::noise (48000, 0.5f);
    KestoProcessor dry;
    dry.prepareToPlay (48000.0, 512);
    const auto reference = render (dry, x);

    auto allMuted = [] (KestoProcessor& p)
    {
        drivenBrasa (p);
        for (int b = 0; b < 4; ++b)
            p.setParameterValue ("b" + juce::String (b) + "_mute", 1.0f);
    };
    auto mixZero = [] (KestoProcessor& p)
    {
        drivenBrasa (p);
        p.setParameterValue ("mix", 0.0f);
        p.setParameterValue ("b1_solo", 1.0f);
        p.setParameterValue ("b2_gain", -20.0f);
    };
    for (auto setUp : { std::function<void (KestoProcessor&)> (allMuted), std::function<void (KestoProcessor&)> (mixZero) })
    {
        KestoProcessor proc;
        setUp (proc);
        proc.prepareToPlay (48000.0, 512);
        const auto y = render (proc, x);
        // After the band smoothers' first glide (they start fully active).
        for (size_t i = 14400; i < x.size(); ++i)
            ASSERT_NEAR (y.left[i], reference.left[i], 1e-5) << i;
    }
}

struct GatingCase
{
    const char* name;
    std::vector<const char*> switchesOn;
    std::array<bool, 4> wet;
};

class BandGatingRule : public ::testing::TestWithParam<GatingCase> {};

TEST_P (BandGatingRule, CarriesTheEffectOnlyInActiveBands)
{
    const auto& c = GetParam();
    const auto levels = levelsDb ([&] (KestoProcessor& p)
    {
        drivenBrasa (p);
        for (auto* id : c.switchesOn)
            p.setParameterValue (id, 1.0f);
    });
    // Wet is about +21 dB; a dry band stays near 0 dB apart from the neighbours' skirts.
    for (int b = 0; b < 4; ++b)
    {
        if (c.wet[(size_t) b])
            EXPECT_GT (levels[(size_t) b], 15.0) << c.name << " band " << b;
        else
            EXPECT_LT (std::abs (levels[(size_t) b]), 4.0) << c.name << " band " << b;
    }
}

INSTANTIATE_TEST_SUITE_P (Rules, BandGatingRule, ::testing::Values (
    GatingCase { "all active", {}, { true, true, true, true } },
    GatingCase { "graves muted", { "b0_mute" }, { false, true, true, true } },
    GatingCase { "solo medios overrides the graves mute", { "b1_solo", "b0_mute" }, { false, true, false, false } },
    GatingCase { "two solos", { "b1_solo", "b3_solo" }, { false, true, false, true } },
    GatingCase { "muted and soloed", { "b2_mute", "b2_solo" }, { false, false, true, false } }),
                          [] (const auto& test) { return testname::words (test.param.name); });

TEST (BandGating, ABandGainLowersOnlyTheEffectInItsActiveBand)
{
    const auto base = levelsDb (drivenBrasa);
    const auto lowered = levelsDb ([] (KestoProcessor& p) { drivenBrasa (p); p.setParameterValue ("b3_gain", -24.0f); });
    EXPECT_LT (lowered[3] - base[3], -18.0);
    for (int b = 0; b < 2; ++b)
        EXPECT_NEAR (lowered[(size_t) b], base[(size_t) b], 0.05) << b;
    EXPECT_NEAR (lowered[2], base[2], 0.5); // only the band-3 skirt moves

    // On an inactive band the gain changes nothing at all.
    const auto muted = levelsDb ([] (KestoProcessor& p) { drivenBrasa (p); p.setParameterValue ("b3_mute", 1.0f); });
    const auto mutedLowered = levelsDb ([] (KestoProcessor& p)
    {
        drivenBrasa (p);
        p.setParameterValue ("b3_mute", 1.0f);
        p.setParameterValue ("b3_gain", -24.0f);
    });
    for (int b = 0; b < 4; ++b)
        EXPECT_NEAR (mutedLowered[(size_t) b], muted[(size_t) b], 1e-4) << b;
}

TEST (StereoBandSplitter, EachChannelMatchesAPlainBandSplitterOnNoiseAndTheWideFormMatchesIt)
{
    for (double fs : { 44100.0, 48000.0, 96000.0 })
    {
        StereoBandSplitter stereo, forWide;
        stereo.prepare (fs);
        forWide.prepare (fs);
        // The eight-lane form must give the very same samples, and hand its state back.
        StereoBandSplitter::Wide wide (forWide);
        bool wideSame = true;
        BandSplitter plain[2];
        std::vector<float> inputs[2];
        for (int channel = 0; channel < 2; ++channel)
        {
            plain[channel].prepare (fs);
            inputs[channel] = testsig::noise (20000, 1.0f, 1000u + (uint32_t) channel);
        }
        double worst = 0.0;
        for (size_t i = 0; i < inputs[0].size(); ++i)
        {
            const float l = inputs[0][i], r = inputs[1][i];
            StereoBandSplitter::Vec even, odd;
            stereo.split (StereoBandSplitter::Vec { l, r, l, r }, even, odd);
            if (i == inputs[0].size() / 2)
            {
                wide.storeTo (forWide);
                wide = StereoBandSplitter::Wide (forWide);
            }
            StereoBandSplitter::Vec wideEven, wideOdd;
            wide.split (StereoBandSplitter::Vec { l, r, l, r }, wideEven, wideOdd);
            for (int lane = 0; lane < 4; ++lane)
                wideSame = wideSame && wideEven[lane] == even[lane] && wideOdd[lane] == odd[lane];
            for (int channel = 0; channel < 2; ++channel)
            {
                float ref[4];
                plain[channel].split (inputs[channel][i], ref);
                const float got[4] { even[channel], odd[channel], even[2 + channel], odd[2 + channel] };
                for (int b = 0; b < 4; ++b)
                    worst = std::max (worst, (double) std::abs (got[b] - ref[b]));
            }
        }
        EXPECT_LT (worst, 1e-5) << fs;
        EXPECT_TRUE (wideSame) << fs;
    }
}

TEST (BandGating, MovingMixOrABandWhilePlayingKeepsTheCrossoverStateWhicheverSplitterRan)
{
    // With no pedal on, every setting gives the input through the crossover's all-pass. While
    // the band controls sit at their defaults only one splitter runs; moving MIX or a band
    // mute wakes the other from the recent input, and settling back hands the state over.
    // A splitter woken from silence, or one taking stale state, would click.
    for (const int block : { 512, 100 })
    {
        const double fs = 48000.0;
        const int n = 3 * (int) fs;
        const auto left = testsig::noise (n, 0.5f, 21u), right = testsig::noise (n, 0.5f, 22u);
        KestoProcessor proc;
        proc.prepareToPlay (fs, block);
        const std::pair<double, std::pair<const char*, float>> changes[] {
            { 1.0, { "mix", 0.5f } }, { 1.5, { "mix", 1.0f } }, { 2.0, { "b2_mute", 1.0f } }, { 2.4, { "b2_mute", 0.0f } }
        };
        testsig::Stereo out { left, right };
        juce::MidiBuffer midi;
        for (int start = 0; start < n; start += block)
        {
            for (const auto& [seconds, change] : changes)
                if (start <= (int) (seconds * fs) && (int) (seconds * fs) < start + block)
                    proc.setParameterValue (change.first, change.second);
            const int count = std::min (block, n - start);
            float* channels[2] { out.left.data() + start, out.right.data() + start };
            juce::AudioBuffer<float> buffer (channels, 2, count);
            proc.processBlock (buffer, midi);
        }

        StereoBandSplitter reference;
        reference.prepare (fs);
        double worst = 0.0;
        for (int i = 0; i < n; ++i)
        {
            const float l = left[(size_t) i], r = right[(size_t) i];
            StereoBandSplitter::Vec even, odd;
            reference.split (StereoBandSplitter::Vec { l, r, l, r }, even, odd);
            const auto sum = ((even + odd) + ks::highHalfTwice (even)) + ks::highHalfTwice (odd);
            worst = std::max (worst, (double) std::max (std::abs (out.left[(size_t) i] - sum[0]),
                                                        std::abs (out.right[(size_t) i] - sum[1])));
        }
        // Not closer: a splitter woken from the recent input and one that ran all along stay
        // apart by their own rounding noise (3e-5 here), as two histories of any float
        // crossover at 120 Hz do. A wake from silence or from stale state is off by 0.1 and more.
        EXPECT_LT (worst, 1e-4) << "blocks of " << block;
    }
}
