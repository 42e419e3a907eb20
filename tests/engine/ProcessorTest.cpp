// Block processing: sub-blocks, channel layouts, bypass, pedal fades and the non-finite guard.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ProcessorHarness.h"
#include "TestSignals.h"
#include "engine/KestoProcessor.h"
#include "pedals/Brasa.h"

namespace
{
constexpr double fs = 48000.0;

using testsig::Stereo;

Stereo render (KestoProcessor& proc, const std::vector<float>& left, const std::vector<float>& right, int block = 512)
{
    return testsig::renderThrough (proc, left, right, block);
}

Stereo render (KestoProcessor& proc, const std::vector<float>& mono, int block = 512)
{
    return render (proc, mono, mono, block);
}

struct FixedPlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        info.setPpqPosition (ppq);
        info.setIsPlaying (true);
        return info;
    }
    double bpm = 120.0, ppq = 0.0;
};

void setUpBrasaWithLfo (KestoProcessor& p)
{
    p.setParameterValue ("p0_on", 1.0f);
    p.setParameterValue ("p0_k0", 0.8f);
    p.setParameterValue ("l0_target", 1.0f);
    p.setParameterValue ("l0_depth", 0.6f);
    p.setParameterValue ("l0_rate", 0.0f);
}
} // namespace

TEST (Processor, SplitsABlockOf200IntoSubBlocksOf64_64_64And8)
{
    FixedPlayHead head;
    KestoProcessor whole, pieces;
    for (auto* p : { &whole, &pieces })
    {
        setUpBrasaWithLfo (*p);
        p->setPlayHead (&head);
        p->prepareToPlay (fs, 512);
    }
    const auto x = testsig::noise (200, 0.5f);
    const auto a = render (whole, x, 200);

    // The same audio in separate host blocks of 64, 64, 64 and 8, with the host position
    // following, must give the same samples.
    Stereo b { x, x };
    juce::MidiBuffer midi;
    int start = 0;
    for (int n : { 64, 64, 64, 8 })
    {
        head.ppq = start / fs * head.bpm / 60.0;
        float* chans[2] { b.left.data() + start, b.right.data() + start };
        juce::AudioBuffer<float> buffer (chans, 2, n);
        pieces.processBlock (buffer, midi);
        start += n;
    }
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_FLOAT_EQ (a.left[i], b.left[i]) << i;

    // The last sub-block started at sample 192: a synced sine LFO at "1/16" shows its phase there.
    const double phase = std::fmod (192.0 / fs * 120.0 / 60.0 / 0.25, 1.0);
    EXPECT_NEAR (whole.getPublished().lfoValue[0].load(), std::sin (2.0 * M_PI * phase), 1e-5);
}

TEST (Processor, ReturnsAtOnceForAnEmptyBuffer)
{
    KestoProcessor proc;
    proc.prepareToPlay (fs, 512);
    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    proc.processBlock (empty, midi);
    juce::AudioBuffer<float> none (0, 64);
    proc.processBlock (none, midi);
    EXPECT_EQ (proc.getPublished().outputLevel.load(), 0.0f);
}

TEST (Processor, ProcessesMonoInputAsIdenticalChannelsAndOneChannelBuffersFromTheLeft)
{
    const auto x = testsig::sine (220.0, fs, 4096, 0.4f);
    KestoProcessor stereo;
    setUpBrasaWithLfo (stereo);
    stereo.prepareToPlay (fs, 512);
    const auto reference = render (stereo, x);

    KestoProcessor monoIn;
    setUpBrasaWithLfo (monoIn);
    KestoProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::mono());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    ASSERT_TRUE (monoIn.setBusesLayout (layout));
    monoIn.prepareToPlay (fs, 512);
    const auto garbage = testsig::noise ((int) x.size());
    const auto monoOut = render (monoIn, x, garbage);
    EXPECT_EQ (monoOut.left, reference.left);
    EXPECT_EQ (monoOut.right, reference.right);

    KestoProcessor oneChannel;
    setUpBrasaWithLfo (oneChannel);
    oneChannel.prepareToPlay (fs, 512);
    auto single = x;
    juce::MidiBuffer midi;
    for (size_t start = 0; start < single.size(); start += 512)
    {
        float* chans[1] { single.data() + start };
        juce::AudioBuffer<float> buffer (chans, 1, 512);
        oneChannel.processBlock (buffer, midi);
    }
    EXPECT_EQ (single, reference.left);
}

