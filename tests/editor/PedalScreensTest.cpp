// The pedal screens: their texts, animation timing, dimming, level bar, determinism and pasting onto a pedal.
#include <gtest/gtest.h>

#include <cmath>

#include "editor/Assets.h"
#include "editor/PedalPose.h"
#include "editor/PedalScreens.h"

namespace
{
using kui::PedalScreens;

enum { brasa, polvo, marea, gravedad, rebote, niebla };

using kui::utf8;

struct PedalScreensTest : ::testing::Test
{
    std::shared_ptr<kui::Assets> assets = kui::Assets::get();
    PedalScreens screens { *assets };

    /** Every pedal on, at the given knob values, no signal. */
    static PedalScreens::Inputs allOn (std::array<float, 3> knobs = { 0.5f, 0.5f, 0.5f }, float tempo = 100.0f)
    {
        PedalScreens::Inputs in;
        for (auto& p : in.pedals)
        {
            p.ledLevel = 1.0f;
            p.knobs = knobs;
        }
        in.tempo = tempo;
        return in;
    }

    void run (double seconds, const PedalScreens::Inputs& in, double dt = 1.0 / 30.0) { run (screens, seconds, in, dt); }

    static void run (PedalScreens& s, double seconds, const PedalScreens::Inputs& in, double dt)
    {
        const auto steps = (int) std::lround (seconds / dt);
        for (int i = 0; i < steps; ++i)
            s.tick (dt, in);
    }

