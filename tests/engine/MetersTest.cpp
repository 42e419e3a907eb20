// Meters measured: loudness against an independent implementation, holds, history, FIFO, bypass.
#include <gtest/gtest.h>

#include <ebur128.h>

#include "ProcessorHarness.h"
#include "TestSignals.h"
#include "engine/KestoProcessor.h"

namespace
{
// Every processor here is prepared at this rate except the 44.1 kHz history check, and the
// expectations below (375-sample history slots, 480-sample blocks of 10 ms) are worked out for it.
constexpr double fs = 48000.0;

// Feeds both channels through the processor in host blocks of `block` samples and throws the
// rendered output away; tests that need the output call testsig::renderThrough directly.
void render (KestoProcessor& proc, const std::vector<float>& left, const std::vector<float>& right, int block = 480)
{
    testsig::renderThrough (proc, left, right, block);
}

// Mono overload: the same samples go to left and right, so both channels carry the whole signal.
void render (KestoProcessor& proc, const std::vector<float>& mono, int block = 480) { render (proc, mono, mono, block); }

// A processor prepared at fs with a largest block of 512, which covers every block size used below
// (64, 480, 500 and 512).
std::unique_ptr<KestoProcessor> prepared()
{
    auto p = std::make_unique<KestoProcessor>();
    p->prepareToPlay (fs, 512);
    return p;
}

/** Short-term (3 s) loudness of the last three seconds by libebur128. */
double referenceShortTerm (const std::vector<float>& left, const std::vector<float>& right)
{
    // Short-term mode keeps a 3 s window; the whole input is added at once, so the value read
    // afterwards covers only its last three seconds.
    auto* st = ebur128_init (2, (unsigned long) fs, EBUR128_MODE_S);
    // libebur128 takes interleaved frames, so the channels are packed as L0 R0 L1 R1 and the count
    // passed is frames (left.size()), not samples; right must be at least as long as left.
    std::vector<float> interleaved (left.size() * 2);
    for (size_t i = 0; i < left.size(); ++i)
    {
        interleaved[2 * i] = left[i];
        interleaved[2 * i + 1] = right[i];
    }
    ebur128_add_frames_float (st, interleaved.data(), left.size());
    double out = 0.0;
    ebur128_loudness_shortterm (st, &out);
    ebur128_destroy (&st);
    return out;
}

// Four sines of amplitude 0.2 each: the sum peaks at no more than 0.8, so the chord never clips.
std::vector<float> chord (int n)
{
    std::vector<float> x ((size_t) n, 0.0f);
    for (double hz : { 196.0, 246.94, 293.66, 392.0 })
    {
        const auto s = testsig::sine (hz, fs, n, 0.2f);
        for (size_t i = 0; i < x.size(); ++i)
            x[i] += s[i];
    }
    return x;
}

std::vector<float> speechLikeBursts (int n)
{
    // Syllable-length bursts of band-limited noise with pauses, like speech.
    auto x = testsig::noise (n, 0.6f, 777u);
    float lp = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        // One-pole low-pass with coefficient 0.2, taking the edge off the white noise before the
        // envelope shapes it.
        lp += 0.2f * (x[(size_t) i] - lp);
        const double t = i / fs;
        // The positive half of a 3.3 Hz sine makes the syllables; the gate is open for the first
        // 1.2 s of each 1.7 s and shut for the remaining 0.5 s, giving the pauses.
        const double envelope = std::max (0.0, std::sin (2.0 * M_PI * 3.3 * t)) * (std::fmod (t, 1.7) < 1.2 ? 1.0 : 0.0);
        x[(size_t) i] = (float) (lp * envelope);
    }
    return x;
}
} // namespace