TEST (Processor, RefusesLayoutsOtherThanMatchingOrMonoToStereo)
{
    KestoProcessor proc;
    using CS = juce::AudioChannelSet;
    const std::tuple<CS, CS, bool> cases[] {
        { CS::stereo(), CS::stereo(), true }, { CS::mono(), CS::mono(), true }, { CS::mono(), CS::stereo(), true },
        { CS::stereo(), CS::mono(), false }, { CS::create5point1(), CS::create5point1(), false },
    };
    for (const auto& [in, out, ok] : cases)
    {
        KestoProcessor::BusesLayout layout;
        layout.inputBuses.add (in);
        layout.outputBuses.add (out);
        EXPECT_EQ (proc.checkBusesLayoutSupported (layout), ok) << in.getDescription() << " -> " << out.getDescription();
    }
}

TEST (Processor, BypassFadesToTheInputInFifteenMillisecondsThenReturnsItUntouched)
{
    KestoProcessor proc;
    proc.setParameterValue ("p0_on", 1.0f);
    proc.setParameterValue ("p0_k0", 1.0f);
    proc.prepareToPlay (fs, 512);
    const auto x = testsig::sine (300.0, fs, 48000, 0.5f);
    const auto before = render (proc, x);

    proc.setParameterValue ("bypass", 1.0f);
    const int tau = (int) (0.015 * fs);
    std::vector<float> first (x.begin(), x.begin() + 4 * tau);
    const auto fading = render (proc, first, 64);
    // Distance from the dry input shrinks by 1/e per time constant (compared over one period).
    const int period = 160;
    auto distance = [&] (int from)
    {
        double d = 0.0;
        for (int i = from; i < from + period; ++i)
            d = std::max (d, (double) std::abs (fading.left[(size_t) i] - first[(size_t) i]));
        return d;
    };
    EXPECT_NEAR (distance (2 * tau) / distance (tau), std::exp (-1.0), 0.05);

    // Well after the fade every finite sample comes back bit-exactly; one that is not finite
    // comes back as silence.
    render (proc, testsig::noise (24000));
    auto untouched = testsig::noise (512, 3.0f, 99u);
    auto copy = untouched;
    copy[7] = std::numeric_limits<float>::quiet_NaN();
    auto out = render (proc, copy, copy, 512);
    EXPECT_EQ (out.left[7], 0.0f);
    for (size_t i = 8; i < copy.size(); ++i)
        ASSERT_EQ (out.left[i], copy[i]);
    EXPECT_EQ (proc.getPublished().inputLevel.load(), proc.getPublished().outputLevel.load());

    // Leaving full bypass resets the pedals: BRASA starts from silence.
    proc.setParameterValue ("bypass", 0.0f);
    auto* brasa = dynamic_cast<ks::Brasa*> (proc.getPedal (0));
    ASSERT_NE (brasa, nullptr);
    brasa->dcBlock.s1[0] = 0.25; // stale history that a reset must clear
    std::vector<float> one (1, 0.0f);
    render (proc, one);
    EXPECT_EQ (brasa->dcBlock.s1[0], 0.0);
    (void) before;
}

