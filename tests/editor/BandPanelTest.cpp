// The band EQ panel through the content's real handlers, and its spectrum fed by the real processor.
#include "EditorHarness.h"
#include "ProcessorHarness.h"
#include "TestSignals.h"

namespace
{
using namespace editortest;
using kui::BandPanel;

struct BandFixture : BoardFixture
{
    // Reads the parameter's live atomic value, so a check sees what the editor's handlers wrote
    // without waiting for any tick.
    float value (const juce::String& id) { return processor.getParameterTree().getRawParameterValue (id)->load(); }
    void set (const juce::String& id, float v) { processor.setParameterValue (id, v); }
    // The point lies 5 px right of the column's centre and by default at y 850, clear of the MUTE
    // and SOLO buttons. Every test uses it to aim gestures at one band.
    static juce::Point<float> inColumn (int band, float y = 850.0f) { return { kui::layout::bandColumn (band).getCentreX() + 5.0f, y }; }
};

using BandPanelTest = BandFixture;

TEST_F (BandPanelTest, GainGesturesOnAColumn)
{
    // dy is the full vertical drag in pixels, and negative dy moves up. With no modifier, 57 px up
    // gives +9 dB. Shift gives one fifth of that, 1.8 dB. Gain stops at +12 dB above and -24 dB
    // below.
    struct Case { const char* name; float startDb; float dy; bool shift; float expected; };
    for (const auto c : { Case { "57 up", 0.0f, -57.0f, false, 9.0f },
                          Case { "far up stops", 0.0f, -400.0f, false, 12.0f },
                          Case { "57 up fine", 0.0f, -57.0f, true, 1.8f },
                          Case { "down stops", -20.0f, 200.0f, false, -24.0f },
                          Case { "back to start", 3.5f, 0.0f, false, 3.5f } })
    {
        SCOPED_TRACE (c.name);
        set ("b2_gain", c.startDb);
        const auto start = inColumn (2);
        // The pointer hovers before it presses, the same order a real mouse produces.
        pointer.move (start);
        pointer.press (start);
        EXPECT_EQ (content.bandPanel().gainDragBand(), 2);
        // The drag goes through a midpoint before its end, so the result must depend on the total
        // offset from the press and not on the number of drag events.
        pointer.drag (start.translated (0.0f, c.dy * 0.5f), c.shift ? juce::ModifierKeys::shiftModifier : juce::ModifierKeys());
        pointer.drag (start.translated (0.0f, c.dy), c.shift ? juce::ModifierKeys::shiftModifier : juce::ModifierKeys());
        EXPECT_NEAR (value ("b2_gain"), c.expected, 1.0e-3f);
        pointer.release (start.translated (0.0f, c.dy));
        // Releasing ends the drag, and -1 means no band is being dragged.
        EXPECT_EQ (content.bandPanel().gainDragBand(), -1);
    }

    // The wheel: 3 dB a step, clamped.
    struct Wheel { float startDb, delta, expected; };
    // Each wheel step adds 3 dB and the result is clamped. -23 - 3 = -26 becomes -24, and 11 + 2 *
    // 3 = 17 becomes 12.
    for (const auto w : { Wheel { -23.0f, -1.0f, -24.0f }, Wheel { 0.0f, 1.0f, 3.0f }, Wheel { 11.0f, 2.0f, 12.0f } })
    {
        set ("b0_gain", w.startDb);
        pointer.wheel (inColumn (0), w.delta);
        EXPECT_NEAR (value ("b0_gain"), w.expected, 1.0e-3f) << w.startDb;
    }

    // A double click anywhere in the column resets it.
    set ("b3_gain", -7.0f);
    pointer.press (inColumn (3, 760.0f));
    pointer.release (inColumn (3, 760.0f));
    // The third argument is the click count. The earlier single click comes first so that this
    // press arrives as the second click of a double click.
    pointer.press (inColumn (3, 760.0f), juce::ModifierKeys::leftButtonModifier, 2);
    pointer.release (inColumn (3, 760.0f));
    EXPECT_FLOAT_EQ (value ("b3_gain"), 0.0f);
}

TEST_F (BandPanelTest, MuteAndSoloOnlyOnTheHoveredBandAndTheActiveCount)
{
    const auto& panel = content.bandPanel();
    const auto mute = panel.muteButtonBounds (1).getCentre(), solo = panel.soloButtonBounds (2).getCentre();

    // Not hovered: the press on the MUTE button's place is a gain press.
    pointer.press (mute);
    pointer.release (mute);
    EXPECT_FLOAT_EQ (value ("b1_mute"), 0.0f);

    // Hovering band 1 first makes its MUTE button live. The same press then toggles mute and
    // starts no gain drag.
    pointer.move (mute);
    pointer.press (mute);
    pointer.release (mute);
    EXPECT_FLOAT_EQ (value ("b1_mute"), 1.0f);
    EXPECT_EQ (panel.gainDragBand(), -1);
    pointer.move (solo);
    pointer.press (solo);
    pointer.release (solo);
    EXPECT_FLOAT_EQ (value ("b2_solo"), 1.0f);
    // Solo decides which bands count, so soloing band 2 leaves only band 2 active, even though
    // band 1 is not the one muted.
    EXPECT_EQ (panel.activeCountText(), "1 DE 4 ACTIVAS");
    for (int n = 0; n < 4; ++n)
        EXPECT_EQ (panel.isBandActive (n), n == 2) << n;

    // Band 1 muted, band 2 soloed, pointer away: hatching, badges, one live column.
    pointer.move ({ 60.0f, 400.0f });
    content.tick (1.0 / 30.0);
    // Rendered at scale 2, so each pixelAt call must pass the same scale to map board points to
    // image pixels.
    const auto image = render (content, 2.0f);
    const auto at = [&] (juce::Point<float> p) { return pixelAt (image, p, 2.0f); };
    // Each badge is a 42 x 16 rectangle that sits 52 px in from its column's right edge. The
    // colour is sampled 3 px inside its top-left corner.
    const auto muteBadge = juce::Rectangle<float> (kui::layout::bandColumn (1).getRight() - 52.0f, 744.0f, 42.0f, 16.0f);
    const auto soloBadge = juce::Rectangle<float> (kui::layout::bandColumn (2).getRight() - 52.0f, 744.0f, 42.0f, 16.0f);
    EXPECT_TRUE (near (at (muteBadge.getTopLeft().translated (3.0f, 3.0f)), juce::Colour (0xff3a1f22), 6))
        << describe (at (muteBadge.getTopLeft().translated (3.0f, 3.0f)));
    EXPECT_TRUE (near (at (soloBadge.getTopLeft().translated (3.0f, 3.0f)), juce::Colour (0xffdcbc7c), 6));
    // Band 3 has neither flag, so the spot where its badge would sit must not carry the mute-badge
    // colour.
    EXPECT_FALSE (near (at (juce::Rectangle<float> (kui::layout::bandColumn (3).getRight() - 49.0f, 747.0f, 1, 1).getTopLeft()),
                        juce::Colour (0xff3a1f22), 6)) << "no badge without mute or solo";

    // Muted and soloed: gold SOLO badge and active.
    set ("b1_solo", 1.0f);
    EXPECT_TRUE (panel.isBandActive (1));
    EXPECT_EQ (panel.activeCountText(), "2 DE 4 ACTIVAS");
    content.tick (1.0 / 30.0);
    EXPECT_TRUE (near (pixelAt (render (content, 2.0f), muteBadge.getTopLeft().translated (3.0f, 3.0f), 2.0f), juce::Colour (0xffdcbc7c), 6));

    struct Count { std::array<int, 4> mutes, solos; const char* text; };
    // The rows check the count rules. All soloed gives all active. All muted with no solo gives
    // none. One solo overrides four mutes. Two of four muted gives two active.
    for (const auto c : { Count { { 0, 0, 0, 0 }, { 1, 1, 1, 1 }, "TODAS ACTIVAS" },
                          Count { { 1, 1, 1, 1 }, { 0, 0, 0, 0 }, "NINGUNA ACTIVA" },
                          Count { { 1, 1, 1, 1 }, { 0, 0, 0, 1 }, "1 DE 4 ACTIVAS" },
                          Count { { 0, 1, 0, 1 }, { 0, 0, 0, 0 }, "2 DE 4 ACTIVAS" } })
    {
        for (int n = 0; n < 4; ++n)
        {
            set ("b" + juce::String (n) + "_mute", (float) c.mutes[(size_t) n]);
            set ("b" + juce::String (n) + "_solo", (float) c.solos[(size_t) n]);
        }
        EXPECT_EQ (panel.activeCountText(), c.text);
    }

    // "Restablecer" clears everything, twelve gestures.
    set ("b2_gain", 6.0f);
    // The watch counts how many separate gestures reach b2_gain, to show the reset is one gesture
    // per parameter.
    ParameterWatch watch (processor, "b2_gain");
    pointer.move ({ 1150.0f, 710.0f });
    // Over the reset control the panel reports hoveredBand as 100, a value outside the band
    // indices 0 to 3.
    EXPECT_EQ (panel.hoveredBand(), 100);
    EXPECT_EQ (content.cursorFor ({ 1150.0f, 710.0f }), juce::MouseCursor::PointingHandCursor);
    // The reset fires on press, with no release needed.
    pointer.press ({ 1150.0f, 710.0f });
    for (int n = 0; n < 4; ++n)
    {
        EXPECT_FLOAT_EQ (value ("b" + juce::String (n) + "_gain"), 0.0f);
        EXPECT_FLOAT_EQ (value ("b" + juce::String (n) + "_mute"), 0.0f);
        EXPECT_FLOAT_EQ (value ("b" + juce::String (n) + "_solo"), 0.0f);
    }
    EXPECT_EQ (watch.gestures, 1);
    EXPECT_EQ (panel.activeCountText(), "TODAS ACTIVAS");
    // After the reset, a column offers the vertical-resize cursor for gain dragging.
    EXPECT_EQ (content.cursorFor (inColumn (1)), juce::MouseCursor::UpDownResizeCursor);
}

TEST (BandPanelText, GainTextsAndTheFrequencyAxis)
{
    EXPECT_EQ (BandPanel::gainText (3.5f), "+3.5 dB");
    EXPECT_EQ (BandPanel::gainText (0.0f), "0.0 dB");
    // The value is rounded to one decimal before formatting, so -0.04 shows as 0.0 dB with no
    // minus sign.
    EXPECT_EQ (BandPanel::gainText (-0.04f), "0.0 dB");
    EXPECT_EQ (BandPanel::gainText (-6.0f), "-6.0 dB");
    // The axis is logarithmic, 812 px wide from x 394 at 20 Hz to x 1206 at 20 kHz, three decades.
    EXPECT_FLOAT_EQ (kui::layout::spectrumX (20.0f), 394.0f);
    EXPECT_FLOAT_EQ (kui::layout::spectrumX (20000.0f), 1206.0f);
    // Column 1 starts at 120 Hz, six times 20 Hz: 394 + 812 * ln 6 / ln 1000 ≈ 394 + 210.6 =
    // 604.6.
    EXPECT_NEAR (kui::layout::bandColumn (1).getX(), 394.0f + 812.0f * std::log (6.0f) / std::log (1000.0f), 1.0e-3f);
}

//==============================================================================
// The spectrum reads the processor's real output through the monitor FIFO.

struct SpectrumFixture : BandFixture
{
    static constexpr double fs = 48000.0;
    // 1600 / 48000 s ≈ 33.3 ms, so one tick of the editor corresponds to one chunk of audio.
    static constexpr int perTick = 1600; // 33 ms of audio between two ticks

