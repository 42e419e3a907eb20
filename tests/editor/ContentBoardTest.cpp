// The board of kui::Content: painted pixels in several states, caches, pose pictures, animation and timed changes.
#include "EditorHarness.h"

namespace
{
using namespace editortest;

using BoardTest = BoardFixture;

TEST_F (BoardTest, DrawsTheSixPedalsInChainOrderOverTheStaticBackground)
{
    // The order is set before this Content is built, so the new board reads the reversed order at
    // construction.
    processor.setPedalOrder ({ 5, 4, 3, 2, 1, 0 });
    Content reversed (processor, assets);
    const auto image = render (reversed);

    // Slot s must show the rest picture of pedal 5 - s. Slot 0, for example, shows pedal 5.
    for (int slot = 0; slot < 6; ++slot)
        EXPECT_TRUE (near (pixelAt (image, grabPoint (*assets, (float) slot)), restColour (5 - slot)))
            << slot << " " << describe (pixelAt (image, grabPoint (*assets, (float) slot)));

    // Header bar gradient, the rule under it, the dark spectrum well.
    EXPECT_TRUE (near (pixelAt (image, { 800.0f, 2.0f }), juce::Colour (0xff1b191f), 3));
    EXPECT_TRUE (near (pixelAt (image, { 800.0f, 72.5f }), juce::Colour (0xff27242c), 3));
    EXPECT_TRUE (near (pixelAt (image, { 800.0f, 930.0f }), juce::Colour (0xff0b0a0d), 2)); // below the band gain lines

    // The hint line has ink of its colour somewhere along its strip.
    int inked = 0;
    // Three rows across the hint strip are sampled. Any pixel brighter than 0.25 counts as ink,
    // and more than 20 inked pixels shows text was drawn there.
    for (int x = 24; x < 1576; ++x)
        for (float y : { 655.0f, 657.0f, 659.0f })
            inked += pixelAt (image, { (float) x, y }).getBrightness() > 0.25f ? 1 : 0;
    EXPECT_GT (inked, 20);

    for (int p = 0; p < 6; ++p)
        EXPECT_TRUE (reversed.board().isResting (p));
    // The cache key ends with the pedal order, so a change of order gives a new key and a new
    // composite.
    EXPECT_TRUE (reversed.board().compositeKey().endsWith (":5,4,3,2,1,0,")) << reversed.board().compositeKey();
}

TEST_F (BoardTest, BypassDarkensTheBoardButNotThePadlocksAndShowsItsBox)
{
    const auto plain = render (content);
    processor.setParameterValue ("bypass", 1.0f);
    const auto bypassed = render (content);

    // One point on a pedal and one on the bare board: the overlay darkens both in the same way.
    for (const auto at : { grabPoint (*assets, 2.0f), juce::Point<float> { 60.0f, 600.0f } })
    {
        const auto before = pixelAt (plain, at), after = pixelAt (bypassed, at);
        // 0x99070609 over the board: 60 % of the overlay colour.
        const auto expected = before.overlaidWith (juce::Colour (0x99070609));
        EXPECT_TRUE (near (after, expected, 3)) << describe (before) << " -> " << describe (after);
    }

    // These two points sample the bypass box shown while bypassed. The wide tolerance on the
    // second lets it lie on an antialiased edge.
    EXPECT_TRUE (near (pixelAt (bypassed, { 700.0f, 405.0f }), juce::Colour (0xff140f12), 8));
    EXPECT_TRUE (near (pixelAt (bypassed, { 610.5f, 385.0f }), juce::Colour (0xffff5a52), 90))
        << describe (pixelAt (bypassed, { 610.5f, 385.0f }));

    // Padlocks lie above the overlay: a locked glyph keeps its bright strokes.
    processor.uiTree.setProperty ("lock2", true);
    // Counts pixels with red above 180 inside padlock 2's bounds, sampled every half pixel at
    // scale 2, one sample per image pixel.
    const auto brightStrokes = [this] (const juce::Image& image)
    {
        int n = 0;
        const auto b = content.board().padlockBounds (2);
        for (float y = b.getY(); y < b.getBottom(); y += 0.5f)
            for (float x = b.getX(); x < b.getRight(); x += 0.5f)
                n += pixelAt (image, { x, y }, 2.0f).getRed() > 180 ? 1 : 0;
        return n;
    };
    const auto lockedBypassed = brightStrokes (render (content, 2.0f));
    processor.setParameterValue ("bypass", 0.0f);
    const auto lockedPlain = brightStrokes (render (content, 2.0f));
    EXPECT_GT (lockedPlain, 20);
    // 9/10 of the plain count allows for antialiasing differences, while the overlay would leave
    // far fewer.
    EXPECT_GT (lockedBypassed, lockedPlain * 9 / 10); // under the overlay they would be 40 % as bright
    // The bottom panels are not covered.
    EXPECT_EQ (pixelAt (plain, { 200.0f, 950.0f }), pixelAt (bypassed, { 200.0f, 950.0f }));
}

TEST_F (BoardTest, ALiftedTiltedPedalShowsTheNearestPoseOnceDecodedAndG22Before)
{
    // The first paint is needed before poses can be decoded.
    render (content);
    const auto b = kui::pedalBounds (*assets, 3.0f);
    // Tilt (1, 0.5): grid column 4, row 3, the picture "g34" (frame 20).
    pointer.move ({ b.getRight() + 2.0f, b.getCentreY() + 0.25f * b.getHeight() });
    EXPECT_EQ (content.board().hoveredPedal(), 3);
    // 1.2 s of ticks is enough for the lift to reach 1 and for the pose to be decoded.
    ticks (content, 1.2);
    EXPECT_GT (content.board().pedal (3).lift, 0.999f);
    EXPECT_TRUE (content.board().cachedFrame (3, 20).isValid());

    const auto at = grabPoint (*assets, 3.0f);
    EXPECT_TRUE (near (pixelAt (render (content), at), poseColour (3, 20)))
        << describe (pixelAt (render (content), at));
    // The others still rest.
    EXPECT_TRUE (near (pixelAt (render (content), grabPoint (*assets, 2.0f)), restColour (2)));

    // A new pixel scale drops every pose but rest and g22: the first frame shows g22.
    const auto bigger = render (content, 0.75f);
    // Rendering at a new scale drops the decoded g34. Only the rest picture and g22 are redecoded
    // at once, so the first frame falls back to g22.
    EXPECT_FALSE (content.board().cachedFrame (3, 20).isValid());
    EXPECT_TRUE (near (pixelAt (bigger, at, 0.75f), poseColour (3, kui::Board::liftedFrame)))
        << describe (pixelAt (bigger, at, 0.75f));
    // One tick decodes the nearest pose again at the new scale.
    content.tick (1.0 / 30.0);
    EXPECT_TRUE (near (pixelAt (render (content, 0.75f), at, 0.75f), poseColour (3, 20)));
}

TEST_F (BoardTest, HalfLiftedPedalBlendsRestAndPosePictures)
{
    render (content);
    // lift 0.5 weights the two pictures equally, so each channel should be the mean of the rest
    // colour and the g22 colour.
    content.board().pedal (1).lift = 0.5f; // hop keeps it from resting; poses: half rest, half g22
    content.board().pedal (1).hop = 0.01f;
    const auto c = pixelAt (render (content), grabPoint (*assets, 1.0f));
    const auto r = restColour (1), g = poseColour (1, kui::Board::liftedFrame);
    EXPECT_TRUE (near (c, juce::Colour ((juce::uint8) ((r.getRed() + g.getRed()) / 2),
                                        (juce::uint8) ((r.getGreen() + g.getGreen()) / 2),
                                        (juce::uint8) ((r.getBlue() + g.getBlue()) / 2)), 4))
        << describe (c);
}

TEST_F (BoardTest, PosePicturesAreDecodedAFewPerTickAndReleasedSixSecondsAfterUse)
{
    const auto decoded = [this] (int p)
    {
        int n = 0;
        for (int f = 0; f < kui::Board::numFrames; ++f)
            n += content.board().cachedFrame (p, f).isValid() ? 1 : 0;
        return n;
    };

    content.tick (0.03);
    // Decoding waits for the first paint, because pictures are decoded at the painted scale.
    EXPECT_EQ (decoded (0), 0); // nothing before the first paint
    render (content);
    EXPECT_EQ (decoded (0), 2); // rest and g22

    // Hovering starts the lift. Each tick then decodes three more poses: 2, 5, 8.
    pointer.move (grabPoint (*assets, 0.0f));
    content.tick (0.03);
    EXPECT_EQ (decoded (0), 5);
    content.tick (0.03);
    EXPECT_EQ (decoded (0), 8);
    ticks (content, 0.5);
    // After 0.5 s all 26 pictures of pedal 0 are decoded.
    EXPECT_EQ (decoded (0), 26);

    pointer.exit ({ 0.0f, 0.0f });
    // At 5.5 s after the pointer leaves, the poses are still kept. By 7 s they are released, back
    // to the rest picture and g22, the two always kept.
    ticks (content, 5.5);
    EXPECT_EQ (decoded (0), 26);
    ticks (content, 1.5);
    EXPECT_EQ (decoded (0), 2);
    EXPECT_TRUE (content.board().cachedFrame (0, 0).isValid());
    EXPECT_TRUE (content.board().cachedFrame (0, kui::Board::liftedFrame).isValid());
}

TEST (BoardWithMissingPictures, AMissingPoseShowsAsG22AndAPedalWithoutRestIsLeftOutButStillSwitches)
{
    PrivateFolders folders;
    KestoPlugin processor;
    // The listed pictures are left out of the assets: pedal 3's g34 and pedal 1's rest.
    const auto assets = syntheticAssets ({ "p3_g34_png", "p1_rest_png" });
    Content content (processor, assets);
    Pointer pointer (content);
    render (content);

    // Tilted towards the missing "g34" (frame 20): every other pose still gets decoded.
    const auto b = kui::pedalBounds (*assets, 3.0f);
    pointer.move ({ b.getRight() + 2.0f, b.getCentreY() + 0.25f * b.getHeight() });
    ticks (content, 1.5);
    int decoded = 0;
    for (int f = 0; f < kui::Board::numFrames; ++f)
        decoded += content.board().cachedFrame (3, f).isValid() ? 1 : 0;
    // All frames except the missing one are decoded, one fewer than the 26 of a complete pedal.
    EXPECT_EQ (decoded, 25);
    EXPECT_TRUE (near (pixelAt (render (content), grabPoint (*assets, 3.0f)), poseColour (3, kui::Board::liftedFrame)))
        << describe (pixelAt (render (content), grabPoint (*assets, 3.0f)));

    // No rest picture: pedal 1 is not drawn, never rests, and its footswitch still works.
    const auto image = render (content);
    const auto at = grabPoint (*assets, 1.0f);
    EXPECT_FALSE (near (pixelAt (image, at), restColour (1), 20)) << describe (pixelAt (image, at));
    EXPECT_FALSE (content.board().isResting (1));
    const bool initially = content.board().isPedalOn (1);
    // The footswitch is found through the pose geometry and not through the rest picture, so the
    // switch works even when the rest picture is missing.
    const auto fs = kui::boardPoint (*assets, content.board().pose (1).geometry.fsCentre, 1.0f);
    pointer.press (fs);
    pointer.release (fs);
    EXPECT_NE (content.board().isPedalOn (1), initially);
}

TEST_F (BoardTest, ASlideWaitsForItsStartThenArcsToItsSlot)
{
    content.board().pedal (0).slotPosition = 1.0f;
    // As the timings below bear out, the slide runs from slot 1 to slot 0, starts 0.5 s from now
    // and lasts 0.9 s.
    content.board().pedal (0).slide = { true, 1.0f, 0.0f, content.clock() + 0.5, 0.9 };

    // At 0.4 s the start has not come, so nothing has moved.
    ticks (content, 0.4);
    EXPECT_FLOAT_EQ (content.board().pedal (0).slotPosition, 1.0f);
    EXPECT_FLOAT_EQ (content.board().pedal (0).hop, 0.0f);

    // 0.95 s in is 0.45 s of the 0.9 s slide, the top of the arc, where hop is near 1 and the slot
    // position lies midway.
    ticks (content, 0.55); // half way through
    EXPECT_GT (content.board().pedal (0).hop, 0.9f);
    EXPECT_GT (content.board().pedal (0).slotPosition, 0.2f);
    EXPECT_LT (content.board().pedal (0).slotPosition, 0.8f);
    EXPECT_FALSE (content.board().isResting (0));

    // At 1.45 s the slide has ended: it is no longer active, it sits exactly at slot 0, and hop is
    // back to 0.
    ticks (content, 0.5);
    EXPECT_FALSE (content.board().pedal (0).slide.active);
    EXPECT_FLOAT_EQ (content.board().pedal (0).slotPosition, 0.0f);
    EXPECT_FLOAT_EQ (content.board().pedal (0).hop, 0.0f);
}

TEST_F (BoardTest, AHoppingPedalIsDrawnAboveALowerOne)
{
    render (content);
    // Both live; pedal 0 hops half way towards slot 1 and overlaps pedal 1's left side.
    content.board().pedal (0).slotPosition = 0.6f;
    content.board().pedal (0).hop = 0.5f;
    content.board().pedal (0).lift = 0.5f;
    content.board().pedal (1).lift = 0.2f;
    const auto overlap = juce::Point<float> (kui::pedalBounds (*assets, 1.0f).getX() + 10.0f, grabPoint (*assets, 1.0f).y);
    // The assert makes sure the sampled point really lies inside pedal 0's moved bounds before
    // drawing order is judged.
    ASSERT_TRUE (kui::pedalBounds (*assets, 0.6f).contains (overlap));

    const auto c = pixelAt (render (content), overlap);
    // Only the red channel is compared with pedal 0's rest colour, showing that pedal 0, the
    // higher one, covers pedal 1 there.
    EXPECT_NEAR (c.getRed(), restColour (0).getRed(), 3) << describe (c);
}

TEST_F (BoardTest, PendingSwitchAndOrderApplyOnceAtTheirTime)
{
    ParameterWatch on (processor, "p2_on");
    ParameterWatch order (processor, "order");
    const bool initially = content.board().isPedalOn (2);
    // The switch is due 0.2 s from now and the new order 0.3 s from now. The ticks then run to
    // 0.1, 0.2, 0.25 and 0.35 s.
    content.board().pedal (2).pendingSwitch = { content.clock() + 0.2, ! initially };
    content.board().scheduleOrder ({ 3, 1, 2, 0, 4, 5 }, content.clock() + 0.3);

    content.tick (0.1);
    EXPECT_EQ (on.changes, 0);
    content.tick (0.1);
    content.tick (0.05);
    // By 0.25 s the switch has been applied exactly once. The order, due at 0.3 s, has not.
    EXPECT_EQ (on.changes, 1);
    EXPECT_EQ (content.board().isPedalOn (2), ! initially);
    EXPECT_EQ (order.changes, 0);
    content.tick (0.1);
    EXPECT_EQ (order.changes, 1);
    EXPECT_EQ (content.board().currentOrder(), (kesto::PedalOrder { 3, 1, 2, 0, 4, 5 }));

    // Put back by hand: nothing is applied a second time.
    processor.setParameterValue ("p2_on", initially ? 1.0f : 0.0f);
    processor.setPedalOrder ({ 0, 1, 2, 3, 4, 5 });
    ticks (content, 1.0);
    EXPECT_EQ (on.changes, 2);
    EXPECT_EQ (order.changes, 2);
    // After the order is put back by hand, pedal 3 is in slot 3 again.
    EXPECT_EQ (content.board().slotOf (3), 3);
}

TEST_F (BoardTest, TheLedGlowsInThePedalColourWhenOnAndThePressedFootswitchDarkens)
{
    processor.setParameterValue ("p2_on", 0.0f);
    ticks (content, 1.0);
    // The LED position from frame 0's geometry is placed at slot 2. The glow is sampled 14 px to
    // the right of the LED.
    const auto led = kui::boardPoint (*assets, assets->frames[0].led, 2.0f);
    const auto glowAt = led.translated (14.0f, 0.0f);
    const auto off = pixelAt (render (content), glowAt);

    processor.setParameterValue ("p2_on", 1.0f);
    ticks (content, 1.0);
    // One second of ticks lets the LED level rise fully.
    EXPECT_GT (content.board().pedal (2).ledLevel, 0.99f);
    const auto on = pixelAt (render (content), glowAt);
    // MAREA's LED is 0xff8fffe6: the glow lifts green and blue far more than red.
    EXPECT_GT (on.getGreen() - off.getGreen(), 15) << describe (off) << " -> " << describe (on);
    EXPECT_GT (on.getGreen() - off.getGreen(), on.getRed() - off.getRed());

    const auto fs = kui::boardPoint (*assets, assets->frames[0].fsCentre, 2.0f);
    const auto before = pixelAt (render (content), fs);
    // While the press is held, the footswitch is drawn under a black overlay of alpha 0x40, about
    // 25 %.
    pointer.press (fs);
    const auto pressed = pixelAt (render (content), fs);
    EXPECT_TRUE (near (pressed, before.overlaidWith (juce::Colour (0x40000000)), 3))
        << describe (before) << " -> " << describe (pressed);
}

TEST_F (BoardTest, ALockedPadlockDrawsTheAccentOutline)
{
    const auto b = content.board().padlockBounds (4);
    // The sample point is half a pixel inside the padlock's left edge, on the outline.
    const juce::Point<float> edge { b.getX() + 0.5f, b.getCentreY() + 2.0f };
    const auto unlocked = pixelAt (render (content, 1.0f), edge, 1.0f);
    processor.uiTree.setProperty ("lock4", true);
    const auto locked = pixelAt (render (content, 1.0f), edge, 1.0f);
    // Locking raises red by more than 40 and leaves red well above blue.
    EXPECT_GT (locked.getRed(), unlocked.getRed() + 40) << describe (unlocked) << " -> " << describe (locked);
    EXPECT_GT (locked.getRed(), locked.getBlue() + 40);
}
} // namespace