TEST (Processor, FadesAPedalInOverTwentyFiveMillisecondsAndResetsItAfterItWasFullyOff)
{
    // High enough that the crossovers' group delay does not blur the 25 ms fade.
    const auto x = testsig::sine (3000.0, fs, 9600, 0.3f);
    auto make = [] (bool on)
    {
        auto p = std::make_unique<KestoProcessor>();
        p->setParameterValue ("p0_k0", 0.0f);
        p->setParameterValue ("p0_k1", 0.0f); // strong tilt: the pedal clearly changes the sound
        p->setParameterValue ("p0_k2", 1.0f);
        p->setParameterValue ("p0_on", on ? 1.0f : 0.0f);
        p->prepareToPlay (fs, 512);
        return p;
    };
    auto off = make (false), full = make (true), fading = make (false);
    fading->setParameterValue ("p0_on", 1.0f); // switched on after preparation: fades in
    const auto yOff = render (*off, x), yFull = render (*full, x), yFade = render (*fading, x);

    // Everything after the pedal is linear, so (fade - off) = enable * (full - off).
    auto enableAround = [&] (double seconds)
    {
        const int c = (int) (seconds * fs);
        double num = 0.0, den = 0.0;
        for (int i = c - 24; i <= c + 24; ++i)
        {
            const double r = yFull.left[(size_t) i] - yOff.left[(size_t) i];
            num += (yFade.left[(size_t) i] - yOff.left[(size_t) i]) * r;
            den += r * r;
        }
        return num / den;
    };
    EXPECT_NEAR (enableAround (0.025), 1.0 - std::exp (-1.0), 0.03);
    EXPECT_NEAR (enableAround (0.1), 1.0 - std::exp (-4.0), 0.03);

    // Off until fully faded, with silence so that the crossovers drain; the pedal's stale
    // filter history must not come back when it is switched on again.
    fading->setParameterValue ("p0_on", 0.0f);
    const std::vector<float> silence (48000, 0.0f);
    render (*fading, silence);
    auto* brasa = dynamic_cast<ks::Brasa*> (fading->getPedal (0));
    brasa->dcBlock.s2[1] = 0.1;
    fading->setParameterValue ("p0_on", 1.0f);
    const auto after = render (*fading, std::vector<float> (4800, 0.0f));
    EXPECT_LT (testsig::peak (after.left), 1e-20);
    EXPECT_LT (testsig::peak (after.right), 1e-20);
}

TEST (Processor, APedalSwitchedOnWhilePlayingEndsFullyOnAsIfItHadBeenOnFromTheStart)
{
    // BRASA and NIEBLA: a plain drive, and a reverb whose tail lasts through the whole fade.
    for (const int pedal : { 0, 5 })
        for (const double rate : { 44100.0, 96000.0 })
        {
            const juce::String on = kesto::pedalOnParamId (pedal);
            KestoProcessor always, switched, switchedSmallBlocks;
            always.setParameterValue (on, 1.0f);
            for (auto* p : { &always, &switched, &switchedSmallBlocks })
                p->prepareToPlay (rate, 512);
            switched.setParameterValue (on, 1.0f);
            switchedSmallBlocks.setParameterValue (on, 1.0f);

            const int n = (int) (0.6 * rate);
            const auto left = testsig::noise (n, 0.5f, 3u), right = testsig::noise (n, 0.5f, 4u);
            const auto a = render (always, left, right);
            const auto b = render (switched, left, right);
            const auto c = render (switchedSmallBlocks, left, right, 100);
            const std::string what = std::string (kesto::pedalNames[(size_t) pedal]) + " at " + std::to_string ((int) rate);

            // The 25 ms fade has landed on exactly 1: the pedal runs in place, as when it was on
            // before playing started, and sounds the same.
            EXPECT_EQ (switched.getPedalEnable (pedal), 1.0f) << what;
            EXPECT_EQ (switchedSmallBlocks.getPedalEnable (pedal), 1.0f) << what;
            double late = 0.0, blockSizes = 0.0;
            for (int i = 0; i < n; ++i)
            {
                if (i > (int) (0.4 * rate))
                    late = std::max (late, (double) std::max (std::abs (a.left[(size_t) i] - b.left[(size_t) i]),
                                                              std::abs (a.right[(size_t) i] - b.right[(size_t) i])));
                blockSizes = std::max (blockSizes, (double) std::max (std::abs (b.left[(size_t) i] - c.left[(size_t) i]),
                                                                      std::abs (b.right[(size_t) i] - c.right[(size_t) i])));
            }
            // Not closer: two histories of the float crossovers at 120 Hz stay apart by their own
            // rounding noise, up to 8e-5 at 96 kHz, though the same samples enter both.
            EXPECT_LT (late, 1.5e-4) << what;
            EXPECT_LT (blockSizes, 1e-6) << what << ": blocks of 100 against blocks of 512";
        }
}

