// The header strip and the magic strip as drawn: arrows, texts, meters, MIX, the save confirmation, the
// selected pills and the lightning's timing; pictures of both menus, the save dialog and the bolts.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "EditorHarness.h"

#include "presets/SoundSession.h"

namespace
{
using namespace editortest;
using kui::Header;
using kui::MagicStrip;

using kui::utf8;

using HeaderTest = BoardFixture;

TEST_F (HeaderTest, ArrowsDrawEnabledOrDisabledFromTheHistory)
{
    struct Case
    {
        const char* name;
        int count, position;
        bool left, right;
    };
    const Case cases[] {
        { "one sound", 1, 0, true, true },
        { "seven sounds at index 2", 7, 2, true, true },
        { "seven sounds at the last", 7, 6, true, false },
        { "seven sounds at the first", 7, 0, false, true },
    };
    const float scale = 2.0f;
    for (const auto& c : cases)
    {
        auto& session = processor.getSoundSession();
        session.restart ({});
        for (int i = 1; i < c.count; ++i)
            session.append ({});
        while (session.position() > c.position)
            session.step (-1);
        const auto image = render (content, scale);
        // The arrows' tips, where both strokes meet.
        const auto left = pixelAt (image, { 577.6f, 36.0f }, scale), right = pixelAt (image, { 922.4f, 36.0f }, scale);
        // An arrow counts as drawn enabled when the pixel at its tip is brighter than 0.6; the
        // static predicates are checked against the same expectation, so the drawing and the logic
        // cannot drift apart.
        EXPECT_EQ (left.getBrightness() > 0.6f, c.left) << c.name << " " << describe (left);
        EXPECT_EQ (right.getBrightness() > 0.6f, c.right) << c.name << " " << describe (right);
        // Only a position at either end of a history of more than one sound disables an arrow; a
        // single sound leaves both lit.
        EXPECT_EQ (Header::leftArrowEnabled (c.count, c.position), c.left) << c.name;
        EXPECT_EQ (Header::rightArrowEnabled (c.count, c.position), c.right) << c.name;
    }
    // The name stands alone for a one-sound history and for an empty one at position -1; with more
    // sounds the 0-based position is shown 1-based, so position 2 of 7 reads "3/7".
    EXPECT_EQ (Header::upperLine ("PRESET", 1, 0), "PRESET");
    EXPECT_EQ (Header::upperLine ("PRESET", 0, -1), "PRESET");
    EXPECT_EQ (Header::upperLine ("808 \xc2\xb7 LOCO", 7, 2), "808 \xc2\xb7 LOCO" + utf8 ("  ·  3/7"));
}

// The expected fills imply a linear map in decibels from -48 dB to 0 dB, clamped below, so -24 dB
// gives (−24 + 48) / 48 = 0.5 while -60 dB and silence give 0.
TEST_F (HeaderTest, MetersFillFromMinus48DecibelsAndTurnRedAtTheTop)
{
    struct Case
    {
        const char* name;
        float level, fill;
        bool red;
    };
    const Case cases[] {
        { "silence", 0.0f, 0.0f, false },
        { "-48 dB", std::pow (10.0f, -48.0f / 20.0f), 0.0f, false },
        { "-60 dB", std::pow (10.0f, -60.0f / 20.0f), 0.0f, false },
        { "-24 dB", std::pow (10.0f, -24.0f / 20.0f), 0.5f, false },
        { "0 dB", 1.0f, 1.0f, true },
    };
    const float scale = 2.0f;
    for (const auto& c : cases)
    {
        EXPECT_NEAR (Header::meterFill (c.level), c.fill, 1.0e-4f) << c.name;
        processor.getPublished().outputLevel.store (c.level);
        const auto image = render (content, scale);
        // The meter's first and last pixels are compared with the empty track colour: the start
        // differs as soon as anything is filled, the end only when the fill exceeds 0.95.
        const auto start = pixelAt (image, { 1402.0f, 36.0f }, scale), end = pixelAt (image, { 1487.0f, 36.0f }, scale);
        const juce::Colour track (0xff25222b);
        EXPECT_EQ (! near (start, track, 8), c.fill > 0.0f) << c.name << " " << describe (start);
        EXPECT_EQ (! near (end, track, 8), c.fill > 0.95f) << c.name << " " << describe (end);
        // At full level the end of the meter must read strongly red with little green.
        if (c.red)
        {
            EXPECT_GT (end.getRed(), 200) << c.name;
            EXPECT_LT (end.getGreen(), 110) << c.name;
        }
    }
}

TEST_F (HeaderTest, MixReadsWholePercentHalvesToEvenAndTheKnobPointsAtTheValue)
{
    // Percentages round half to even: 0.125 gives 12.5 and reads 12, while 0.375 gives 37.5 and
    // reads 38.
    EXPECT_EQ (Header::mixText (0.5f), "MIX 50%");
    EXPECT_EQ (Header::mixText (0.65f), "MIX 65%");
    EXPECT_EQ (Header::mixText (0.125f), "MIX 12%");
    EXPECT_EQ (Header::mixText (0.375f), "MIX 38%");
    EXPECT_EQ (Header::mixText (1.0f), "MIX 100%");

    // At 0 the pointer leans to the lower left, at 1 to the lower right (accent gold).
    const float scale = 3.0f;
    const juce::Colour accent (0xffd9b97a);
    processor.setParameterValue ("mix", 0.0f);
    auto image = render (content, scale);
    // The knob is centred at (1360, 36); the pointer is sampled 7.5 units below and to one side,
    // and only the side it leans to may show the accent colour.
    EXPECT_TRUE (near (pixelAt (image, { 1360.0f - 7.5f, 36.0f + 7.5f }, scale), accent, 40));
    EXPECT_FALSE (near (pixelAt (image, { 1360.0f + 7.5f, 36.0f + 7.5f }, scale), accent, 40));
    processor.setParameterValue ("mix", 1.0f);
    image = render (content, scale);
    EXPECT_TRUE (near (pixelAt (image, { 1360.0f + 7.5f, 36.0f + 7.5f }, scale), accent, 40));
}

TEST_F (HeaderTest, BypassGlowsAndTheSaveButtonConfirmsWhileItsTimeLasts)
{
    const float scale = 2.0f;
    auto image = render (content, scale);
    // Samples the bypass face and the save button outline in their idle colours before either
    // state is switched on.
    const auto faceOff = pixelAt (image, { 400.0f, 50.0f }, scale);
    EXPECT_TRUE (near (faceOff, juce::Colour (0xff19171d), 4)) << describe (faceOff);
    EXPECT_TRUE (near (pixelAt (image, { 952.6f, 36.0f }, scale), juce::Colour (0xff2c2932), 12));

    processor.setParameterValue ("bypass", 1.0f);
    // A deadline 2.5 s ahead keeps the save confirmation showing through the render that follows.
    content.header().showSavedUntil (juce::Time::getMillisecondCounter() + 2500);
    image = render (content, scale);
    EXPECT_TRUE (near (pixelAt (image, { 400.0f, 50.0f }, scale), juce::Colour (0xff3a1416), 4));
    const auto glow = pixelAt (image, { 391.0f, 36.0f }, scale); // outside the face, inside the glow
    EXPECT_GT (glow.getRed(), glow.getBlue() + 10) << describe (glow);
    const auto edge = pixelAt (image, { 952.6f, 36.0f }, scale);
    EXPECT_GT (edge.getRed(), 120) << describe (edge); // the accent outline

    // A deadline already passed must end the confirmation at once.
    content.header().showSavedUntil (juce::Time::getMillisecondCounter() - 1);
    EXPECT_FALSE (content.header().isShowingSaved());
}

TEST_F (HeaderTest, VocesAndMedioAreSelectedUntilOthersAreChosen)
{
    const juce::Colour selected (0xff2a3b55);
    // Each call renders afresh at scale 1, so every check sees the selection as it stands after
    // the last press.
    const auto selectedAt = [this, &selected] (juce::Point<float> at)
    {
        return near (pixelAt (render (content, 1.0f), at, 1.0f), selected, 6);
    };
    EXPECT_TRUE (selectedAt ({ 496.0f, 130.0f }));  // VOCES
    EXPECT_TRUE (selectedAt ({ 892.0f, 130.0f }));  // MEDIO
    EXPECT_FALSE (selectedAt ({ 656.0f, 130.0f })); // 808
    // These presses choose 808 and LOCO; the later checks confirm that VOCES loses its selection
    // and that both new pills gain it.
    pointer.press ({ 678.0f, 130.0f });
    pointer.press ({ 1000.0f, 130.0f });
    EXPECT_FALSE (selectedAt ({ 496.0f, 130.0f }));
    EXPECT_TRUE (selectedAt ({ 656.0f, 130.0f }));
    EXPECT_TRUE (selectedAt ({ 962.0f, 130.0f }));  // LOCO
}

TEST_F (HeaderTest, BoltsReachEachPedalAtItsTimeWhileTheFlashRisesAndDecays)
{
    std::array<juce::Rectangle<float>, 6> bounds;
    for (int p = 0; p < 6; ++p)
        bounds[(size_t) p] = kui::pedalBounds (*assets, (float) p);
    auto& magic = content.magic();
    const double start = 10.0;
    magic.startLightning (start, bounds, { true, true, true, true, true, true });
    // Each bolt aims at the pedal's horizontal centre, 34 units below its top edge.
    EXPECT_EQ (magic.boltTargets()[2].point, juce::Point<float> (bounds[2].getCentreX(), bounds[2].getY() + 34.0f));

    struct Case
    {
        double d;
        int reached; // pedals 0 .. reached-1 have their bolt
        double flash;
    };
    // The distance d is a fraction of the effect's length. The flash rises linearly until d = 0.12
    // and then decays as (1 − (d − 0.12) / 0.88) to the power 1.95, reaching 0 at d = 1. The pedal
    // counts fit pedal k arriving at d = 0.06 + 0.03k, which is why 0.209 reaches five pedals and
    // 0.211 reaches six.
    const Case cases[] {
        { 0.059, 0, 0.059 / 0.12 }, { 0.061, 1, 0.061 / 0.12 }, { 0.12, 3, 1.0 },
        { 0.209, 5, std::pow (1.0 - (0.209 - 0.12) / 0.88, 1.95) }, { 0.211, 6, std::pow (1.0 - (0.211 - 0.12) / 0.88, 1.95) },
        { 1.0, 6, 0.0 },
    };
    for (const auto& c : cases)
    {
        const auto clock = start + c.d * MagicStrip::effectSeconds;
        magic.advance (clock + 1.0); // far on, so the next step regenerates
        // Each case restarts the effect from the same start time, so the bolts it checks depend
        // only on this clock and not on what earlier cases left behind.
        magic.startLightning (start, bounds, { true, true, true, true, true, true });
        magic.advance (clock);
        int reached = 0;
        while (reached < 6 && magic.reachedPedals()[(size_t) reached])
            ++reached;
        EXPECT_EQ (reached, c.reached) << "d = " << c.d;
        EXPECT_NEAR (magic.flashEnvelope (clock), c.flash, 1.0e-6) << "d = " << c.d;
        // A main bolt of 64 segments per pedal reached, then six sparks of 8.
        EXPECT_GE ((int) magic.bolts().size(), reached + 6) << "d = " << c.d;
        // The last bolt is a spark with 9 points, which makes 8 segments.
        EXPECT_EQ (magic.bolts().back().size(), 9u);
    }
    // Before the start time the flash is zero.
    EXPECT_EQ (magic.flashEnvelope (start - 0.01), 0.0);
    magic.advance (start + 1.0);
    EXPECT_TRUE (magic.bolts().empty()); // the effect is over

    // Bolts to pedals that will stay off flicker: over many refreshes some show, most do not.
    magic.startLightning (start, bounds, { false, false, false, false, false, false });
    // Eighteen refreshes 0.046 s apart each draw a new random set of bolts; pedal 0's bolt must
    // appear at least once but in fewer than 14 of them.
    int shown = 0;
    for (int i = 0; i < 18; ++i)
    {
        magic.advance (start + 0.1 + 0.046 * i); // a fresh set of bolts each time
        shown += magic.reachedPedals()[0] ? 1 : 0;
    }
    EXPECT_GT (shown, 0);
    EXPECT_LT (shown, 14);
}

//==============================================================================
// Pictures for a person to look at: the header and strip mid-roll at both end scales, both menus
// open, and the save dialog.

TEST_F (HeaderTest, PicturesOfTheRollBothMenusAndTheSaveDialog)
{
    ignoreXErrors();
    // Every second pedal is switched on, so the pictures show lit and unlit pedals side by side.
    for (int p = 0; p < 6; ++p)
        processor.setParameterValue (kesto::pedalOnParamId (p), p % 2 == 0 ? 1.0f : 0.0f);
    processor.getPublished().inputLevel.store (0.3f);
    processor.getPublished().outputLevel.store (0.9f);
    content.addToDesktop (0);
    content.setVisible (true);

    // Moving to, pressing and releasing this point starts the roll; after 0.25 s of ticks the
    // flash must still be above half for the mid-flash pictures to show it.
    pointer.move ({ 1058.0f, 130.0f });
    pointer.press ({ 1058.0f, 130.0f });
    pointer.release ({ 1058.0f, 130.0f });
    ticks (content, 0.25);
    ASSERT_GT (content.magic().flashEnvelope (content.clock()), 0.5);
    keep (render (content, 0.8f), "roll-mid-flash-0.8.png");
    keep (render (content, 1.5f), "roll-mid-flash-1.5.png");
    ticks (content, 3.0);
    keep (render (content, 0.8f), "roll-after-0.8.png");

    // Each menu opens as a second desktop window and may appear only after several message-loop
    // passes, so this pumps messages up to 200 times, 5 ms each, until the wanted window count is
    // reached.
    const auto waitForWindows = [] (int wanted)
    {
        for (int i = 0; i < 200 && juce::Desktop::getInstance().getNumComponents() < wanted; ++i)
            pumpMessages (5);
    };
    pointer.press ({ 750.0f, 36.0f });
    waitForWindows (2);
    ASSERT_EQ (juce::Desktop::getInstance().getNumComponents(), 2);
    keep (withWindows (content, 1.0f), "menu-presets.png");
    // Dismissing the menu and pumping messages removes its window, so the next press starts again
    // from a single window.
    juce::PopupMenu::dismissAllActiveMenus();
    pumpMessages (100);

    pointer.press ({ 1552.0f, 36.0f });
    waitForWindows (2);
    ASSERT_EQ (juce::Desktop::getInstance().getNumComponents(), 2);
    keep (withWindows (content, 1.0f), "menu-settings.png");
    juce::PopupMenu::dismissAllActiveMenus();
    pumpMessages (100);

    content.header().showSavedUntil (juce::Time::getMillisecondCounter() + 2500);
    pointer.press ({ 1004.0f, 36.0f });
    pumpMessages (200);
    // The save dialog is reached as the currently modal component; the test stops if it is not an
    // alert window.
    auto* dialog = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (dialog, nullptr);
    keep (withWindows (content, 1.0f), "dialog-guardar.png");
    // Leaving the modal state and pumping messages closes the dialog before the content is taken
    // off the desktop.
    dialog->exitModalState (0);
    pumpMessages (100);
    content.removeFromDesktop();
}
} // namespace