TEST (Meters, AFullScaleSineReadsMinusThreeHundredthsLufsAfterThreeSeconds)
{
    auto proc = prepared();
    const auto sine = testsig::sine (1000.0, fs, (int) fs);
    render (*proc, sine);
    // One second fills a third of the 3 s window, so the mean power is a third of the steady one:
    // 10·log10(1/3) ≈ −4.77 dB below −0.03 gives about −4.8.
    EXPECT_NEAR (proc->getPublished().loudness.load(), -4.8, 0.1); // ten of thirty blocks filled
    render (*proc, sine);
    render (*proc, sine);
    // With three seconds of sine inside the window the reading reaches its steady value.
    EXPECT_NEAR (proc->getPublished().loudness.load(), -0.03, 0.05);
}

TEST (Meters, SilenceReadsMinusSeventy)
{
    auto proc = prepared();
    render (*proc, std::vector<float> (48000 * 4, 0.0f));
    // Four seconds of zeros, more than the window, give exactly the −70 floor, the same value
    // prepareToPlay resets to further down.
    EXPECT_EQ (proc->getPublished().loudness.load(), -70.0f);
}

TEST (Meters, LoudnessAgreesWithAnIndependentThreeSecondMeasurement)
{
    // Six seconds, so the last three-second window that both meters read starts well after the
    // signal begins.
    const int n = (int) fs * 6;
    const std::pair<const char*, std::vector<float>> signals[] {
        { "noise", testsig::noise (n, 0.3f) },
        { "chord", chord (n) },
        { "speech-like bursts", speechLikeBursts (n) },
    };
    for (const auto& [name, x] : signals)
    {
        // The meter reads the processor's output, so compare against what actually came out.
        auto proc = prepared();
        auto l = x, r = x;
        // The right channel at half amplitude makes the two channels differ, so the check also
        // covers how they are combined.
        for (auto& v : r)
            v *= 0.5f;
        // renderThrough returns the processed left and right, which is exactly what the reference
        // measures.
        const auto out = testsig::renderThrough (*proc, l, r, 480);
        EXPECT_NEAR (proc->getPublished().loudness.load(), referenceShortTerm (out.left, out.right), 0.3) << name;
    }
}

TEST (Meters, OutputHoldFallsToAboutFivePercentOneSecondAfterTheSignalStops)
{
    auto proc = prepared();
    // A tenth of a second of full-scale sine: both holds should read its peak of 1.
    render (*proc, testsig::sine (1000.0, fs, 4800));
    EXPECT_NEAR (proc->getPublished().outputLevel.load(), 1.0f, 0.01f);
    EXPECT_NEAR (proc->getPublished().inputLevel.load(), 1.0f, 1e-3f);
    // One second of silence: the hold falls exponentially to exp(−3) ≈ 0.0498 of its peak, the
    // five percent of the test's name.
    render (*proc, std::vector<float> (48000, 0.0f));
    // The output also carries the crossovers' short ring after the burst ends.
    EXPECT_NEAR (proc->getPublished().outputLevel.load(), std::exp (-3.0), 0.01);
    // The input side has no crossover ring after the burst, so it is held to a tolerance ten times
    // tighter.
    EXPECT_NEAR (proc->getPublished().inputLevel.load(), std::exp (-3.0), 0.001);
}

TEST (Meters, HistoryTakesThePeakOf375SamplesPerSlotAndWraps)
{
    auto proc = prepared();
    auto& pub = proc->getPublished();
    // At 48 kHz a slot of 375 samples is 1/128 s; six slots of a 0.3 sine, the last three doubled
    // to 0.6.
    auto x = testsig::sine (1000.0, fs, 375 * 6, 0.3f);
    for (size_t i = 375 * 3; i < x.size(); ++i)
        x[i] *= 2.0f;
    // Blocks of 64 do not divide 375, so slots end inside blocks; the 2250 samples fill exactly
    // six slots, hence index 6.
    render (*proc, x, 64);
    EXPECT_EQ (pub.historyWriteIndex.load(), 6);
    EXPECT_NEAR (pub.history[1].load(), 0.3f, 0.01f);
    EXPECT_NEAR (pub.history[4].load(), 0.6f, 0.02f);
    // 506 more slots bring the total to 512, and the write index is back at 0.
    render (*proc, std::vector<float> (375 * 506, 0.0f), 512);
    EXPECT_EQ (pub.historyWriteIndex.load(), 0);

    KestoProcessor at44;
    at44.prepareToPlay (44100.0, 512);
    // At 44.1 kHz a slot is 344 samples: 698 samples fill two slots with 10 left over, so the
    // index stands at 2.
    render (at44, std::vector<float> (344 * 2 + 10, 0.1f));
    EXPECT_EQ (at44.getPublished().historyWriteIndex.load(), 2);
}