TEST (Processor, ReplacesANonFiniteSampleWithSilenceAndKeepsProcessing)
{
    KestoProcessor proc;
    proc.setParameterValue ("p0_on", 1.0f);
    proc.setParameterValue ("input", 24.0f);
    proc.prepareToPlay (fs, 512);
    auto x = testsig::sine (440.0, fs, 9600, 0.05f);
    x[1000] = 3.0e38f; // becomes infinite after the input gain
    const auto y = render (proc, x);
    EXPECT_EQ (y.left[1000], 0.0f);
    EXPECT_EQ (y.right[1000], 0.0f);
    for (size_t i = 0; i < y.left.size(); ++i)
        ASSERT_TRUE (std::isfinite (y.left[i]) && std::isfinite (y.right[i])) << i;
    // ...and the sound comes back instead of staying silent.
    EXPECT_GT (testsig::rms (y.left, 4800), 0.05);
}

TEST (Processor, AnAbsurdSampleRateNeitherHangsNorCrashesAndARealOneRestoresTheSound)
{
    const double absurd[] { 0.0, 1.0, -44100.0, std::nan (""), std::numeric_limits<double>::infinity(), 1.0e12 };
    for (const double rate : absurd)
    {
        KestoProcessor proc;
        for (int p = 0; p < 6; ++p)
            proc.setParameterValue (kesto::pedalOnParamId (p), 1.0f);
        for (int i = 0; i < 3; ++i)
        {
            proc.setParameterValue ("l" + juce::String (i) + "_target", (float) (1 + 6 * i));
            proc.setParameterValue ("l" + juce::String (i) + "_depth", 1.0f);
        }
        FixedPlayHead head;
        proc.setPlayHead (&head);
        proc.prepareToPlay (rate, 512);
        const auto noisy = render (proc, testsig::noise (8192, 0.5f, 5u), testsig::noise (8192, 0.5f, 6u));
        for (size_t i = 0; i < noisy.left.size(); ++i)
            ASSERT_TRUE (std::isfinite (noisy.left[i]) && std::isfinite (noisy.right[i])) << rate << " Hz, sample " << i;
        EXPECT_TRUE (std::isfinite (proc.getPublished().loudness.load())) << rate;

        proc.prepareToPlay (fs, 512);
        const auto y = render (proc, testsig::sine (440.0, fs, 24000, 0.3f));
        EXPECT_GT (testsig::rms (y.left, 12000), 0.02) << "after " << rate << " Hz";
        proc.setPlayHead (nullptr);
    }
}

// A NaN or an infinity from the host came back out through the bypass fade (which mixes the
// raw input back in) and stuck the loudness filter until the next prepare.
TEST (Processor, NonFiniteInputNeverComesOutAndTheLoudnessRecovers)
{
    enum Moment { processing, fadingToBypass, fullyBypassed };
    const float bad[] { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                        -std::numeric_limits<float>::infinity() };
    for (const auto moment : { processing, fadingToBypass, fullyBypassed })
        for (const float value : bad)
        {
            KestoProcessor proc;
            proc.setParameterValue ("p5_on", 1.0f);
            proc.prepareToPlay (fs, 512);
            render (proc, testsig::sine (440.0, fs, 24000, 0.3f));
            if (moment != processing)
                proc.setParameterValue ("bypass", 1.0f);
            if (moment == fullyBypassed)
                render (proc, testsig::sine (440.0, fs, 9600, 0.3f));

            auto x = testsig::sine (440.0, fs, 512, 0.3f);
            x[100] = value;
            const auto y = render (proc, x, 64);
            for (size_t i = 0; i < y.left.size(); ++i)
                ASSERT_TRUE (std::isfinite (y.left[i]) && std::isfinite (y.right[i])) << moment << " " << value << " at " << i;
            // Finite samples around it keep passing.
            EXPECT_GT (testsig::rms (y.left, 200), 0.05) << moment << " " << value;

            proc.setParameterValue ("bypass", 0.0f);
            proc.setParameterValue ("p5_on", 0.0f);
            render (proc, testsig::sine (1000.0, fs, 4 * 48000, 0.5f));
            // A 0.5 sine on both channels reads about -6 LUFS; stuck filters read -70.
            EXPECT_NEAR (proc.getPublished().loudness.load(), -6.0f, 1.5f) << moment << " " << value;
        }
}

