// The whole board with the real skin as a player sees it, at the smallest and largest window scales;
// the pictures are kept in the build folder (shots/) for a person to look at.
#include "EditorHarness.h"
#include "ProcessorHarness.h"
#include "pedals/KnobReadout.h"
#include "editor/Layout.h"

namespace
{
using namespace editortest;

struct PlayerView : ::testing::Test
{
    PrivateFolders folders;
    KestoPlugin processor;
    Content content { processor, kui::Assets::get() };
    Pointer pointer { content };
};

TEST_F (PlayerView, SixPedalsOneOffTwoLfoRingsAndAReadoutAtBothEndScales)
{
    for (int p = 0; p < 6; ++p)
        processor.setParameterValue (kesto::pedalOnParamId (p), p == 3 ? 0.0f : 1.0f);
    processor.setParameterValue ("p0_k0", 0.5f);      // BRASA DRIVE, swept by LFO 1
    processor.setParameterValue ("l0_target", 1.0f);
    processor.setParameterValue ("l0_depth", 0.6f);
    processor.getPublished().modulatedKnob[0].store (0.72f);
    processor.setParameterValue ("p5_k1", 0.3f);      // NIEBLA BRILLO, swept by LFO 3
    processor.setParameterValue ("l2_target", 17.0f);
    processor.setParameterValue ("l2_depth", 0.35f);
    processor.getPublished().modulatedKnob[16].store (0.2f);
    processor.setParameterValue ("p4_k0", 0.5f);      // REBOTE TIEMPO: "1/4" in its readout

    render (content, 0.8f);
    const auto& assets = content.getAssets();
    const auto tiempo = content.board().pose (4).knob (assets, 0);
    pointer.move (tiempo.c);
    ticks (content, 2.0);
    ASSERT_EQ (content.knobs().hoveredKnob(), 12);
    EXPECT_EQ (ks::knobReadout (4, 0, 0.5f), "1/4");

    for (const float scale : { 0.8f, 1.5f })
    {
        // A new pixel scale decodes the pictures again, a few per tick: let them catch up.
        render (content, scale);
        ticks (content, 1.0);
        const auto image = render (content, scale);
        keep (image, "board-" + juce::String (scale, 1) + ".png");
        const auto at = [&] (juce::Point<float> p) { return pixelAt (image, p, scale); };

        // The readout box sits above the hovered knob, dark with light-gold text.
        const auto face = content.board().pose (4).knob (assets, 0);
        EXPECT_TRUE (near (at (face.c.translated (-10.0f, -29.0f)), juce::Colour (0xff0d0c10), 24))
            << describe (at (face.c.translated (-10.0f, -29.0f)));

        // The two rings in their LFOs' colours, the rest of the knobs without.
        const auto angle = [] (float v) { return v * 270.0f - 135.0f; };
        const auto drive = content.board().pose (0).knob (assets, 0);
        const auto brillo = content.board().pose (5).knob (assets, 1);
        EXPECT_TRUE (near (at (drive.at (angle (0.5f), 1.95f)), kui::Knobs::lfoColour (0), 40))
            << describe (at (drive.at (angle (0.5f), 1.95f)));
        EXPECT_TRUE (near (at (brillo.at (angle (0.3f), 2.39f)), kui::Knobs::lfoColour (2), 40))
            << describe (at (brillo.at (angle (0.3f), 2.39f)));

        // GRAVEDAD's LED is dark while its neighbours glow.
        const auto glow = [&] (int p)
        {
            const auto led = content.board().pose (p).led (assets);
            const auto c = at (led.translated (0.0f, -7.0f));
            return c.getBrightness();
        };
        EXPECT_LT (glow (3) + 0.05f, glow (2));
        EXPECT_LT (glow (3) + 0.05f, glow (5));
    }
}
/** Mean colour and brightness spread (0..255) of an image's pixels in a content box rendered at that scale. */
std::pair<juce::Colour, float> meanAndSpread (const juce::Image& image, juce::Rectangle<float> box, float scale)
{
    const auto pixels = (box * scale).getSmallestIntegerContainer().getIntersection (image.getBounds());
    double red = 0.0, green = 0.0, blue = 0.0, brightness = 0.0, squares = 0.0;
    for (int y = pixels.getY(); y < pixels.getBottom(); ++y)
        for (int x = pixels.getX(); x < pixels.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            const auto b = 255.0 * c.getPerceivedBrightness();
            red += c.getRed();
            green += c.getGreen();
            blue += c.getBlue();
            brightness += b;
            squares += b * b;
        }
    const auto n = std::max (1.0, (double) pixels.getWidth() * pixels.getHeight());
    const auto mean = brightness / n;
    return { juce::Colour ((juce::uint8) (red / n), (juce::uint8) (green / n), (juce::uint8) (blue / n)),
             (float) std::sqrt (std::max (0.0, squares / n - mean * mean)) };
}

TEST_F (PlayerView, PedalsSlidingInARecallAreDrawnFromTheirOwnPictures)
{
    const auto& assets = content.getAssets();
    for (const float scale : { 0.8f, 1.5f })
    {
        render (content, scale);
        ticks (content, 1.0);
        const auto still = render (content, scale);

        // A stored sound with the end pedals swapped: they slide across the board, lifted over the others.
        auto sound = content.actions().liveSound();
        const auto before = sound.order;
        std::swap (sound.order.front(), sound.order.back());
        content.actions().recallSnapshot (sound, 0.0);
        ticks (content, 0.3);
        const auto sliding = render (content, scale);
        keep (sliding, "recall-mid-slide-" + juce::String (scale, 1) + ".png");

        for (const auto p : { before.front(), before.back() })
        {
            SCOPED_TRACE ("pedal " + std::to_string (p) + " at scale " + std::to_string (scale));
            const auto& s = content.board().pedal (p);
            ASSERT_TRUE (s.slide.active);
            ASSERT_GT (s.hop, 0.5f);
            ASSERT_GT (std::abs (s.slotPosition - std::round (s.slotPosition)), 0.1f);
            // The lower body (knobs, footswitch, LED) as it stood and where it is now, raised: the
            // same artwork, as detailed.
            const auto slot = (float) std::distance (before.begin(), std::find (before.begin(), before.end(), p));
            const auto body = [&] (float at) { return kui::pedalBounds (assets, at).withTrimmedTop (100.0f).reduced (20.0f, 30.0f); };
            const auto [stillMean, stillSpread] = meanAndSpread (still, body (slot), scale);
            const auto [nowMean, nowSpread] = meanAndSpread (sliding, body (s.slotPosition).translated (0.0f, -15.0f * s.lift), scale);
            EXPECT_TRUE (near (nowMean, stillMean, 30)) << describe (nowMean) << " " << describe (stillMean);
            EXPECT_GT (nowSpread, 0.6f * stillSpread) << nowSpread << " " << stillSpread;
        }
        ticks (content, 2.0);
    }
}

/** A bar of music-like sound: a low pulse on the beats, a plucked chord, noisy ticks between. */
std::vector<float> musicLike (double fs, int numSamples)
{
    std::vector<float> x ((size_t) numSamples, 0.0f);
    juce::Random random (7);
    const auto beat = (int) (fs * 0.5);
    for (int i = 0; i < numSamples; ++i)
    {
        const auto t = (double) (i % beat) / fs;
        const auto bar = (double) i / fs;
        auto v = 0.5 * std::sin (juce::MathConstants<double>::twoPi * 55.0 * t) * std::exp (-t * 9.0);
        for (const double hz : { 220.0, 277.18, 329.63, 440.0 })
            for (int h = 1; h <= 6; ++h)
                v += 0.06 / h * std::sin (juce::MathConstants<double>::twoPi * hz * h * bar) * std::exp (-t * 3.0 * h);
        const auto tick = std::fmod (t, 0.125);
        v += 0.08 * (random.nextFloat() * 2.0f - 1.0f) * std::exp (-tick * 60.0);
        x[(size_t) i] = (float) v;
    }
    return x;
}

/** Four seconds of that music on a loop through the processor, the editor ticking every 33 ms of it. */
struct LoopPlayer
{
    LoopPlayer (KestoProcessor& p, Content& c, double fs) : processor (p), content (c), music (musicLike (fs, (int) (fs * 4.0))) {}