    /** A screen drawn from a state, as the tick draws it. */
    juce::Image paint (int pedal, const PedalScreens::ScreenState& state) const { return screens.renderScreen (pedal, state); }
};

/** A pixel of a 240 x 114 screen picture under a point of the 420 x 200 area. */
juce::Colour at (const juce::Image& image, float x, float y)
{
    return image.getPixelAt ((int) (x * 240.0f / 420.0f), (int) (y * 114.0f / 200.0f));
}

int maxRed (const juce::Image& image)
{
    int best = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            best = std::max (best, (int) image.getPixelAt (x, y).getRed());
    return best;
}

bool samePixels (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

//==============================================================================
struct TextCase
{
    const char* name;
    int pedal;
    std::array<float, 3> knobs;
    float tempo;
    std::vector<const char*> expected; // UTF-8, in drawing order
};

TEST_F (PedalScreensTest, ShowTheValuesOfTheirKnobsAsTexts)
{
    const std::vector<TextCase> cases {
        { "GRAVEDAD an octave up", gravedad, { 1.0f, 0.5f, 0.5f }, 100.0f,
          { "+12", "st", "OCTAVA ARRIBA", "FORMA 0  \xc2\xb7  MEZCLA 50%" } },
        { "GRAVEDAD in tune", gravedad, { 0.5f, 0.5f, 0.5f }, 100.0f, { "0", "st", "MISMO TONO" } },
        { "GRAVEDAD -0.48 rounds to 0", gravedad, { 0.48f, 0.5f, 0.5f }, 100.0f, { "0", "st", "MISMO TONO" } },
        { "GRAVEDAD an octave down", gravedad, { 0.0f, 0.0f, 1.0f }, 100.0f,
          { "-12", "st", "OCTAVA ABAJO", "FORMA -100  \xc2\xb7  MEZCLA 100%" } },
        { "GRAVEDAD lower", gravedad, { 0.25f, 1.0f, 0.0f }, 100.0f,
          { "-6", "st", "M\xc3\x81S GRAVE", "FORMA 100  \xc2\xb7  MEZCLA 0%" } },
        { "GRAVEDAD higher", gravedad, { 0.75f, 0.5f, 0.5f }, 100.0f, { "+6", "st", "M\xc3\x81S AGUDO" } },
        { "BRASA half drive", brasa, { 0.5f, 0.5f, 0.5f }, 100.0f, { "DRIVE  +9.0 dB" } },
        { "BRASA no drive", brasa, { 0.0f, 0.5f, 0.5f }, 100.0f, { "DRIVE  +0.0 dB" } },
        { "BRASA full drive", brasa, { 1.0f, 0.5f, 0.5f }, 100.0f, { "DRIVE  +36.0 dB" } },
        { "NIEBLA smallest room", niebla, { 0.0f, 0.5f, 0.5f }, 100.0f, { "0.4 s" } },
        { "NIEBLA largest room", niebla, { 1.0f, 0.5f, 0.5f }, 100.0f, { "7.9 s" } },
        { "REBOTE quarter at 120", rebote, { 0.5f, 0.5f, 0.5f }, 120.0f, { "1/4  \xc2\xb7  120 BPM" } },
        { "REBOTE first division", rebote, { 0.0f, 0.5f, 0.5f }, 97.4f, { "1/16  \xc2\xb7  97 BPM" } },
        { "REBOTE whole bar, slow host", rebote, { 1.0f, 0.5f, 0.5f }, 30.0f, { "1 BAR  \xc2\xb7  30 BPM" } },
        { "MAREA width", marea, { 0.5f, 0.5f, 0.25f }, 100.0f, { "L", "R", "ANCHO 25%" } },
        { "POLVO has no text", polvo, { 0.5f, 0.5f, 0.5f }, 100.0f, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PedalScreens::ScreenState state;
        state.knobs = c.knobs;
        state.tempo = c.tempo;
        const auto texts = PedalScreens::screenTexts (*assets, c.pedal, state);
        ASSERT_GE (texts.size(), c.expected.size());
        if (c.expected.empty())
        {
            EXPECT_TRUE (texts.empty());
        }
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ (texts[i].text, utf8 (c.expected[i]));
    }
}

TEST_F (PedalScreensTest, TheIntervalIsDrawnInLargeDigitsWithItsUnitBesideIt)
{
    PedalScreens::ScreenState state;
    state.brightness = 1.0f;
    state.knobs = { 1.0f, 0.5f, 0.5f };
    const auto texts = PedalScreens::screenTexts (*assets, gravedad, state);
    const auto image = paint (gravedad, state);

    // Lit strokes of the digits and of "st", right after the digits; nothing lit past "st".
    auto litIn = [&image] (juce::Rectangle<float> box)
    {
        int lit = 0;
        for (float y = box.getY(); y < box.getBottom(); y += 1.0f)
            for (float x = box.getX(); x < box.getRight(); x += 1.0f)
                lit += at (image, x, y).getRed() > 100 ? 1 : 0;
        return lit;
    };
    const auto numberWidth = texts[1].box.getX() - 26.0f;
    EXPECT_GT (numberWidth, 60.0f);
    EXPECT_GT (litIn ({ 20.0f, 60.0f, numberWidth, 50.0f }), 200);
    EXPECT_GT (litIn ({ numberWidth + 26.0f, 94.0f, 30.0f, 20.0f }), 20);
    EXPECT_EQ (litIn ({ numberWidth + 70.0f, 94.0f, 40.0f, 20.0f }), 0);
}

TEST_F (PedalScreensTest, ReboteLightsOneBarAfterAnotherOnEveryEcho)
{
    // The brightest of the seven bars, looked at near their common bottom; -2 when two
    // bars are alike and none stands out.
    auto litBar = [this] (const PedalScreens& s)
    {
        const auto image = paint (rebote, s.state (rebote));
        int best = -1;
        float bestBrightness = -1.0f;
        for (int j = 0; j < 7; ++j)
        {
            const auto brightness = at (image, 26.0f + 55.0f * (float) j + 11.0f, 182.0f).getBrightness();
            if (brightness > bestBrightness + 0.05f)
            {
                best = j;
                bestBrightness = brightness;
            }
            else if (std::abs (brightness - bestBrightness) <= 0.05f)
                best = -2;
        }
        return best;
    };

    // "1/4" at 120 BPM: an echo every 0.5 s, starting over after seven. Looked at a hair
    // after each echo: just before the seventh no bar is lit, as the last one has faded.
    constexpr double dt = 1.0 / 40.0;
    auto in = allOn ({ 0.5f, 0.5f, 0.5f }, 120.0f);
    screens.tick (1.0e-6, in);
    EXPECT_EQ (litBar (screens), 0);
    for (int echo = 1; echo <= 9; ++echo)
    {
        run (0.25, in, dt);
        // Half-way two bars share the light, except on the way back to the first.
        EXPECT_EQ (litBar (screens), echo % 7 == 0 ? 6 : -2) << "half-way to echo " << echo;
        run (0.25, in, dt);
        EXPECT_EQ (litBar (screens), echo % 7) << "echo " << echo;
    }

    // Off, the bars keep time with the echoes (the screen dims, the echo does not slow).
    in.pedals[rebote].ledLevel = 0.0f;
    run (0.5, in, dt);
    EXPECT_EQ (litBar (screens), 10 % 7);

    // A host tempo below 40 counts as 40: "1/4" every 1.5 s, not every 3 s.
    PedalScreens slow { *assets };
    slow.tick (1.0e-6, in);
    run (slow, 1.5, allOn ({ 0.5f, 0.5f, 0.5f }, 20.0f), dt);
    EXPECT_EQ (litBar (slow), 1);
}

TEST_F (PedalScreensTest, AnOffPedalIsDimmedAndSlowed)
{
    auto in = allOn ({ 0.7f, 0.5f, 0.5f });
    in.pedals[brasa].ledLevel = 0.0f;
    run (3.0, in);

    EXPECT_NEAR (screens.state (brasa).brightness, 0.18f, 1e-6f);
    EXPECT_NEAR (screens.state (brasa).time, 3.0 * (0.15 + 0.85 * 0.18), 1e-6);
    EXPECT_NEAR (screens.state (polvo).time, 3.0, 1e-6);

    auto on = screens.state (brasa);
    on.brightness = 1.0f;
    const auto litRed = maxRed (paint (brasa, on));
    const auto dimRed = maxRed (paint (brasa, screens.state (brasa)));
    EXPECT_GT (litRed, 230);
    EXPECT_LT (dimRed, 0.45 * litRed);
}

TEST_F (PedalScreensTest, SwitchingOnLateChangesTheSpeedNotThePicture)
{
    // Ten minutes off, then on with the LED coming up over a few ticks: the screen's
    // animations must go on from where they were, not leap by minutes of screen time.
    auto in = allOn();
    for (auto& p : in.pedals)
        p.ledLevel = 0.0f;
    run (600.0, in, 10.0);

    const auto dt = 1.0 / 30.0;
    for (int i = 1; i <= 12; ++i)
    {
        for (auto& p : in.pedals)
            p.ledLevel = 1.0f - std::exp (-0.4f * (float) i);
        const auto before = screens.state (marea);
        screens.tick (dt, in);
        const auto& after = screens.state (marea);
        EXPECT_LE (after.time - before.time, dt + 1e-12);
        EXPECT_GE (after.time - before.time, 0.3 * dt);
        const auto phaseStep = std::remainder (after.wavePhase - before.wavePhase, juce::MathConstants<double>::twoPi);
        EXPECT_LE (std::abs (phaseStep), 3.3 * 2.2 * dt);
    }
}

TEST_F (PedalScreensTest, TheLevelBarJumpsToAPeakAndFallsBackSmoothly)
{
    auto in = allOn();
    in.pedals[brasa].level = 0.5f;
    run (0.1, in);

    // The bar lies along the bottom edge, up to half the width.
    auto bar = [this] (float x) { return at (paint (brasa, screens.state (brasa)), x, 199.0f).getRed(); };
    EXPECT_GT (bar (190.0f), 100);
    EXPECT_LT (bar (230.0f), 60);

    in.pedals[brasa].level = 0.0f;
    screens.tick (1.0 / 30.0, in);
    EXPECT_GT (screens.state (brasa).level, 0.25f);
    EXPECT_LT (screens.state (brasa).level, 0.5f);
    run (1.0, in);
    EXPECT_LT (screens.state (brasa).level, 0.5f / 240.0f); // under a pixel
    EXPECT_LT (bar (4.0f), 60);

    in.pedals[brasa].level = 7.0f; // an overload shows as a full bar, no more
    screens.tick (1.0 / 30.0, in);
    EXPECT_EQ (screens.state (brasa).level, 1.0f);
}

TEST_F (PedalScreensTest, AScreenAtTheSameClockGivesTheSamePixels)
{
    auto in = allOn ({ 0.3f, 0.8f, 0.6f }, 133.0f);
    in.pedals[polvo].ledLevel = 0.0f;
    in.pedals[niebla].level = 0.4f;

    // The same 2.0125 s reached in 161 short ticks and in 23 long ones.
    PedalScreens other { *assets };
    run (2.0125, in, 1.0 / 80.0);
    for (int i = 0; i < 23; ++i)
        other.tick (0.0875, in);

    // KESTO_SHOTS=folder keeps the pictures, three times enlarged, to look at.
    const auto shots = juce::SystemStats::getEnvironmentVariable ("KESTO_SHOTS", {});

    for (int p = 0; p < PedalScreens::numPedals; ++p)
    {
        SCOPED_TRACE (p);
        const auto once = paint (p, screens.state (p));
        if (shots.isNotEmpty())
        {
            juce::FileOutputStream out (juce::File (shots).getChildFile ("screens-" + juce::String (p) + ".png"));
            out.setPosition (0);
            out.truncate();
            juce::PNGImageFormat().writeImageToStream (once.rescaled (720, 342, juce::Graphics::lowResamplingQuality), out);
        }
        EXPECT_TRUE (samePixels (once, paint (p, screens.state (p))));
        EXPECT_TRUE (samePixels (once, paint (p, other.state (p))));

        // And the picture does move with the clock (GRAVEDAD's stands still).
        if (p == gravedad)
            continue;
        auto later = screens.state (p);
        later.time += 0.2;
        later.reelAngle += 0.5;
        later.wavePhase += 0.5;
        later.echoPosition = std::fmod (later.echoPosition + 0.5, 7.0);
        EXPECT_FALSE (samePixels (once, paint (p, later)));
    }
}

TEST_F (PedalScreensTest, PicturesAreRenderedOnEverySecondTickFromTheCurrentState)
{
    const auto in = allOn();
    EXPECT_FALSE (screens.isRendered (marea));
    EXPECT_TRUE (screens.tick (1.0 / 30.0, in));
    EXPECT_TRUE (screens.isRendered (marea));
    EXPECT_TRUE (samePixels (screens.screenImage (marea), paint (marea, screens.state (marea))));

    EXPECT_FALSE (screens.tick (1.0 / 30.0, in));
    EXPECT_FALSE (samePixels (screens.screenImage (marea), paint (marea, screens.state (marea))));
    EXPECT_TRUE (screens.tick (1.0 / 30.0, in));
    EXPECT_TRUE (samePixels (screens.screenImage (marea), paint (marea, screens.state (marea))));
}

TEST_F (PedalScreensTest, APictureIsPastedIntoTheScreenWindowOfThePose)
{
    // The rest pose at slot 2.
    const auto corners = kui::PedalPose { niebla, 2.0f, assets->frames[0] }.screenQuad (*assets);
    const auto bounds = PedalScreens::paintedBounds (corners);

    auto in = allOn();
    in.pedals[niebla].level = 1.0f;
    screens.tick (1.0 / 30.0, in);

    // At 0.8 pixels per content unit the window is drawn from the halved picture.
    for (const auto scale : { 1.5f, 0.8f })
    {
        SCOPED_TRACE (scale);
        juce::Image canvas (juce::Image::ARGB, juce::roundToInt (1600 * scale), juce::roundToInt (1010 * scale), true);
        {
            juce::Graphics g (canvas);
            g.addTransform (juce::AffineTransform::scale (scale));
            screens.paintOnPedal (g, niebla, corners);
        }
        auto pixel = [&canvas, scale] (juce::Point<float> p) { return canvas.getPixelAt ((int) (p.x * scale), (int) (p.y * scale)); };

        // Opaque inside the window; the level bar along its bottom edge, from its left corner.
        const auto centre = (corners[0] + corners[2]) * 0.5f;
        const auto towardsCentre = [&] (int corner, float by) { return corners[(size_t) corner] + (centre - corners[(size_t) corner]) * by; };
        EXPECT_EQ (pixel (centre).getAlpha(), 255);
        const auto bottomLeft = pixel (towardsCentre (0, 0.02f));
        const auto topLeft = pixel (towardsCentre (3, 0.02f));
        EXPECT_GT (bottomLeft.getRed(), 110) << bottomLeft.toDisplayString (true);
        EXPECT_LT (topLeft.getRed(), 80) << topLeft.toDisplayString (true);

        // Every pixel touched overlaps the rectangle the content would invalidate (a repaint
        // covers every pixel a rectangle overlaps).
        int outside = 0, inside = 0;
        for (int y = 0; y < canvas.getHeight(); ++y)
            for (int x = 0; x < canvas.getWidth(); ++x)
                if (canvas.getPixelAt (x, y).getAlpha() != 0)
                {
                    const juce::Rectangle<float> px ((float) x / scale, (float) y / scale, 1.0f / scale, 1.0f / scale);
                    (bounds.intersects (px) ? inside : outside) += 1;
                }
        EXPECT_EQ (outside, 0);
        EXPECT_GT (inside, 0.4 * bounds.getWidth() * bounds.getHeight() * scale * scale);
    }
}

TEST_F (PedalScreensTest, NothingIsPastedBeforeTheFirstRender)
{
    juce::Image canvas (juce::Image::ARGB, 1600, 1010, true);
    {
        juce::Graphics g (canvas);
        screens.paintOnPedal (g, brasa, kui::PedalPose { brasa, 0.0f, assets->frames[0] }.screenQuad (*assets));
    }
    const auto b = PedalScreens::paintedBounds (kui::PedalPose { brasa, 0.0f, assets->frames[0] }.screenQuad (*assets));
    EXPECT_EQ (canvas.getPixelAt ((int) b.getCentreX(), (int) b.getCentreY()).getAlpha(), 0);
}

} // namespace
