// The pedal screens inside kui::Content: what the content tells them, and where they appear on the board.
#include "EditorHarness.h"

namespace
{
using namespace editortest;

using ContentScreensTest = BoardFixture;

juce::Point<float> windowCentre (const Content& content, int pedal)
{
    const auto quad = content.board().pose (pedal).screenQuad (content.getAssets());
    return (quad[0] + quad[2]) * 0.5f;
}

TEST_F (ContentScreensTest, EveryPedalShowsItsScreenInItsWindowFromTheFirstTickOn)
{
    // Before any tick the window shows the pedal's own picture; after it, the dark glass.
    const auto before = render (content);
    for (int p = 0; p < 6; ++p)
        EXPECT_TRUE (near (pixelAt (before, windowCentre (content, p)), restColour (p))) << p;

    content.tick (1.0 / 30.0);
    const auto after = render (content);
    for (int p = 0; p < 6; ++p)
    {
        const auto c = pixelAt (after, windowCentre (content, p));
        EXPECT_FALSE (near (c, restColour (p), 20)) << p << " " << describe (c);
        EXPECT_LT (c.getBrightness(), 0.25f) << p << " " << describe (c);
    }

    // A lifted, tilted pedal carries its screen along with the pose.
    const auto b = kui::pedalBounds (*assets, 4.0f);
    pointer.move ({ b.getX() + 0.2f * b.getWidth(), b.getY() + 0.8f * b.getHeight() });
    ticks (content, 1.0);
    const auto lifted = render (content);
    const auto moved = windowCentre (content, 4);
    const auto resting = kui::PedalPose { 4, 4.0f, assets->frames[0] }.screenQuad (*assets);
    EXPECT_GT (moved.getDistanceFrom ((resting[0] + resting[2]) * 0.5f), 5.0f);
    EXPECT_LT (pixelAt (lifted, moved).getBrightness(), 0.25f) << describe (pixelAt (lifted, moved));
}

TEST_F (ContentScreensTest, ScreensShowTheKnobsAsDisplayedTheLevelsTempoAndSwitches)
{
    processor.setParameterValue (kesto::knobParamId (3, 0), 1.0f);  // GRAVEDAD TONO
    processor.setParameterValue ("l1_target", 8.0f);                // LFO 2 on MAREA PROF. (slot 7)
    processor.setParameterValue ("l1_depth", 0.5f);
    processor.getPublished().modulatedKnob[7].store (0.9f);
    processor.getPublished().tempo.store (120.0f); // a host's tempo
    processor.getPublished().hostTempo.store (true);
    processor.getPublished().pedalLevel[5].store (0.6f);
    processor.setParameterValue (kesto::pedalOnParamId (0), 1.0f);
    processor.setParameterValue (kesto::pedalOnParamId (1), 0.0f);
    ticks (content, 1.0);

    const auto& screens = content.screens();
    EXPECT_EQ (screens.state (3).knobs[0], 1.0f);
    EXPECT_EQ (screens.state (2).knobs[1], 0.9f);
    EXPECT_EQ (screens.state (4).tempo, 120.0f);
    EXPECT_EQ (screens.state (5).level, 0.6f);
    EXPECT_NEAR (screens.state (0).brightness, 1.0f, 0.01f);
    EXPECT_NEAR (screens.state (1).brightness, 0.18f, 0.01f);
    EXPECT_EQ (kui::PedalScreens::screenTexts (*assets, 3, screens.state (3))[2].text, "OCTAVA ARRIBA");
}
TEST_F (ContentScreensTest, AnIdleBoardRepaintsLitScreensOnEverySecondTickDimmedOnesOnEveryFourthAndNothingElseButTheGlow)
{
    // BRASA (pedal 0) lit, the others off; GRAVEDAD's screen (pedal 3) has no clock in it.
    constexpr int lit = 0, still = 3;
    processor.setParameterValue ("p0_on", 1.0f);
    render (content, 0.8f);
    ticks (content, 2.0);

    const auto windowOf = [this] (int p)
    {
        return kui::PedalScreens::paintedBounds (content.board().pose (p).screenQuad (*assets))
            .getSmallestIntegerContainer().expanded (2);
    };
    juce::RectangleList<int> windows;
    for (int p = 0; p < 6; ++p)
        windows.add (windowOf (p));

    std::array<int, 6> repaints {};
    const auto glow = kui::MagicStrip::glowBounds().getSmallestIntegerContainer().expanded (2);
    for (int i = 0; i < 12; ++i)
    {
        content.tick (1.0 / 30.0);
        auto area = content.lastRepaintArea();
        area.subtract (glow); // the randomiser button breathes
        for (int p = 0; p < 6; ++p)
            if (area.containsRectangle (windowOf (p)))
                ++repaints[(size_t) p];
        area.subtract (windows);
        EXPECT_TRUE (area.isEmpty()) << area.getBounds().toString();
    }
    for (int p = 0; p < 6; ++p)
        EXPECT_EQ (repaints[(size_t) p], p == lit ? 6 : p == still ? 0 : 3) << "pedal " << p;

    // A value a dimmed screen shows changes: then it is drawn again within two ticks, still or moving.
    for (const auto* id : { "p3_k0", "p1_k1" })
    {
        const auto pedal = juce::String (id).substring (1, 2).getIntValue();
        ticks (content, 1.0 / 30.0);
        processor.setParameterValue (id, 0.9f);
        juce::RectangleList<int> repainted;
        for (int i = 0; i < 2; ++i)
        {
            content.tick (1.0 / 30.0);
            repainted.add (content.lastRepaintArea());
        }
        EXPECT_TRUE (repainted.containsRectangle (windowOf (pedal))) << id << " " << repainted.getBounds().toString();
    }
}

TEST_F (ContentScreensTest, AScreenMovedByAFractionOfAPixelIsRepaintedAtBothPlaces)
{
    // A pedal settling at rest: its pose still shifts the screen a hair while the board
    // already shows the picture from its cache.
    render (content, 0.8f);
    ticks (content, 2.0);
    content.tick (1.0 / 30.0);
    if (content.lastRepaintArea().isEmpty())
        content.tick (1.0 / 30.0); // the next tick is a tick without a re-render

    content.board().pedal (1).lift = 0.002f;
    content.tick (1.0 / 30.0);
    ASSERT_TRUE (content.board().isResting (1));
    const auto window = kui::PedalScreens::paintedBounds (content.board().pose (1).screenQuad (*assets)).getSmallestIntegerContainer();
    EXPECT_TRUE (content.lastRepaintArea().containsRectangle (window)) << content.lastRepaintArea().getBounds().toString();
}
} // namespace
