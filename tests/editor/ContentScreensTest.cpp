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
    processor.getPublished().tempo.store (120.0f);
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
TEST_F (ContentScreensTest, AnIdleBoardRepaintsItsMovingScreensOnEverySecondTickAndNothingElseButTheGlow)
{
    render (content, 0.8f);
    ticks (content, 2.0);

    // GRAVEDAD's screen (pedal 3) has no clock in it: idle, it stays as it is.
    constexpr int still = 3;
    const auto windowOf = [this] (int p)
    {
        return kui::PedalScreens::paintedBounds (content.board().pose (p).screenQuad (*assets))
            .getSmallestIntegerContainer().expanded (2);
    };
    juce::RectangleList<int> windows;
    for (int p = 0; p < 6; ++p)
        if (p != still)
            windows.add (windowOf (p));

    int rendered = 0;
    const auto glow = kui::MagicStrip::glowBounds().getSmallestIntegerContainer().expanded (2);
    for (int i = 0; i < 6; ++i)
    {
        content.tick (1.0 / 30.0);
        auto area = content.lastRepaintArea();
        area.subtract (glow); // the randomiser button breathes
        if (area.isEmpty())
            continue;
        ++rendered;
        for (const auto& window : windows)
            EXPECT_TRUE (area.containsRectangle (window)) << window.toString();
        area.subtract (windows);
        EXPECT_TRUE (area.isEmpty()) << area.getBounds().toString();
    }
    EXPECT_EQ (rendered, 3);

    // A value it shows changes: then it is drawn again, within two ticks.
    processor.setParameterValue ("p3_k0", 0.9f);
    juce::RectangleList<int> repainted;
    for (int i = 0; i < 2; ++i)
    {
        content.tick (1.0 / 30.0);
        repainted.add (content.lastRepaintArea());
    }
    EXPECT_TRUE (repainted.containsRectangle (windowOf (still))) << repainted.getBounds().toString();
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