TEST (Meters, MonitorFifoCarriesTheMonoOutputAndDropsWhenFull)
{
    auto proc = prepared();
    auto& pub = proc->getPublished();
    // Left at 0.8 and right silent, so the mono mix (left + right) / 2 is a 0.4 sine.
    const auto left = testsig::sine (1000.0, fs, 10000, 0.8f);
    render (*proc, left, std::vector<float> (left.size(), 0.0f), 500);
    // 10000 samples are more than the FIFO takes; it keeps one slot free, so full reads as
    // monitorSize − 1 and the rest is dropped.
    EXPECT_EQ (pub.monitorFifo.getNumReady(), PublishedValues::monitorSize - 1);

    // The FIFO holds the first samples, (left + right) / 2; the overflow was dropped.
    int s1, n1, s2, n2;
    pub.monitorFifo.prepareToRead (8000, s1, n1, s2, n2);
    ASSERT_EQ (n1, 8000);
    std::vector<float> mono (pub.monitorBuffer.begin() + s1, pub.monitorBuffer.begin() + s1 + n1);
    // The samples read carry the 0.4 of the mono mix, half the left channel's 0.8.
    EXPECT_NEAR (testsig::amplitudeAt (mono, 1000.0, fs, 2000), 0.4, 0.004);
    pub.monitorFifo.finishedRead (n1 + n2);
    // Releasing the 8000 read leaves monitorSize − 1 − 8000 ready.
    EXPECT_EQ (pub.monitorFifo.getNumReady(), PublishedValues::monitorSize - 8001);
}

TEST (Meters, FullBypassShowsOneDecayingLevelAndFreezesLoudness)
{
    auto proc = prepared();
    auto& pub = proc->getPublished();
    // Three seconds of sound first, so the loudness has a settled value to freeze.
    render (*proc, testsig::sine (1000.0, fs, 48000 * 3, 0.5f));
    proc->setParameterValue ("bypass", 1.0f);
    render (*proc, testsig::sine (1000.0, fs, 48000, 0.5f)); // fades, then bypassed
    const float frozen = pub.loudness.load();
    const int historyIndex = pub.historyWriteIndex.load();
    render (*proc, std::vector<float> (480 * 4, 0.0f));
    // While bypassed, input and output show one and the same level.
    EXPECT_EQ (pub.inputLevel.load(), pub.outputLevel.load());
    const float level = pub.outputLevel.load();
    render (*proc, std::vector<float> (480, 0.0f));
    // Each 480-sample block in bypass multiplies the shown level by exactly 0.9.
    EXPECT_FLOAT_EQ (pub.outputLevel.load(), level * 0.9f);
    EXPECT_EQ (pub.loudness.load(), frozen);
    EXPECT_EQ (pub.historyWriteIndex.load(), historyIndex);
}

