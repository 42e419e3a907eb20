// Pointer routing of kui::Content driven with real mouse events: hover, cursors, presses, drags, releases.
#include "EditorHarness.h"

namespace
{
using namespace editortest;

using RoutingTest = BoardFixture;

// A press on a pedal body lifts that pedal while the button is held; the release puts it back
// without writing the "order" parameter. Slot 3 is used so that its rest and lifted pictures can
// be told apart by the pixel under the press point.
TEST_F (RoutingTest, APressOnABodyLiftsItWhileHeldAndChangesNothingOnRelease)
{
    ParameterWatch order (processor, "order");
    render (content);
    const auto at = grabPoint (*assets, 3.0f);

    pointer.press (at);
    // 0.6 s of 1/30 s ticks gives the lift time to approach 1 while the button stays down.
    ticks (content, 0.6);
    EXPECT_EQ (content.board().draggedPedal(), 3);
    EXPECT_GT (content.board().pedal (3).lift, 0.95f);
    EXPECT_FALSE (content.board().isResting (3));
    // Lifted: drawn from a pose picture, not the rest picture.
    EXPECT_TRUE (near (pixelAt (render (content), at), poseColour (3, kui::Board::liftedFrame)))
        << describe (pixelAt (render (content), at));

    // Released where it was pressed, so the pedal is dropped back on its own slot and the order
    // has nothing to change.
    pointer.release (at);
    EXPECT_EQ (order.changes, 0);
    EXPECT_EQ (content.board().draggedPedal(), -1);
    // After the release the lift falls back; one second of ticks brings it below 0.003, and the
    // pedal then counts as resting.
    ticks (content, 1.0);
    EXPECT_LT (content.board().pedal (3).lift, 0.003f);
    EXPECT_EQ (content.board().slotOf (3), 3);
    // Once resting, the pedal is drawn from its rest picture again, in its own slot's colour.
    EXPECT_TRUE (near (pixelAt (render (content), at), restColour (3)));
}

// One parameterised drag of pedal 2, with the pointer moved sideways by a number of slot widths.
struct DragCase
{
    const char* name;
    float slotsMoved;     // from slot 2, in slot widths
    // Expected slot position while held: 2 + slotsMoved inside the board, but 5.3 rather than 6.0
    // and -0.3 rather than -1.0 past the ends.
    float shownAt;        // slot position while held
    // Slot where pedal 2 lands on release, which is the nearest slot to the held position.
    int droppedAt;
    // The whole chain after the drop, listed by slot. For 1.5 slots right, pedal 2 leaves index 2
    // and is put back at index 4: {0,1,3,4,2,5}.
    kesto::PedalOrder order;
};

// Board fixture that takes a DragCase as its test parameter.
class PedalDragTest : public BoardFixture, public ::testing::WithParamInterface<DragCase> {};

TEST_P (PedalDragTest, DropsAtTheNearestSlotAndWritesOneOrderChange)
{
    const auto& c = GetParam();
    ParameterWatch orderWatch (processor, "order");
    render (content);

    const auto start = grabPoint (*assets, 2.0f);
    // Offset in content units. slotWidth scales the slot spacing of the assets by two thirds.
    const auto end = start.translated (c.slotsMoved * slotWidth (*assets), 0.0f);
    pointer.press (start);
    // A 10-unit step comes before the long move. It is far larger than the 2.5-unit wobble that
    // ASmallWobbleIsNotADrag shows does not count as a drag.
    pointer.drag (start.translated (10.0f, 0.0f));
    pointer.drag (end);
    // 0.3 s of ticks lets the held pedal reach the pointer's slot position before it is checked.
    ticks (content, 0.3);
    EXPECT_NEAR (content.board().pedal (2).slotPosition, c.shownAt, 1.0e-3f);
    // The other pedals keep their places while the drag lasts.
    EXPECT_NEAR (content.board().pedal (3).slotPosition, 3.0f, 1.0e-4f);

    pointer.release (end);
    // 1.5 slots gives 3.5, which lands on 4; 0.5 slots gives 2.5, which lands back on 2.
    EXPECT_EQ (content.board().slotOf (2), c.droppedAt);
    EXPECT_EQ (content.board().currentOrder(), c.order);
    // A drop back on slot 2 writes nothing. Any other drop writes exactly one value change inside
    // one gesture.
    EXPECT_EQ (orderWatch.changes, c.droppedAt == 2 ? 0 : 1);
    EXPECT_EQ (orderWatch.gestures, c.droppedAt == 2 ? 0 : 1);

    // Everyone glides to the new slots; the dropped pedal is drawn at its slot.
    ticks (content, 1.5);
    // After 1.5 s every pedal has glided to within 0.002 of its new slot number.
    for (int p = 0; p < 6; ++p)
        EXPECT_NEAR (content.board().pedal (p).slotPosition, (float) content.board().slotOf (p), 0.002f) << p;
    const auto image = render (content);
    EXPECT_TRUE (near (pixelAt (image, grabPoint (*assets, (float) c.droppedAt)), restColour (2)))
        << describe (pixelAt (image, grabPoint (*assets, (float) c.droppedAt)));
}

// Each case's name becomes the generated test's name suffix.
INSTANTIATE_TEST_SUITE_P (Cases, PedalDragTest, ::testing::Values (
    DragCase { "OneAndAHalfSlotsRight", 1.5f, 3.5f, 4, { 0, 1, 3, 4, 2, 5 } },
    DragCase { "HalfASlotRoundsBackToEven", 0.5f, 2.5f, 2, { 0, 1, 2, 3, 4, 5 } },
    DragCase { "PastTheLastSlot", 4.0f, 5.3f, 5, { 0, 1, 3, 4, 5, 2 } },
    DragCase { "LeftPastTheFirstSlot", -3.0f, -0.3f, 0, { 2, 0, 1, 3, 4, 5 } }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST_F (RoutingTest, ASmallWobbleIsNotADrag)
{
    ParameterWatch order (processor, "order");
    const auto at = grabPoint (*assets, 1.0f);
    pointer.press (at);
    pointer.drag (at.translated (2.5f, 1.0f));
    // A press followed by a 2.5 by 1 unit drag still reads as not moved, so no drag has begun.
    EXPECT_FALSE (content.press().moved);
    // The pedal keeps its slot position of exactly 1.
    EXPECT_FLOAT_EQ (content.board().pedal (1).slotPosition, 1.0f);
    pointer.release (at.translated (2.5f, 1.0f));
    EXPECT_EQ (order.changes, 0);
}

TEST_F (RoutingTest, AFootswitchTogglesOnlyWhenPressedAndReleasedOnIt)
{
    ParameterWatch on (processor, "p4_on");
    // The footswitch centre from pedal 4's current pose, mapped to the board at slot 4.
    const auto fs = kui::boardPoint (*assets, content.board().pose (4).geometry.fsCentre, 4.0f);
    const bool initially = content.board().isPedalOn (4);
    // ASSERT, because every later step depends on this point hitting footswitch 4.
    ASSERT_EQ (content.board().footswitchAt (fs), 4);

    // Pressed on it, released elsewhere: nothing.
    pointer.press (fs);
    // A footswitch press is kept as pressed, and it does not pick up the pedal for dragging.
    EXPECT_EQ (content.board().pressedFootswitch(), 4);
    EXPECT_EQ (content.board().draggedPedal(), -1);
    // Released 120 units above the footswitch: the press is cleared without a toggle.
    pointer.release (fs.translated (0.0f, -120.0f));
    EXPECT_EQ (on.changes, 0);
    EXPECT_EQ (content.board().pressedFootswitch(), -1);

    // Pressed on the body, released on it: nothing either.
    pointer.press (grabPoint (*assets, 4.0f));
    // The press began on the body, so a release over the footswitch does not count as a footswitch
    // click.
    pointer.release (fs);
    EXPECT_EQ (on.changes, 0);

    // Pressed and released on it: one toggle, then another.
    pointer.press (fs);
    // A release 3 by 2 units off centre still lands on the footswitch, so it toggles.
    pointer.release (fs.translated (3.0f, 2.0f));
    EXPECT_EQ (on.changes, 1);
    EXPECT_EQ (content.board().isPedalOn (4), ! initially);
    // A second full click toggles back, which shows each click flips the state once.
    pointer.press (fs);
    pointer.release (fs);
    EXPECT_EQ (content.board().isPedalOn (4), initially);
}

// Padlocks react on the press itself. The release changes nothing and starts no drag.
TEST_F (RoutingTest, APadlockTogglesOnThePressAndNotOnTheRelease)
{
    const auto lock = content.board().padlockBounds (1).getCentre();
    EXPECT_FALSE (content.board().isLocked (1));
    pointer.press (lock);
    EXPECT_TRUE (content.board().isLocked (1));
    EXPECT_EQ (content.board().draggedPedal(), -1);
    pointer.release (lock);
    EXPECT_TRUE (content.board().isLocked (1));
    pointer.press (lock);
    pointer.release (lock);
    EXPECT_FALSE (content.board().isLocked (1));
    // Locking pedal 1 leaves every other pedal's padlock open.
    for (int p = 0; p < 6; ++p)
    {
        if (p != 1)
        {
            EXPECT_FALSE (content.board().isLocked (p));
        }
    }
}

TEST_F (RoutingTest, HoverFollowsMovesOnlyAndExitClearsIt)
{
    const auto b = kui::pedalBounds (*assets, 0.0f);
    // A point 75% across and 10% down pedal 0's bounds. The expected tilts fit 2f − 1: 0.75 gives
    // 0.5 and 0.1 gives −0.8.
    const juce::Point<float> at { b.getRight() - 0.25f * b.getWidth(), b.getY() + 0.1f * b.getHeight() };
    pointer.move (at);
    EXPECT_EQ (content.board().hoveredPedal(), 0);
    EXPECT_NEAR (content.board().pedal (0).targetTiltX, 0.5f, 1.0e-4f);
    EXPECT_NEAR (content.board().pedal (0).targetTiltY, -0.8f, 1.0e-4f);

    // The grown hull box: 3 units outside still counts, 5 units does not.
    pointer.move ({ b.getX() - 3.0f, b.getCentreY() });
    EXPECT_EQ (content.board().hoveredPedal(), 0);
    // A point left of the body clamps the horizontal tilt to −1.
    EXPECT_FLOAT_EQ (content.board().pedal (0).targetTiltX, -1.0f);
    pointer.move ({ b.getX() - 5.0f, b.getCentreY() });
    EXPECT_EQ (content.board().hoveredPedal(), -1);

    // While a button is held and after the release, hover keeps the last move's values.
    pointer.move (at);
    pointer.press (at);
    // A drag far off the board leaves the hover unchanged, because only moves update it.
    pointer.drag ({ 800.0f, 900.0f });
    EXPECT_EQ (content.board().hoveredPedal(), 0);
    pointer.release ({ 800.0f, 900.0f });
    EXPECT_EQ (content.board().hoveredPedal(), 0);

    const auto lock = content.board().padlockBounds (5).getCentre();
    pointer.move (lock);
    EXPECT_EQ (content.board().hoveredPadlock(), 5);
    // Moving onto the header's bypass control clears the padlock hover that the board held.
    pointer.move ({ 420.0f, 30.0f });
    EXPECT_TRUE (content.header().isBypassHovered());
    EXPECT_EQ (content.board().hoveredPadlock(), -1);
    pointer.move ({ 1058.0f, 130.0f });
    using RandomiserControl = kui::MagicStrip::Control;
    EXPECT_EQ (content.magic().hoveredControl(), (RandomiserControl { RandomiserControl::Kind::randomiser, 0 }));
    pointer.move ({ 820.0f, 120.0f });
    EXPECT_EQ (content.magic().hoveredControl(), (RandomiserControl { RandomiserControl::Kind::intensity, 0 }));
    pointer.move ({ 1120.0f, 710.0f });
    EXPECT_EQ (content.bandPanel().hoveredControl().kind, kui::BandPanel::Target::Kind::reset);
    pointer.move ({ 700.0f, 850.0f });
    EXPECT_EQ (content.bandPanel().hoveredControl(), (kui::BandPanel::Target { kui::BandPanel::Target::Kind::column, 1 }));
    pointer.move ({ 60.0f, 760.0f + 84.0f });
    using LfoSelector = kui::LfoPanel::Selector;
    EXPECT_EQ (content.lfoPanel().hoveredControl(), (LfoSelector { LfoSelector::Kind::shape, 1 }));

    pointer.move (at);
    // Exit clears the hover of every area: board pedals, padlocks, band panel, randomiser strip
    // and LFO panel.
    pointer.exit (at);
    EXPECT_EQ (content.board().hoveredPedal(), -1);
    EXPECT_EQ (content.board().hoveredPadlock(), -1);
    EXPECT_EQ (content.bandPanel().hoveredControl().kind, kui::BandPanel::Target::Kind::none);
    EXPECT_EQ (content.magic().hoveredControl().kind, RandomiserControl::Kind::none);
    EXPECT_EQ (content.lfoPanel().hoveredControl().kind, LfoSelector::Kind::none);
}

TEST_F (RoutingTest, TheCursorShowsWhatAPressWouldDo)
{
    using C = juce::MouseCursor;
    // Each entry pairs a content point with the cursor expected there once the pointer has moved
    // onto it.
    const struct { const char* place; juce::Point<float> at; C::StandardCursorType cursor; } cases[] = {
        { "footswitch", kui::boardPoint (*assets, assets->frames[0].fsCentre, 2.0f), C::PointingHandCursor },
        { "padlock", content.board().padlockBounds (3).getCentre(), C::PointingHandCursor },
        { "pedal body", grabPoint (*assets, 2.0f), C::DraggingHandCursor },
        { "sound box", { 700.0f, 30.0f }, C::PointingHandCursor },
        { "gear", { 1550.0f, 30.0f }, C::PointingHandCursor },
        { "MIX", { 1360.0f, 36.0f }, C::PointingHandCursor },
        { "mode button", { 600.0f, 130.0f }, C::PointingHandCursor },
        { "Restablecer", { 1150.0f, 712.0f }, C::PointingHandCursor },
        { "band column", { 700.0f, 850.0f }, C::UpDownResizeCursor },
        { "LFO grab area", { 250.0f, 750.0f }, C::DraggingHandCursor },
        { "LFO rate selector", { 60.0f, 780.0f }, C::PointingHandCursor },
        { "empty board", { 60.0f, 120.0f }, C::NormalCursor },
        { "panel gap", { 371.0f, 800.0f }, C::NormalCursor },
    };
    for (const auto& c : cases)
    {
        pointer.move (c.at);
        // The cursor is read after a move only, with no press, so it predicts what a press would
        // do.
        EXPECT_TRUE (content.getMouseCursor() == C (c.cursor)) << c.place;
    }
}

TEST_F (RoutingTest, APressResetsThePressStateAndOtherButtonsOrTheWheelMoveNoPedal)
{
    ParameterWatch order (processor, "order");
    ParameterWatch on (processor, "p0_on");

    // A right click on the board, a wheel over a pedal: nothing reacts.
    pointer.press (grabPoint (*assets, 0.0f), juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (content.board().draggedPedal(), -1);
    pointer.release (grabPoint (*assets, 0.0f));
    // A wheel over the same pedal neither locks it nor changes the watched parameters.
    pointer.wheel (grabPoint (*assets, 0.0f), 0.5f);
    EXPECT_FALSE (content.board().isLocked (0));

    // A new press clears what the last one left behind (here no release came between them).
    pointer.press ({ 1058.0f, 130.0f });
    EXPECT_TRUE (content.magic().isArmed());
    pointer.press ({ 1360.0f, 36.0f });
    EXPECT_FALSE (content.magic().isArmed());
    EXPECT_TRUE (content.knobs().isMixDragging());
    const auto fs = kui::boardPoint (*assets, content.board().pose (3).geometry.fsCentre, 3.0f);
    pointer.press (fs);
    EXPECT_FALSE (content.knobs().isMixDragging());
    EXPECT_EQ (content.board().pressedFootswitch(), 3);
    pointer.press ({ 60.0f, 120.0f });
    EXPECT_EQ (content.board().pressedFootswitch(), -1);
    // The press state records the point of the latest press.
    EXPECT_EQ (content.press().downAt, juce::Point<float> (60.0f, 120.0f));

    // The randomiser arms on its press and disarms on any release.
    pointer.press ({ 1058.0f, 130.0f });
    EXPECT_TRUE (content.magic().isArmed());
    // The release disarms the randomiser even though it lands far from it.
    pointer.release ({ 1200.0f, 300.0f });
    EXPECT_FALSE (content.magic().isArmed());

    // The MIX control takes its press before anything below it and starts from "mix".
    processor.setParameterValue ("mix", 0.7f);
    pointer.press ({ 1360.0f, 36.0f });
    EXPECT_TRUE (content.knobs().isMixDragging());
    EXPECT_FLOAT_EQ (content.knobs().dragStartValue(), 0.7f);
    pointer.release ({ 1360.0f, 36.0f });
    EXPECT_FALSE (content.knobs().isMixDragging());

    // None of the presses above wrote the order or pedal 0's switch.
    EXPECT_EQ (order.changes, 0);
    EXPECT_EQ (on.changes, 0);
}

TEST_F (RoutingTest, APressBelongsToTheAreaItBeganOnUntilItsRelease)
{
    ParameterWatch order (processor, "order");
    ParameterWatch band (processor, "b1_gain");
    ParameterWatch on (processor, "p3_on");
    render (content);
    // Knob index 4 splits into 4 / 3 = 1 and 4 % 3 = 1, so this is pedal 1's knob 1. That matches
    // the knob position taken below.
    const auto knobId = kesto::knobParamId (4 / 3, 4 % 3);
    // A known start value, so that any turn shows as a difference.
    processor.setParameterValue (knobId, 0.5f);
    const auto knob = content.board().pose (1).knob (*assets, 1).c;
    const auto fs = kui::boardPoint (*assets, content.board().pose (3).geometry.fsCentre, 3.0f);
    const auto knobValue = [&] { return processor.getParameterTree().getRawParameterValue (knobId)->load(); };

    // A knob's drag crosses a band column and ends on the randomiser: only the knob turns.
    pointer.press (knob);
    pointer.drag ({ 700.0f, 850.0f });
    pointer.drag ({ 1058.0f, 130.0f });
    pointer.release ({ 1058.0f, 130.0f });
    // The knob drag changed the knob's value, while the band it crossed stayed untouched.
    EXPECT_NE (knobValue(), 0.5f);
    EXPECT_EQ (band.changes, 0);
    // Releasing over the randomiser after a drag that began elsewhere leaves its lightning
    // unstarted.
    EXPECT_FALSE (content.magic().lightningStart().has_value());

    // A band's drag ends on a footswitch: the band's gain moves, the pedal stays as it was.
    const auto turned = knobValue();
    pointer.press ({ 700.0f, 850.0f });
    pointer.drag ({ 700.0f, 800.0f });
    pointer.drag (fs);
    pointer.release (fs);
    EXPECT_GT (band.changes, 0);
    EXPECT_EQ (on.changes, 0);
    // The band drag left the knob at the value the previous drag gave it.
    EXPECT_EQ (knobValue(), turned);
    EXPECT_EQ (order.changes, 0);
}

TEST_F (RoutingTest, BypassLeavesPedalsAndPadlocksUsable)
{
    // With "bypass" on, footswitches, padlocks and hover lift still respond.
    processor.setParameterValue ("bypass", 1.0f);
    const auto fs = kui::boardPoint (*assets, content.board().pose (5).geometry.fsCentre, 5.0f);
    const bool initially = content.board().isPedalOn (5);
    pointer.press (fs);
    pointer.release (fs);
    EXPECT_NE (content.board().isPedalOn (5), initially);

    pointer.press (content.board().padlockBounds (5).getCentre());
    EXPECT_TRUE (content.board().isLocked (5));

    // Hovering alone lifts a pedal: half a second of ticks takes pedal 1's lift above 0.9 with no
    // button down.
    pointer.move (grabPoint (*assets, 1.0f));
    ticks (content, 0.5);
    EXPECT_GT (content.board().pedal (1).lift, 0.9f);
}
} // namespace
