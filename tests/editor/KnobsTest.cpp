// The pedal knobs and MIX driven through the content's real handlers: hit test, readouts, drawing, turning, menu, morphs.
#include "EditorHarness.h"

namespace
{
using namespace editortest;

struct KnobFixture : BoardFixture, MenuCatcher
{
    kui::KnobFace face (int index) const
    {
        return content.board().pose (index / 3).knob (content.getAssets(), index % 3);
    }

    float knob (int index) { return processor.getParameterTree().getRawParameterValue (kesto::knobParamId (index / 3, index % 3))->load(); }
    void setKnob (int index, float v) { processor.setParameterValue (kesto::knobParamId (index / 3, index % 3), v); }
    float value (const char* id) { return processor.getParameterTree().getRawParameterValue (id)->load(); }

    /** Brightest pixel in a 3 x 3 neighbourhood of a content point, rendered at scale 2. */
    juce::Colour around (const juce::Image& image, juce::Point<float> at) const
    {
        juce::Colour best;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
            {
                const auto c = pixelAt (image, at.translated ((float) dx * 0.5f, (float) dy * 0.5f), 2.0f);
                if (c.getBrightness() > best.getBrightness())
                    best = c;
            }
        return best;
    }
};

using KnobTest = KnobFixture;

//==============================================================================
TEST_F (KnobTest, TheHitTestFollowsThePoseAndHigherPedalsWin)
{
    render (content); // the pose pictures are decoded after the first paint
    const auto rest = face (4);
    EXPECT_EQ (content.knobs().knobAt (rest.c), 4);
    EXPECT_EQ (content.knobs().knobAt (rest.c.translated (rest.rOuter * 1.1f, 0.0f)), 4);
    EXPECT_EQ (content.knobs().knobAt (rest.c.translated (rest.rOuter * 1.2f, 0.0f)), -1);

    // Hovered towards the right edge the pedal lifts and its knobs move right with the pose.
    const auto b = kui::pedalBounds (*assets, 1.0f);
    pointer.move ({ b.getRight() + 2.0f, b.getCentreY() });
    ticks (content, 1.0);
    const auto lifted = face (4);
    ASSERT_GT (lifted.c.x - rest.c.x, 5.0f);
    const auto beyond = lifted.c.translated (lifted.rOuter * 1.1f, 0.0f);
    EXPECT_EQ (content.knobs().knobAt (beyond), 4);
    EXPECT_GT (beyond.getDistanceFrom (rest.c), rest.rOuter * 1.15f);

    // Pedal 2 shown over pedal 3: where its right knob covers pedal 3's left knob, pedal 3 wins.
    const auto shift = (face (10).c.x - face (9).c.x) / slotWidth (*assets);
    content.board().pedal (2).slotPosition = 3.0f - shift;
    content.board().pedal (2).hop = 0.01f;
    EXPECT_LT (face (7).c.getDistanceFrom (face (9).c), 1.0f);
    EXPECT_EQ (content.knobs().knobAt (face (9).c), 9);
}

TEST_F (KnobTest, ThePointerSweepsFromLowerLeftToLowerRightInPerspective)
{
    const auto pointerColour = juce::Colour (0xfff2ede2);
    const auto f = face (0);
    const auto left = f.at (-135.0f, 0.6f), right = f.at (135.0f, 0.6f), up = f.at (0.0f, 0.6f);
    EXPECT_GT (left.y, f.c.y);   // lower left ...
    EXPECT_LT (left.x, f.c.x);
    EXPECT_GT (right.x, f.c.x);  // ... lower right ...
    EXPECT_LT (up.y, f.c.y);     // ... and 0.5 points up the face

    setKnob (0, 0.0f);
    EXPECT_FLOAT_EQ (content.knobs().drawnAngle (0), -135.0f);
    auto image = render (content, 2.0f);
    EXPECT_TRUE (near (around (image, left), pointerColour, 12)) << describe (around (image, left));
    EXPECT_FALSE (near (around (image, right), pointerColour, 40));

    setKnob (0, 1.0f);
    EXPECT_FLOAT_EQ (content.knobs().drawnAngle (0), 135.0f);
    image = render (content, 2.0f);
    EXPECT_TRUE (near (around (image, right), pointerColour, 12)) << describe (around (image, right));
    EXPECT_FALSE (near (around (image, left), pointerColour, 40));

    setKnob (0, 0.5f);
    image = render (content, 2.0f);
    EXPECT_TRUE (near (around (image, up), pointerColour, 12));
}

TEST_F (KnobTest, LfoRingsSpanTheDepthAroundTheKnobAndTheDotRidesTheModulatedValue)
{
    const int index = 16; // NIEBLA BRILLO
    setKnob (index, 0.9f);
    processor.setParameterValue ("l0_target", (float) (index + 1));
    processor.setParameterValue ("l0_depth", 0.4f);
    processor.getPublished().modulatedKnob[(size_t) index].store (0.3f);
    EXPECT_FLOAT_EQ (content.knobs().displayedValue (index), 0.3f);

    const auto f = face (index);
    const auto angle = [] (float v) { return v * 270.0f - 135.0f; };
    const auto lfo1 = kui::Knobs::lfoColour (0);
    auto image = render (content, 2.0f);
    // The ring runs 0.7 .. 1.0 (clamped, not 1.1), the dot sits at the modulated 0.3.
    EXPECT_TRUE (near (around (image, f.at (angle (0.75f), 1.95f)), lfo1, 30)) << describe (around (image, f.at (angle (0.75f), 1.95f)));
    EXPECT_TRUE (near (around (image, f.at (angle (0.98f), 1.95f)), lfo1, 30));
    EXPECT_FALSE (near (around (image, f.at (angle (0.62f), 1.95f)), lfo1, 60));
    EXPECT_FALSE (near (around (image, f.at (angle (1.08f), 1.95f)), lfo1, 60));
    EXPECT_TRUE (near (around (image, f.at (angle (0.3f), 1.95f)), lfo1, 30));

    // A second LFO on the same knob gets its own, wider ring; at depth 0 only its dot shows,
    // and the knob shows its own value again once no LFO has depth.
    processor.setParameterValue ("l2_target", (float) (index + 1));
    processor.setParameterValue ("l2_depth", 0.0f);
    processor.setParameterValue ("l0_depth", 0.0f);
    EXPECT_FLOAT_EQ (content.knobs().displayedValue (index), 0.9f);
    image = render (content, 2.0f);
    const auto lfo3 = kui::Knobs::lfoColour (2);
    EXPECT_TRUE (near (around (image, f.at (angle (0.9f), 2.39f)), lfo3, 30)) << describe (around (image, f.at (angle (0.9f), 2.39f)));
    EXPECT_FALSE (near (around (image, f.at (angle (0.8f), 2.39f)), lfo3, 60));
    EXPECT_TRUE (near (around (image, f.at (angle (0.9f), 1.95f)), lfo1, 30));
}

TEST_F (KnobTest, HoverShowsAGoldRingAndTheReadoutAnLfoDropShowsItsColourWithoutReadout)
{
    const int index = 9; // GRAVEDAD TONO
    setKnob (index, 0.25f);
    const auto f = face (index);
    const auto ringPoint = f.at (90.0f, 1.7f);
    const auto readoutPoint = f.c.translated (0.0f, -36.0f);
    const auto before = render (content, 2.0f);

    pointer.move (f.c);
    EXPECT_EQ (content.knobs().hoveredKnob(), index);
    auto image = render (content, 2.0f);
    EXPECT_TRUE (near (around (image, ringPoint), juce::Colour (0xffd9b97a), 60)) << describe (around (image, ringPoint));
    EXPECT_TRUE (near (pixelAt (image, readoutPoint.translated (0.0f, 6.0f), 2.0f), juce::Colour (0xff0d0c10), 20))
        << describe (pixelAt (image, readoutPoint.translated (0.0f, 6.0f), 2.0f));
    // The readout's text ("-6 st") is drawn in light gold somewhere in its box.
    int inked = 0;
    for (float x = f.c.x - 18.0f; x < f.c.x + 18.0f; x += 0.5f)
        inked += pixelAt (image, { x, readoutPoint.y }, 2.0f).getRed() > 150 ? 1 : 0;
    EXPECT_GT (inked, 3);

    pointer.exit ({ 0.0f, 0.0f });
    image = render (content, 2.0f);
    EXPECT_EQ (pixelAt (image, ringPoint, 2.0f), pixelAt (before, ringPoint, 2.0f));

    // LFO 2 dragged from its row onto the knob's lower left, clear of the ring point and the readout.
    const auto dropAt = f.c.translated (-0.6f * f.rOuter, 0.6f * f.rOuter);
    pointer.press ({ 250.0f, 824.0f });
    pointer.drag ({ 280.0f, 784.0f });
    pointer.drag (dropAt);
    ASSERT_EQ (content.knobs().lfoDropKnob(), index);
    image = render (content, 2.0f);
    EXPECT_TRUE (near (around (image, ringPoint), kui::Knobs::lfoColour (1), 60)) << describe (around (image, ringPoint));
    EXPECT_EQ (pixelAt (image, readoutPoint.translated (0.0f, 6.0f), 2.0f), pixelAt (before, readoutPoint.translated (0.0f, 6.0f), 2.0f));
    pointer.release (dropAt); // the release ends the drop
    EXPECT_EQ (content.knobs().lfoDropKnob(), -1);
}

//==============================================================================
TEST_F (KnobTest, AVerticalDragIsOneGestureFromPressToReleaseAndShiftIsFiveTimesFiner)
{
    const int index = 3; // POLVO WOW
    setKnob (index, 0.3f);
    ParameterWatch watch (processor, kesto::knobParamId (1, 0));
    ParameterWatch order (processor, "order");
    const auto at = face (index).c;

    pointer.press (at);
    EXPECT_EQ (content.knobs().draggedKnob(), index);
    EXPECT_EQ (content.board().draggedPedal(), -1); // the knob lies on the body: the knob wins
    EXPECT_EQ (watch.gestures, 1);
    pointer.drag (at.translated (40.0f, -55.0f));
    EXPECT_NEAR (knob (index), 0.55f, 1.0e-3f); // horizontal movement ignored
    pointer.drag (at.translated (0.0f, -110.0f));
    EXPECT_NEAR (knob (index), 0.8f, 1.0e-3f);
    pointer.drag (at.translated (0.0f, -110.0f), juce::ModifierKeys::shiftModifier);
    EXPECT_NEAR (knob (index), 0.4f, 1.0e-3f); // from the press point: the value jumps
    pointer.drag (at.translated (0.0f, -400.0f));
    EXPECT_FLOAT_EQ (knob (index), 1.0f);
    pointer.drag (at.translated (0.0f, 400.0f));
    EXPECT_FLOAT_EQ (knob (index), 0.0f);
    EXPECT_EQ (watch.gestures, 1);
    EXPECT_EQ (watch.gestureEnds, 0);
    EXPECT_GE (watch.changes, 5);

    pointer.release (at.translated (0.0f, 400.0f));
    EXPECT_EQ (watch.gestureEnds, 1);
    EXPECT_EQ (content.knobs().draggedKnob(), -1);
    EXPECT_EQ (order.changes, 0);

    // Later drags of the pointer move nothing.
    pointer.drag (at.translated (0.0f, -50.0f));
    EXPECT_FLOAT_EQ (knob (index), 0.0f);
}

TEST_F (KnobTest, TheWheelStepsTheKnobUnderThePointerAndADoubleClickResetsIt)
{
    const int index = 12; // REBOTE TIEMPO
    setKnob (index, 0.95f);
    ParameterWatch watch (processor, kesto::knobParamId (4, 0));
    const auto at = face (index).c;

    pointer.wheel (at, 1.0f);
    EXPECT_FLOAT_EQ (knob (index), 1.0f);
    pointer.wheel (at, -2.5f);
    EXPECT_NEAR (knob (index), 0.8f, 1.0e-4f);
    EXPECT_EQ (watch.gestures, 1); // one burst of steps
    EXPECT_EQ (watch.gestureEnds, 0);
    pointer.wheel (at.translated (0.0f, 200.0f), 1.0f); // not over a knob
    EXPECT_NEAR (knob (index), 0.8f, 1.0e-4f);

    pointer.press (at);
    pointer.release (at);
    pointer.press (at, juce::ModifierKeys::leftButtonModifier, 2);
    EXPECT_EQ (content.knobs().draggedKnob(), -1);
    EXPECT_FLOAT_EQ (knob (index), kesto::defaultKnobValues[(size_t) index]);
    pointer.drag (at.translated (0.0f, -100.0f));
    EXPECT_FLOAT_EQ (knob (index), kesto::defaultKnobValues[(size_t) index]);
    pointer.release (at.translated (0.0f, -100.0f));
}

TEST_F (KnobTest, TheMixControlDragsVerticallyAsOneGestureFromPressToRelease)
{
    processor.setParameterValue ("mix", 0.5f);
    ParameterWatch watch (processor, "mix");
    const juce::Point<float> at { 1360.0f, 36.0f };
    pointer.press (at);
    pointer.drag (at.translated (0.0f, -50.0f));
    EXPECT_NEAR (value ("mix"), 0.75f, 1.0e-3f);
    pointer.drag (at.translated (0.0f, -50.0f), juce::ModifierKeys::shiftModifier);
    EXPECT_NEAR (value ("mix"), 0.55f, 1.0e-3f);
    pointer.drag (at.translated (30.0f, -300.0f));
    EXPECT_FLOAT_EQ (value ("mix"), 1.0f);
    EXPECT_EQ (watch.gestures, 1);
    EXPECT_EQ (watch.gestureEnds, 0);
    pointer.release (at);
    EXPECT_EQ (watch.gestureEnds, 1);
    EXPECT_FALSE (content.knobs().isMixDragging());
    pointer.drag (at.translated (0.0f, 100.0f));
    EXPECT_FLOAT_EQ (value ("mix"), 1.0f);
}

//==============================================================================
TEST_F (KnobTest, TheContextMenuConnectsMovesAndRemovesLfosInItsCompletionHandler)
{
    catchMenus (content);
    const int index = 6; // MAREA VELOC.
    const auto at = face (index).c;

    // Nothing on empty board space.
    pointer.press ({ 60.0f, 200.0f }, juce::ModifierKeys::rightButtonModifier);
    EXPECT_TRUE (shownMenus.empty());

    processor.setParameterValue ("l1_depth", 0.03f);
    processor.setParameterValue ("l2_depth", 0.2f);
    processor.setParameterValue ("l0_target", 2.0f); // LFO 1 on BRASA TONO
    processor.setParameterValue ("l0_depth", 0.3f);
    pointer.press (at, juce::ModifierKeys::rightButtonModifier);
    ASSERT_EQ (shownMenus.size(), 1u);
    EXPECT_EQ (content.knobs().draggedKnob(), -1);

    // Its items as the user sees them.
    EXPECT_EQ (items (shownMenus[0], true).joinIntoString ("|"),
               "# MAREA - VELOC.|1 Valor por defecto|10 Conectar LFO 1|11 Conectar LFO 2|"
               "12 Conectar LFO 3|20 Quitar LFO de esta perilla|0 |7001 Aprender MIDI");

    // Nothing happens until the menu completes; dismissing it changes nothing.
    EXPECT_FLOAT_EQ (value ("l1_target"), 0.0f);
    completions[0] (0);
    EXPECT_FLOAT_EQ (value ("l1_target"), 0.0f);

    completions[0] (11); // LFO 2, depth 0.03: raised to 0.5
    EXPECT_FLOAT_EQ (value ("l1_target"), (float) (index + 1));
    EXPECT_FLOAT_EQ (value ("l1_depth"), 0.5f);
    completions[0] (12); // LFO 3, depth 0.2: kept
    EXPECT_FLOAT_EQ (value ("l2_target"), (float) (index + 1));
    EXPECT_FLOAT_EQ (value ("l2_depth"), 0.2f);
    completions[0] (10); // LFO 1 leaves BRASA TONO for this knob
    EXPECT_FLOAT_EQ (value ("l0_target"), (float) (index + 1));
    EXPECT_FLOAT_EQ (value ("l0_depth"), 0.3f);

    pointer.press (at, juce::ModifierKeys::rightButtonModifier);
    ASSERT_EQ (shownMenus.size(), 2u);
    int ticked = 0;
    for (juce::PopupMenu::MenuItemIterator it (shownMenus[1]); it.next();)
        ticked += it.getItem().isTicked ? 1 : 0;
    EXPECT_EQ (ticked, 3);

    processor.setParameterValue ("p2_k0", 0.9f);
    completions[1] (1);
    EXPECT_FLOAT_EQ (knob (index), kesto::defaultKnobValues[(size_t) index]);
    completions[1] (7); // not an item of this menu
    completions[1] (20);
    for (const auto* id : { "l0_target", "l1_target", "l2_target" })
        EXPECT_FLOAT_EQ (value (id), 0.0f) << id;
    EXPECT_FLOAT_EQ (value ("l1_depth"), 0.5f);
}

//==============================================================================
TEST_F (KnobTest, AMorphWaitsForItsStartThenWhipsRoundAndSettlesOnTheTarget)
{
    std::array<float, 18> targets {};
    for (int i = 0; i < 18; ++i)
        targets[(size_t) i] = knob (i);
    targets[4] = 0.9f;                 // POLVO RUIDO
    targets[17] = knob (17) + 0.001f;  // too close: left alone
    setKnob (4, 0.2f);
    ParameterWatch watch (processor, kesto::knobParamId (1, 1));

    const auto start = content.clock();
    content.knobs().morphTo (targets, 0.2, start);
    const auto& m = content.knobs().morph (4);
    EXPECT_TRUE (m.active);
    EXPECT_FALSE (content.knobs().morph (17).active);
    EXPECT_FALSE (content.knobs().morph (0).active);
    EXPECT_NEAR (m.startTime, start + 0.2 + 0.15 + 0.06 + 0.07, 1.0e-9);
    EXPECT_GE (m.duration, 0.9);
    EXPECT_LT (m.duration, 1.2);
    EXPECT_TRUE (std::abs (m.spinTurns) == 1.0f || std::abs (m.spinTurns) == 2.0f) << m.spinTurns;

    ticks (content, 0.4);
    EXPECT_FLOAT_EQ (knob (4), 0.2f);
    EXPECT_EQ (watch.changes, 0);

    ticks (content, 0.3); // under way: between the values, the pointer still spinning
    EXPECT_GT (knob (4), 0.2f);
    EXPECT_LT (knob (4), 0.9f);
    EXPECT_TRUE (m.active);
    EXPECT_GT (std::abs (m.spinDegrees), 1.0f);
    EXPECT_NEAR (content.knobs().drawnAngle (4), m.current * 270.0f - 135.0f + m.spinDegrees, 1.0e-3f);
    EXPECT_EQ (watch.gestures, 1); // one gesture for the whole spin
    EXPECT_EQ (watch.gestureEnds, 0);

    ticks (content, 1.2);
    EXPECT_FALSE (m.active);
    EXPECT_EQ (watch.gestureEnds, 1);
    EXPECT_NEAR (knob (4), 0.9f, 1.0e-4f);
    EXPECT_FLOAT_EQ (content.knobs().drawnAngle (4), knob (4) * 270.0f - 135.0f);

    // A preset load stops a morph where it is.
    content.knobs().startMorph (4, 0.1f, 0.0, content.clock());
    ticks (content, 0.5);
    const auto midway = knob (4);
    content.knobs().stopMorphs();
    ticks (content, 1.0);
    EXPECT_FLOAT_EQ (knob (4), midway);
}
} // namespace