    void operator() (double seconds)
    {
        for (int i = 0; i < (int) (seconds * 30.0); ++i, played = (played + 1600) % music.size())
        {
            std::vector<float> chunk (music.begin() + (long) played, music.begin() + (long) std::min (played + 1600, music.size()));
            testsig::renderThrough (processor, chunk, chunk, 400);
            content.tick (1.0 / 30.0);
        }
    }

    KestoProcessor& processor;
    Content& content;
    std::vector<float> music;
    size_t played = 0;
};

TEST_F (PlayerView, TheBottomRowLiveWithMusicABandSoloedOneMutedAndAnLfoCableMidDrag)
{
    constexpr double fs = 48000.0;
    processor.prepareToPlay (fs, 512);
    for (int p = 0; p < 6; ++p)
        processor.setParameterValue (kesto::pedalOnParamId (p), 1.0f);
    processor.setParameterValue ("l0_target", 2.0f);  // BRASA TONO
    processor.setParameterValue ("l0_depth", 0.6f);
    processor.setParameterValue ("l1_target", 8.0f);  // MAREA PROF.
    processor.setParameterValue ("l1_depth", 0.45f);
    processor.setParameterValue ("b1_solo", 1.0f);
    processor.setParameterValue ("b2_solo", 1.0f);
    processor.setParameterValue ("b3_mute", 1.0f);
    processor.setParameterValue ("b1_gain", 4.5f);
    processor.setParameterValue ("b2_gain", -6.0f);

    // The pointer over AGUDOS (its MUTE and SOLO buttons show), then an LFO 3 drag towards REBOTE.
    const auto agudos = kui::layout::bandColumn (2).getCentre().translated (0.0f, 40.0f);
    pointer.move (agudos);
    const juce::Point<float> grab { 250.0f, 740.0f + 168.0f };
    const auto knob = content.board().pose (4).knob (content.getAssets(), 1).c;
    pointer.press (grab);
    pointer.drag (grab.translated (40.0f, -60.0f));
    pointer.drag (knob.translated (-30.0f, 50.0f));

    LoopPlayer play { processor, content, fs };
    play (4.0);

    const auto& bands = content.bandPanel();
    EXPECT_EQ (bands.activeCountText(), "2 DE 4 ACTIVAS");
    EXPECT_GT (bands.level ((int) (220.0 / fs * 4096.0)), -40.0f) << "the chord shows in the spectrum";
    EXPECT_GT (processor.getPublished().loudness.load(), -69.0f);

    for (const float scale : { 0.8f, 1.5f })
    {
        render (content, scale);
        play (1.0);
        const auto image = render (content, scale);
        keep (image, "panels-" + juce::String (scale, 1) + ".png");
        const auto at = [&] (juce::Point<float> p) { return pixelAt (image, p, scale); };

        // The cable's end in LFO 3's colour; the red MUTE badge on AGUDOS ALTOS.
        const auto end = content.lfoPanel().lfoDragPosition();
        EXPECT_TRUE (near (at (end), kui::Knobs::lfoColour (2), 30)) << describe (at (end));
        const auto badge = juce::Point<float> (kui::layout::bandColumn (3).getRight() - 48.0f, 747.0f);
        EXPECT_TRUE (near (at (badge), juce::Colour (0xff3a1f22), 12)) << describe (at (badge));
        // The hovered AGUDOS shows its lit SOLO button.
        const auto solo = bands.soloButtonBounds (2).getCentre().translated (-bands.soloButtonBounds (2).getWidth() * 0.3f, 7.0f);
        EXPECT_TRUE (near (at (solo), juce::Colour (0xffdcbc7c), 30)) << describe (at (solo));
    }
    pointer.release (knob);
    EXPECT_EQ ((int) processor.getParameterTree().getRawParameterValue ("l2_target")->load(), 14);
}

// The two pictures at the top of the README, written by `make docs-shots` into docs/: the whole
// window at scale 1.0 with the first factory preset playing music, and the bottom row a moment
// later with the pointer on a band. The assertions are what the README says the pictures show.
TEST_F (PlayerView, TheReadmePicturesTheWholeWindowAndTheBottomRowWithMusic)
{
    constexpr double fs = 48000.0;
    processor.prepareToPlay (fs, 512);
    processor.getPresetLibrary().loadFactoryPreset (0);
    content.actions().refreshAfterPresetLoad();

    LoopPlayer play { processor, content, fs };
    // The pointer on NIEBLA's TAMANO: the pedal lifts towards it and the knob shows its readout.
    render (content, 1.0f);
    play (4.0);
    pointer.move (content.board().pose (5).knob (content.getAssets(), 0).c);
    play (1.0);
    ASSERT_EQ (content.knobs().hoveredKnob(), 15);
    EXPECT_EQ (ks::knobReadout (5, 0, processor.getParameterTree().getRawParameterValue ("p5_k0")->load()), "5.2 s");
    EXPECT_EQ (processor.getSoundSession().name, "Voz de fondo");
    EXPECT_GT (processor.getPublished().loudness.load(), -69.0f) << "the loudness readout shows a figure";
    const auto window = render (content, 1.0f);
    ASSERT_EQ (window.getWidth(), 1600);
    ASSERT_EQ (window.getHeight(), 1010);
    keep (window, "readme-window.png");

    // The pointer on AGUDOS: its MUTE and SOLO buttons and the drag hint show over the spectrum.
    pointer.move (kui::layout::bandColumn (2).getCentre().translated (0.0f, 40.0f));
    play (1.5);
    EXPECT_EQ (content.bandPanel().activeCountText(), "TODAS ACTIVAS");
    EXPECT_GT (content.bandPanel().level ((int) (220.0 / fs * 4096.0)), -40.0f) << "the chord shows in the spectrum";
    const auto row = render (content, 1.0f).getClippedImage ({ 0, 680, 1600, 330 });
    keep (row.createCopy(), "readme-bottom-row.png");
}
} // namespace