// A host (or a session, or a preset) could put NaN into any parameter: the audio thread then
// read a NaN delay, its index left the line, and the plug-in stayed silent for good.
TEST (Processor, ParametersSetToNanByTheHostNeitherSilenceNorBreakTheSound)
{
    KestoProcessor proc;
    for (int p = 0; p < 6; ++p)
        proc.setParameterValue (kesto::pedalOnParamId (p), 1.0f);
    proc.prepareToPlay (fs, 512);
    const auto x = testsig::sine (440.0, fs, 24000, 0.3f);
    render (proc, x);

    // What a host's wrapper does with a normalised value: straight into the parameter.
    for (auto* p : proc.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            if (! ranged->getParameterID().endsWith ("_on") && ranged->getParameterID() != "bypass")
                ranged->setValue (std::numeric_limits<float>::quiet_NaN());
    auto y = render (proc, x);
    for (size_t i = 0; i < y.left.size(); ++i)
        ASSERT_TRUE (std::isfinite (y.left[i]) && std::isfinite (y.right[i])) << i;
    EXPECT_GT (testsig::rms (y.left, 12000), 0.02);
    const auto state = proc.captureState();
    for (const float v : state.knobs)
        EXPECT_TRUE (std::isfinite (v));

    // The editor's and the command line's road: NaN gives the default.
    proc.setParameterValue ("p4_k1", std::numeric_limits<float>::quiet_NaN());
    auto* feedback = proc.getParameterTree().getParameter ("p4_k1");
    EXPECT_FLOAT_EQ (proc.getParameterTree().getRawParameterValue ("p4_k1")->load(), feedback->convertFrom0to1 (feedback->getDefaultValue()));

    // A valid state afterwards gives the plain sound.
    KestoProcessor fresh;
    juce::MemoryBlock valid;
    fresh.getStateInformation (valid);
    proc.setStateInformation (valid.getData(), (int) valid.getSize());
    y = render (proc, x);
    EXPECT_NEAR (testsig::rms (y.left, 12000), testsig::rms (x, 12000), 0.02);
}

namespace
{
/** A host that reports where it is but (unless given one) no tempo, as the standalone's player does. */
struct PositionOnlyPlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setTimeInSamples (0);
        if (bpm > 0.0)
            info.setBpm (bpm);
        return info;
    }
    double bpm = 0.0;
};

/** REBOTE alone at "1/4" with no repeats: an impulse after its echo time has settled, and the
    samples from the impulse's own peak to its echo's on the left, where the first echo is heard. */
int measuredEchoPeriod (KestoProcessor& p)
{
    p.setParameterValue ("p4_on", 1.0f);
    p.setParameterValue ("p4_k0", 0.5f); // "1/4"
    p.setParameterValue ("p4_k1", 0.0f);
    p.setParameterValue ("p4_k2", 0.0f);
    p.prepareToPlay (fs, 512);
    const int impulseAt = (int) (3.0 * fs); // the 160 ms glide from 0.3 s has long settled
    std::vector<float> x ((size_t) (impulseAt + 1.5 * fs), 0.0f);
    x[(size_t) impulseAt] = 0.5f;
    const auto out = render (p, x);

    const auto peakIn = [&out] (int from, int to)
    {
        int best = from;
        for (int i = from; i < to; ++i)
            if (std::abs (out.left[(size_t) i]) > std::abs (out.left[(size_t) best]))
                best = i;
        return best;
    };
    const int dry = peakIn (impulseAt - 64, impulseAt + 2000);
    return peakIn (dry + 2000, (int) x.size()) - dry;
}
} // namespace