TEST (Meters, PedalLevelsRiseWhileProcessedAndDecayWhenOff)
{
    auto proc = prepared();
    proc->setParameterValue ("p2_on", 1.0f);
    // A fifth of a second of a 0.5 sine through pedal 2 only; pedal 0 was never processed and must
    // read exactly zero.
    render (*proc, testsig::sine (440.0, fs, 9600, 0.5f));
    const auto& pub = proc->getPublished();
    EXPECT_GT (pub.pedalLevel[2].load(), 0.4f);
    EXPECT_EQ (pub.pedalLevel[0].load(), 0.0f);
    proc->setParameterValue ("p2_on", 0.0f);
    // One second with the pedal off: its level decays below 1e-3.
    render (*proc, std::vector<float> (48000, 0.0f));
    EXPECT_LT (pub.pedalLevel[2].load(), 1e-3f);
}

TEST (Meters, LoudnessRecoversFromSamplesThatOverflowItsFilters)
{
    PublishedValues pub;
    // Meters driven directly, without a processor, so the extreme samples reach it unchanged.
    Meters meters (pub);
    meters.prepare (fs);
    // Finite, but squared or filtered they overflow: the filters' state would stay NaN.
    std::vector<float> huge (64, 3.0e38f), negative (64, -3.0e38f);
    // Opposite extremes on the two channels; the sine that follows must still bring the reading
    // back to a full-scale sine's −0.03.
    meters.pushOutput (huge.data(), negative.data(), 64);
    const auto x = testsig::sine (1000.0, fs, 48000 * 4, 1.0f);
    // Four seconds in 64-sample blocks, each closed by endBlock: more than the 3 s window, so only
    // sine remains in it.
    for (size_t start = 0; start < x.size(); start += 64)
    {
        meters.pushOutput (x.data() + start, x.data() + start, 64);
        meters.endBlock (64, fs, 1.0f, 1.0f);
    }
    EXPECT_NEAR (pub.loudness.load(), -0.03f, 0.1f);
}

// One overflowing sample (3e38 at +24 dB is infinite) held the meters at infinity for the
// rest of the session, and prepareToPlay did not clear them.
TEST (Meters, AnOverflowingSampleNeverSticksAndPrepareClearsThem)
{
    auto proc = prepared();
    auto& pub = proc->getPublished();
    // +24 dB is a factor of about 15.85: the 0.01 sine becomes about 0.16, and 3e38 times that is
    // beyond the largest float.
    proc->setParameterValue ("input", 24.0f);
    proc->setParameterValue ("p0_on", 1.0f);
    const auto allFinite = [&] {
        bool finite = std::isfinite (pub.inputLevel.load()) && std::isfinite (pub.outputLevel.load())
                      && std::isfinite (pub.loudness.load());
        for (const auto& level : pub.pedalLevel)
            finite = finite && std::isfinite (level.load());
        return finite;
    };
    auto x = testsig::sine (1000.0, fs, 4800, 0.01f);
    x[1000] = 3.0e38f;
    // 480-sample blocks; every published level is checked after each one, and `start` names the
    // block that failed.
    for (size_t start = 0; start < x.size(); start += 480)
    {
        render (*proc, std::vector<float> (x.begin() + (long) start, x.begin() + (long) start + 480));
        ASSERT_TRUE (allFinite()) << start;
    }
    // Within one hold time (a second) the levels have fallen like the signal's own (about 5 %
    // of its 0.16 input and 0.4 driven output peaks).
    render (*proc, std::vector<float> (48000, 0.0f));
    EXPECT_LT (pub.inputLevel.load(), 0.01f);
    EXPECT_LT (pub.outputLevel.load(), 0.03f);

    // A loud block first, so prepareToPlay has held levels to clear.
    render (*proc, testsig::sine (1000.0, fs, 4800, 0.5f));
    EXPECT_GT (pub.inputLevel.load(), 0.5f);
    proc->prepareToPlay (fs, 512);
    EXPECT_EQ (pub.inputLevel.load(), 0.0f);
    EXPECT_EQ (pub.outputLevel.load(), 0.0f);
    // Loudness resets to its −70 floor, not to zero.
    EXPECT_EQ (pub.loudness.load(), -70.0f);
}
