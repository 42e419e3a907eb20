// Repainting only what changed: the rectangles a tick asks for, painted alone, give the pixels of a full repaint.
#include "EditorHarness.h"

namespace
{
using namespace editortest;

/** A picture kept up to date the way the window is: each tick paints only the area it asked for. */
struct IncrementalPicture
{
    IncrementalPicture (Content& c, float s) : content (c), scale (s), image (render (c, s)) {}

    void tickAndPaint (double dt = 1.0 / 30.0)
    {
        content.tick (dt);
        juce::RectangleList<int> pixels;
        for (const auto& r : content.lastRepaintArea())
            pixels.add (r.toFloat().transformedBy (juce::AffineTransform::scale (scale)).getSmallestIntegerContainer());
        if (pixels.isEmpty())
            return;
        juce::Graphics g (image);
        g.reduceClipRegion (pixels);
        g.addTransform (juce::AffineTransform::scale (scale));
        content.paintEntireComponent (g, true);
    }

    /** Largest difference of any channel between this picture and a full repaint, and where. */
    std::pair<int, juce::Point<int>> differenceFromFullRepaint() const
    {
        const auto full = render (content, scale);
        int worst = 0;
        juce::Point<int> at;
        const juce::Image::BitmapData a (image, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData b (full, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto p = a.getPixelColour (x, y), q = b.getPixelColour (x, y);
                const auto d = std::max ({ std::abs ((int) p.getRed() - (int) q.getRed()),
                                           std::abs ((int) p.getGreen() - (int) q.getGreen()),
                                           std::abs ((int) p.getBlue() - (int) q.getBlue()) });
                if (d > worst)
                {
                    worst = d;
                    at = { x, y };
                }
            }
        return { worst, at };
    }

    Content& content;
    float scale;
    juce::Image image;
};

using RepaintTest = BoardFixture;

/** What the last tick asked to repaint, leaving out the pedal screens (they animate on
    every second tick; their own test covers them) and the randomiser button's breathing glow. */
juce::RectangleList<int> repaintedBesideScreens (const Content& content)
{
    auto area = content.lastRepaintArea();
    area.subtract (kui::MagicStrip::glowBounds().getSmallestIntegerContainer().expanded (2));
    for (int p = 0; p < 6; ++p)
        area.subtract (kui::PedalScreens::paintedBounds (content.board().pose (p).screenQuad (content.getAssets()))
                           .getSmallestIntegerContainer().expanded (2));
    return area;
}

TEST_F (RepaintTest, AnIdleBoardRepaintsNothingAndAHoveredKnobOnlyItsSurroundings)
{
    render (content, 0.8f);
    ticks (content, 2.0);
    content.tick (1.0 / 30.0);
    EXPECT_TRUE (repaintedBesideScreens (content).isEmpty()) << repaintedBesideScreens (content).getBounds().toString();

    // The pointer onto a knob: the pedal lifts (its picture changes), then settles; the ring
    // and readout stay without further repaints.
    const auto face = content.board().pose (4).knob (content.getAssets(), 0);
    pointer.move (face.c);
    ticks (content, 3.0);
    content.tick (1.0 / 30.0);
    EXPECT_TRUE (repaintedBesideScreens (content).isEmpty()) << repaintedBesideScreens (content).getBounds().toString();

    // Turning it repaints the knob's own surroundings, far less than the pedal.
    processor.setParameterValue ("p4_k0", 0.9f);
    content.tick (1.0 / 30.0);
    const auto area = repaintedBesideScreens (content).getBounds();
    EXPECT_FALSE (area.isEmpty());
    EXPECT_TRUE (area.contains (face.c.toInt()));
    const auto pedal = kui::pedalBounds (*assets, 4.0f);
    EXPECT_LT ((float) (area.getWidth() * area.getHeight()), 0.2f * pedal.getWidth() * pedal.getHeight());
}

TEST_F (RepaintTest, PaintingOnlyTheAskedAreasGivesTheFullRepaintsPixels)
{
    const float scale = 0.8f;
    IncrementalPicture picture (content, scale);
    const auto check = [&picture] (const char* step)
    {
        const auto [difference, where] = picture.differenceFromFullRepaint();
        EXPECT_LE (difference, 1) << step << " at pixel " << where.toString();
    };
    const auto run = [&picture] (double seconds) { for (double t = 0; t < seconds; t += 1.0 / 30.0) picture.tickAndPaint(); };

    // LFOs on two knobs with a live modulated value, pedals switched on and fading in.
    processor.setParameterValue ("l0_target", 2.0f);
    processor.setParameterValue ("l0_depth", 0.6f);
    processor.setParameterValue ("l2_target", 17.0f);
    processor.setParameterValue ("l2_depth", 0.3f);
    processor.setParameterValue ("p0_on", 1.0f);
    processor.setParameterValue ("p5_on", 1.0f);
    for (int i = 0; i < 20; ++i)
    {
        processor.getPublished().modulatedKnob[1].store (0.2f + 0.03f * (float) i);
        processor.getPublished().modulatedKnob[16].store (0.9f - 0.02f * (float) i);
        picture.tickAndPaint();
    }
    check ("LFO rings and LEDs");

    // Hover over a pedal (lift, tilt, poses decoded), then over one of its knobs (ring, readout).
    pointer.move (grabPoint (*assets, 2.0f));
    run (0.5);
    check ("pedal lifting");
    pointer.move (content.board().pose (2).knob (content.getAssets(), 1).c);
    run (0.3);
    check ("knob hovered");

    // A knob drag with its readout, a padlock hovered and locked, bypass on and off.
    const auto knob = content.board().pose (3).knob (content.getAssets(), 2).c;
    pointer.move (knob);
    pointer.press (knob);
    for (int i = 1; i <= 6; ++i)
    {
        pointer.drag (knob.translated (0.0f, -12.0f * (float) i));
        picture.tickAndPaint();
    }
    pointer.release (knob.translated (0.0f, -72.0f));
    run (0.2);
    check ("knob dragged");

    const auto lock = content.board().padlockBounds (4).getCentre();
    pointer.move (lock);
    pointer.press (lock);
    pointer.release (lock);
    run (0.1);
    processor.setParameterValue ("bypass", 1.0f);
    run (0.1);
    check ("padlock and bypass");
    processor.setParameterValue ("bypass", 0.0f);
    run (0.1);

    // A pedal dragged two slots on and dropped: everyone glides.
    pointer.move ({ 60.0f, 200.0f });
    run (0.6);
    const auto start = grabPoint (*assets, 1.0f);
    pointer.press (start);
    for (int i = 1; i <= 10; ++i)
    {
        pointer.drag (start.translated (0.2f * (float) i * slotWidth (*assets), 0.0f));
        picture.tickAndPaint();
    }
    pointer.release (start.translated (2.0f * slotWidth (*assets), 0.0f));
    run (0.6);
    check ("pedal re-ordered");

    // A recalled sound: knobs spin to their new values.
    std::array<float, 18> targets {};
    for (int i = 0; i < 18; ++i)
        targets[(size_t) i] = (float) ((i * 7) % 10) / 10.0f;
    content.knobs().morphTo (targets, 0.0, content.clock());
    run (0.7);
    check ("knobs morphing");
    run (1.5);
    check ("settled");

    // The header: BYPASS hovered, the meters moving, MIX turned, a second stored sound.
    pointer.move ({ 470.0f, 36.0f });
    processor.getPublished().inputLevel.store (0.5f);
    processor.getPublished().outputLevel.store (1.0f);
    processor.setParameterValue ("mix", 0.3f);
    run (0.1);
    check ("header faces");
    processor.getPublished().outputLevel.store (0.01f);
    run (0.1);
    check ("meters falling");

    // A style chosen, then a roll: the button pressed, the flash and bolts, the slides and spins.
    pointer.move ({ 678.0f, 130.0f });
    pointer.press ({ 678.0f, 130.0f });
    pointer.release ({ 678.0f, 130.0f });
    run (0.1);
    check ("style chosen");
    pointer.move ({ 1058.0f, 130.0f });
    pointer.press ({ 1058.0f, 130.0f });
    run (0.1);
    check ("randomiser held");
    pointer.release ({ 1058.0f, 130.0f });
    run (0.25);
    check ("bolts mid-flash");
    run (0.5);
    check ("flash fading");
    // Pedals land, lights come on and the knobs settle at their own times: look at every step.
    for (int i = 0; i < 20; ++i)
    {
        run (0.1);
        check (("after the roll, step " + std::to_string (i)).c_str());
    }
}

TEST (RepaintWithMissingPictures, AKnobOnAPoseShownAsG22IsRepaintedWhereItIsDrawn)
{
    PrivateFolders folders;
    KestoPlugin processor;
    const auto assets = syntheticAssets ({ "p3_g34_png" });
    Content content (processor, assets);
    Pointer pointer (content);
    IncrementalPicture picture (content, 1.0f);

    // Tilted towards the missing "g34": the picture, and the knobs on it, stay nearer "g22".
    const auto b = kui::pedalBounds (*assets, 3.0f);
    pointer.move ({ b.getRight() + 2.0f, b.getCentreY() + 0.25f * b.getHeight() });
    for (int i = 0; i < 45; ++i)
        picture.tickAndPaint();

    processor.setParameterValue ("l1_target", 10.0f); // GRAVEDAD TONO
    processor.setParameterValue ("l1_depth", 0.8f);
    for (int i = 0; i < 12; ++i)
    {
        processor.getPublished().modulatedKnob[9].store (0.1f + 0.07f * (float) i);
        picture.tickAndPaint();
    }
    const auto [difference, where] = picture.differenceFromFullRepaint();
    EXPECT_LE (difference, 1) << "at pixel " << where.toString();
}
} // namespace