TEST (Processor, ReboteEchoesAtThePlayersTempoWithoutAHostTempoAndAtTheHostsWithOne)
{
    for (const double bpm : { 60.0, 100.0, 180.0 })
    {
        // Each pass through a line is one sample longer than the echo time (read, then write).
        const int expected = (int) std::lround (60.0 / bpm * fs) + 1;

        KestoProcessor own;
        PositionOnlyPlayHead noTempo;
        own.setPlayHead (&noTempo);
        own.setPlayerTempo (bpm);
        EXPECT_NEAR (measuredEchoPeriod (own), expected, 3) << bpm << " BPM, the player's";
        EXPECT_FALSE (own.getPublished().hostTempo.load());
        EXPECT_FLOAT_EQ (own.getPublished().tempo.load(), (float) bpm);

        KestoProcessor hosted;
        PositionOnlyPlayHead host;
        host.bpm = bpm;
        hosted.setPlayHead (&host);
        hosted.setPlayerTempo (140.0); // not used while the host reports a tempo
        EXPECT_NEAR (measuredEchoPeriod (hosted), expected, 3) << bpm << " BPM, the host's";
        EXPECT_TRUE (hosted.getPublished().hostTempo.load());
    }

    KestoProcessor untouched; // no play head at all, and no tempo set: 100 BPM as ever
    EXPECT_NEAR (measuredEchoPeriod (untouched), 28801, 3);
}

TEST (Processor, ThePlayersTempoIsClampedSavedWithTheStateAndRestored)
{
    KestoProcessor p;
    const std::pair<double, double> settings[] { { 300.0, 240.0 }, { 12.0, 40.0 }, { std::nan (""), 40.0 }, { 117.6, 117.6 } };
    for (const auto& [set, want] : settings)
    {
        p.setPlayerTempo (set);
        EXPECT_DOUBLE_EQ (p.getPlayerTempo(), want) << set;
        EXPECT_DOUBLE_EQ ((double) p.uiTree.getProperty ("tempo"), want) << set;
    }

    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    KestoProcessor restored;
    restored.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_DOUBLE_EQ (restored.getPlayerTempo(), 117.6);

    // A state whose "UI" holds no tempo (or one that is no number) brings back the default.
    const auto withUiTempo = [] (const char* text)
    {
        juce::MemoryBlock blob;
        KestoProcessor {}.getStateInformation (blob);
        auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
        if (text != nullptr)
            xml->getChildByName ("UI")->setAttribute ("tempo", text);
        juce::AudioProcessor::copyXmlToBinary (*xml, blob);
        return blob;
    };
    for (const char* text : { (const char*) nullptr, "fast", "nan", "1e999" })
    {
        const auto blob = withUiTempo (text);
        restored.setStateInformation (blob.getData(), (int) blob.getSize());
        EXPECT_DOUBLE_EQ (restored.getPlayerTempo(), 100.0) << (text != nullptr ? text : "none");
    }
    const auto fast = withUiTempo ("180.5");
    restored.setStateInformation (fast.getData(), (int) fast.getSize());
    EXPECT_DOUBLE_EQ (restored.getPlayerTempo(), 180.5);
}

TEST (Processor, TheLfosRunFreeAtThePlayersTempo)
{
    // A sine at "1/4" (one beat a cycle) after 94 cells of 64 samples: near its peak at 120 BPM,
    // an eighth of a cycle in at 60 BPM; at 100 BPM it would be neither.
    for (const double bpm : { 120.0, 60.0 })
    {
        KestoProcessor p;
        p.setParameterValue ("l0_rate", 2.0f); // "1/4"
        p.setPlayerTempo (bpm);
        p.prepareToPlay (fs, 512);
        render (p, std::vector<float> (94 * 64, 0.0f));
        const double phase = 94.0 * 64.0 / fs * bpm / 60.0;
        EXPECT_NEAR (p.getPublished().lfoValue[0].load(), std::sin (2.0 * M_PI * phase), 1.0e-4) << bpm;
    }
}