    SpectrumFixture()
    {
        processor.prepareToPlay (fs, 512);
        // Every pedal is switched off, so the processor's output carries the test signal without
        // any effect applied.
        for (int p = 0; p < 6; ++p)
            set (kesto::pedalOnParamId (p), 0.0f);
    }

    /** Plays the signal through the processor, ticking the editor every 33 ms of audio. */
    void play (const std::vector<float>& mono)
    {
        for (size_t start = 0; start < mono.size(); start += perTick)
        {
            // The last chunk may be shorter than perTick. The tick is given that chunk's exact
            // duration, so the analyser's decay follows the audio's time.
            const auto n = std::min ((size_t) perTick, mono.size() - start);
            std::vector<float> chunk (mono.begin() + (long) start, mono.begin() + (long) (start + n));
            testsig::renderThrough (processor, chunk, chunk, 480);
            content.tick ((double) n / fs);
        }
    }

    /** Mean of the smoothed levels over the bins of a frequency range, as power. */
    float meanLevel (float fromHz, float toHz) const
    {
        double power = 0.0;
        int count = 0;
        // A frequency maps to the bin f / fs * 4096, so bins are fs / 4096 ≈ 11.7 Hz apart. The
        // range takes the bins inside it: 177.3 to 352.5 Hz gives bins 16 to 30, which is 15 bins.
        for (int b = (int) std::ceil (fromHz / fs * 4096.0); b <= (int) (toHz / fs * 4096.0); ++b, ++count)
            power += std::pow (10.0, content.bandPanel().level (b) / 10.0);
        // max keeps the divisor at least 1 when the range holds no bin. In that case the power is
        // 0 and the result is minus infinity.
        return (float) (10.0 * std::log10 (power / std::max (count, 1)));
    }
};

using SpectrumTest = SpectrumFixture;

TEST_F (SpectrumTest, ASineAtMinus12PeaksInMediosAtItsFrequencyAndLevel)
{
    // 0.25118864 is 10^(-12 / 20), the linear amplitude of -12 dBFS.
    play (testsig::sine (1000.0, fs, 48000, 0.25118864f)); // -12 dBFS
    const auto& panel = content.bandPanel();
    int peak = 1;
    // Bin 0 is skipped, so DC cannot be taken as the peak. The scan covers the 2048 bins the panel
    // reports.
    for (int b = 1; b < 2048; ++b)
        if (panel.level (b) > panel.level (peak))
            peak = b;
    // 1 kHz falls at bin 1000 / 48000 * 4096 ≈ 85.3, so the peak must be bin 84, 85 or 86.
    EXPECT_NEAR ((double) peak, 1000.0 / fs * 4096.0, 1.0);
    EXPECT_NEAR (panel.level (peak), -12.0f, 1.6f) << "Hann scalloping costs at most 1.4 dB between bins";
    // displayLevel at 1 kHz matches the raw level, so the display tilt is zero there.
    EXPECT_NEAR (panel.displayLevel (1000.0f), -12.0f, 1.6f);
    // 40 bins away is about 470 Hz off, where only the window's sidelobes and the floor remain.
    EXPECT_LT (panel.level (peak + 40), -70.0f) << "far bins stay near the floor";
    EXPECT_TRUE (kui::layout::bandColumn (1).contains (juce::Point<float> { kui::layout::spectrumX (1000.0f), 800.0f }));

    // Drawn: the highest point of MEDIOS's curve lies within one of its 41 points of 1 kHz, and no higher than the scale puts -12 dB (962 - 66/78 * 228 = 769).
    content.tick (0.0);
    const auto image = render (content, 2.0f);
    // (Between the band's name and its gain text, beside the centre where the gain text sits.)
    const auto medios = kui::layout::bandColumn (1);
    juce::Point<float> top { 0.0f, 815.0f };
    // Points within 45 px of the column's centre are skipped, because the inner loop's condition
    // fails at once there; the gain text sits in that part. Rows are scanned downward from y 766
    // to the best height found so far. The first gold pixel in a column replaces top and ends that
    // column, so top ends at the curve's highest point, meaning its smallest y.
    for (float x = medios.getX() + 2.0f; x < medios.getRight() - 2.0f; x += 0.5f)
        for (float y = 766.0f; y < top.y && std::abs (x - medios.getCentreX()) > 45.0f; y += 0.5f)
            if (near (pixelAt (image, { x, y }, 2.0f), juce::Colour (0xffdcbc7c), 30))
            {
                top = { x, y };
                break;
            }
    // The curve of a column has 41 points, so 40 intervals of width / 40.
    const auto step = kui::layout::bandColumn (1).getWidth() / 40.0f;
    EXPECT_NEAR (top.x, kui::layout::spectrumX (1000.0f), step + 1.0f);
    // y grows downward. This bound lets the peak reach at most 3 px above row 769, where -12 dB is
    // drawn.
    EXPECT_GT (top.y, 962.0f - (66.0f / 78.0f) * 228.0f - 3.0f);
    // 962 - 40 / 78 * 228 ≈ 845.1, so the peak must be drawn above that row.
    EXPECT_LT (top.y, 962.0f - (40.0f / 78.0f) * 228.0f) << "the peak stands well above the floor";
}

TEST_F (SpectrumTest, PinkNoiseFallsThreeDecibelsPerOctave)
{
    // Pink noise by the Voss-McCartney-like sum of octave-spaced first-order lowpassed noises.
    auto white = testsig::noise (4 * 48000, 1.0f, 99u);
    std::vector<float> pink (white.size());
    float b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
    for (size_t i = 0; i < white.size(); ++i)
    {
        const auto w = white[i];
        // The filters run in parallel with falling pole radii. Each adds energy over a different
        // part of the spectrum, so their sum slopes at about -3 dB per octave.
        b0 = 0.99886f * b0 + w * 0.0555179f;
        b1 = 0.99332f * b1 + w * 0.0750759f;
        b2 = 0.96900f * b2 + w * 0.1538520f;
        b3 = 0.86650f * b3 + w * 0.3104856f;
        b4 = 0.55000f * b4 + w * 0.5329522f;
        b5 = -0.7616f * b5 - w * 0.0168980f;
        pink[i] = 0.05f * (b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362f);
        // b6 is updated after its use, so each output sample adds the previous input sample's
        // white value.
        b6 = w * 0.115926f;
    }
    play (pink);

    // Octaves 250 Hz .. 8 kHz: each ~3 dB below the one before.
    std::vector<float> octaves;
    // Centres are 250, 500, 1k, 2k, 4k and 8 kHz. Each band runs from f / 1.41 to f * 1.41, about
    // one octave, since 1.41 is close to √2.
    for (float f = 250.0f; f <= 8000.0f; f *= 2.0f)
        octaves.push_back (meanLevel (f / 1.41f, f * 1.41f));
    for (size_t i = 1; i < octaves.size(); ++i)
        EXPECT_NEAR (octaves[i] - octaves[i - 1], -3.0f, 1.5f) << "octave " << i;
    // Five octave steps of -3 dB give -15 dB overall. The wider tolerance covers the errors the
    // single steps may add up.
    EXPECT_NEAR (octaves.back() - octaves.front(), -15.0f, 2.5f);
}

TEST_F (SpectrumTest, SilenceAndANanBurstSinkToTheFloorAndTheSpectrumRecovers)
{
    play (testsig::sine (440.0, fs, 24000, 0.5f));
    const auto& panel = content.bandPanel();
    // 440 / 48000 * 4096 ≈ 37.5, which rounds to bin 38.
    const int bin = (int) std::lround (440.0 / fs * 4096.0);
    EXPECT_GT (panel.level (bin), -12.0f);

    // A burst of NaNs at the input: the processor's guard and the analyser keep every level finite.
    auto burst = testsig::sine (440.0, fs, 9600, 0.5f);
    // The NaNs start 2000 samples in, so the stretch falls inside the second 1600-sample chunk
    // that play passes to the processor.
    for (int i = 2000; i < 2400; ++i)
        burst[(size_t) i] = std::numeric_limits<float>::quiet_NaN();
    play (burst);
    for (int b = 0; b < 2048; ++b)
        ASSERT_TRUE (std::isfinite (panel.level (b))) << b;

    // Audio stops: the levels fall 30 dB a second to the floor, where the curve is flat at the bottom.
    for (int i = 0; i < 150; ++i)
        content.tick (1.0 / 30.0);
    for (int b = 0; b < 2048; ++b)
        ASSERT_FLOAT_EQ (panel.level (b), BandPanel::floorDb) << b;
    content.tick (1.0 / 30.0);
    // Once every level rests at the floor, a tick repaints nothing inside the spectrum well.
    EXPECT_FALSE (content.lastRepaintArea().intersectsRectangle ({ 400, 740, 800, 200 })) << "a still spectrum is not repainted";

    play (testsig::sine (440.0, fs, 24000, 0.5f));
    EXPECT_GT (panel.level (bin), -12.0f);
    // When sound returns, the whole well is repainted: 812 x 228 px from (394, 734), the same span
    // as the frequency axis.
    EXPECT_TRUE (content.lastRepaintArea().containsRectangle ({ 394, 734, 812, 228 }));
}

TEST (SpectrumAt44100, TwentyKilohertzInterpolatesBetweenBins1857And1858)
{
    PrivateFolders folders;
    KestoPlugin processor;
    processor.prepareToPlay (44100.0, 512);
    Content content (processor, syntheticAssets());
    // A steady 20 kHz tone at bin 1857.6: the display level there lies between the two bins' levels.
    const auto tone = testsig::sine (20000.0, 44100.0, 44100, 0.5f);
    // 1470 samples is 1/30 s at 44.1 kHz, so each chunk is followed by a tick of the same length.
    for (size_t start = 0; start < tone.size(); start += 1470)
    {
        std::vector<float> chunk (tone.begin() + (long) start, tone.begin() + (long) std::min (start + 1470, tone.size()));
        testsig::renderThrough (processor, chunk, chunk, 490);
        content.tick (1.0 / 30.0);
    }
    const auto& panel = content.bandPanel();
    EXPECT_DOUBLE_EQ (panel.analysedSampleRate(), 44100.0);
    const auto l0 = panel.level (1857), l1 = panel.level (1858);
    // The display adds 4.5 dB per octave above 1 kHz. 20 kHz lies log2 20 ≈ 4.32 octaves up, so
    // the tilt is about 19.5 dB and is removed before comparing.
    const auto tilt = 4.5f * std::log2 (20.0f);
    // 20000 / 44100 * 4096 ≈ 1857.6, so the expected value is l0 plus 0.6 of the step to l1, a
    // linear interpolation between the two bins.
    EXPECT_NEAR (panel.displayLevel (20000.0f) - tilt, l0 + (l1 - l0) * (20000.0f / 44100.0f * 4096.0f - 1857.0f), 1.0e-3f);
    EXPECT_GT (std::max (l0, l1), -20.0f);
}
} // namespace
