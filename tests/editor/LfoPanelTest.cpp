// The LFO panel driven through the content's real handlers: drops onto knobs, depth drags, menus, scopes, cable.
#include "EditorHarness.h"

namespace
{
using namespace editortest;
using kui::LfoPanel;

struct LfoFixture : BoardFixture
{
    LfoFixture()
    {
        // Instead of opening a popup, each requested menu and its completion callback are stored
        // side by side, so shownMenus[i] pairs with completions[i]. A test answers a menu by
        // calling completions[i] with an item id, or with 0 to dismiss it, as the selector test
        // does.
        content.showMenu = [this] (const juce::PopupMenu& menu, juce::Point<float>, std::function<void (int)> done)
        {
            shownMenus.push_back (menu);
            completions.push_back (std::move (done));
        };
    }

    // Reads the live value straight from the parameter tree. The id must name an existing
    // parameter, because the returned pointer is dereferenced without a check.
    float value (const juce::String& id) { return processor.getParameterTree().getRawParameterValue (id)->load(); }
    /** A point of row n away from its selectors and slider: where an LFO drag starts. */
    static juce::Point<float> grab (int lfo) { return { 250.0f, 740.0f + 84.0f * (float) lfo }; }

    // The drag passes through a point 30 right and 40 up from the grab point before jumping to the
    // target, so the gesture is already under way when it arrives. The release happens at the same
    // point as the last drag.
    void dragLfoTo (int lfo, juce::Point<float> to)
    {
        pointer.press (grab (lfo));
        pointer.drag (grab (lfo).translated (30.0f, -40.0f));
        pointer.drag (to);
        pointer.release (to);
    }

    // Flattens a menu into one string per item. Section headers become "# text" and other items
    // "id text". A ticked item gains " *" and a disabled non-header item gains " (off)"; for
    // example, ticked item 2 "Triangulo" gives "2 Triangulo *".
    static std::vector<juce::String> items (const juce::PopupMenu& menu)
    {
        std::vector<juce::String> out;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            out.push_back ((item.isSectionHeader ? "# " : juce::String (item.itemID) + " ") + item.text
                           + (item.isTicked ? " *" : "") + (item.isEnabled || item.isSectionHeader ? "" : " (off)"));
        }
        return out;
    }

    // These grow by one for each menu the content asks to show and are never cleared within a
    // test, so indexes count menus from the start of the test.
    std::vector<juce::PopupMenu> shownMenus;
    std::vector<std::function<void (int)>> completions;
};

using LfoPanelTest = LfoFixture;

TEST_F (LfoPanelTest, DroppingOnAKnobTargetsItAndGivesAFaintLfoAUsableDepth)
{
    // Each case gives the LFO, the depth before the drop, the expected depth after, and the knob
    // index. LFO 0 at 0.02 and LFO 2 at 0.0 both end at 0.5, while LFO 1 at 0.3 keeps 0.3: a faint
    // depth is raised and a usable one is left alone.
    struct Case { int lfo; float depthBefore, depthAfter; int knob; };
    for (const auto c : { Case { 0, 0.02f, 0.5f, 12 }, Case { 1, 0.3f, 0.3f, 4 }, Case { 2, 0.0f, 0.5f, 17 } })
    {
        SCOPED_TRACE (c.lfo);
        const auto id = "l" + juce::String (c.lfo);
        processor.setParameterValue (id + "_depth", c.depthBefore);
        dragLfoTo (c.lfo, knobCentre (c.knob));
        // The stored target is the knob index plus one, so 0 is left for "no target". Knob 12 is
        // stored as 13.
        EXPECT_EQ ((int) value (id + "_target"), c.knob + 1);
        EXPECT_FLOAT_EQ (value (id + "_depth"), c.depthAfter);
        // Once released, both the drag source and the hovered drop knob are back to -1.
        EXPECT_EQ (content.lfoPanel().lfoDragSource(), -1);
        EXPECT_EQ (content.knobs().lfoDropKnob(), -1);
    }

    // Released over the panel or empty board: nothing is written.
    processor.setParameterValue ("l0_target", 0.0f);
    processor.setParameterValue ("l0_depth", 0.01f);
    // These watches count writes from here on. Neither release point lies over a knob, so the
    // total must stay at zero.
    ParameterWatch target (processor, "l0_target"), depth (processor, "l0_depth");
    dragLfoTo (0, { 200.0f, 900.0f });
    dragLfoTo (0, { 60.0f, 500.0f });
    EXPECT_EQ (target.changes + depth.changes, 0);
}

TEST_F (LfoPanelTest, ASecondLfoOnATargetedKnobAddsItsRingAndLeavesTheFirstAlone)
{
    processor.setParameterValue ("l0_depth", 0.6f);
    // Both LFOs land on knob 7, so both targets read 8. LFO 0's preset depth of 0.6 must survive
    // LFO 1's drop.
    dragLfoTo (0, knobCentre (7));
    dragLfoTo (1, knobCentre (7));
    EXPECT_EQ ((int) value ("l0_target"), 8);
    EXPECT_EQ ((int) value ("l1_target"), 8);
    EXPECT_FLOAT_EQ (value ("l0_depth"), 0.6f);
    EXPECT_TRUE (content.knobs().lfoTargets (0, 7));
    EXPECT_TRUE (content.knobs().lfoTargets (1, 7));

    // Both rings are drawn: each LFO's colour on its own radius at the knob's value.
    const auto image = render (content, 2.0f);
    // Knob 7 is drawn as pose 2's knob 1, whose value is p2_k1.
    const auto face = content.board().pose (2).knob (content.getAssets(), 1);
    // The value maps onto a 270-degree sweep centred at the top: 0 gives -135, 0.5 gives 0 and 1
    // gives +135 degrees.
    const auto angle = value ("p2_k1") * 270.0f - 135.0f;
    for (int lfo : { 0, 1 })
    {
        // Each LFO's ring sits 0.22 face units further out than the last: 1.95 for LFO 0 and 2.17
        // for LFO 1.
        const auto at = face.at (angle, 1.95f + 0.22f * (float) lfo);
        EXPECT_TRUE (near (pixelAt (image, at, 2.0f), kui::Knobs::lfoColour (lfo), 50)) << lfo << " " << describe (pixelAt (image, at, 2.0f));
    }
}

TEST_F (LfoPanelTest, MidDragTheCableReachesThePointerAndTheKnobBelowShowsTheLfosRing)
{
    const auto knob = knobCentre (13);
    // LFO 2's grab point is (250, 908). The pointer stops 60 below the knob on its way, so the
    // drag is live before it reaches knob 13.
    pointer.press (grab (2));
    pointer.drag (knob.translated (0.0f, 60.0f));
    pointer.drag (knob);
    EXPECT_EQ (content.lfoPanel().lfoDragSource(), 2);
    EXPECT_EQ (content.knobs().lfoDropKnob(), 13);

    // The repaint area is only read after a tick, so one tick is needed before checking it.
    content.tick (1.0 / 30.0);
    EXPECT_TRUE (content.lastRepaintArea().containsRectangle (juce::Rectangle<int> (330, 760, 4, 4)))
        << "the cable's start is repainted";
    const auto image = render (content, 1.0f);
    EXPECT_TRUE (near (pixelAt (image, knob, 1.0f), kui::Knobs::lfoColour (2), 10)) << describe (pixelAt (image, knob, 1.0f));
    EXPECT_TRUE (near (pixelAt (image, { 331.0f, 931.0f }, 1.0f), kui::Knobs::lfoColour (2), 60))
        << describe (pixelAt (image, { 331.0f, 931.0f }, 1.0f));

    // Let go over the panel: the cable goes, its old place is repainted, the target is untouched.
    pointer.release ({ 700.0f, 850.0f });
    content.tick (1.0 / 30.0);
    // After the release, the area the cable covered, which reached the knob, is repainted once
    // more so the cable disappears.
    EXPECT_TRUE (content.lastRepaintArea().getBounds().contains (knob.toInt()));
    EXPECT_EQ ((int) value ("l2_target"), 0);
}

TEST_F (LfoPanelTest, TheDepthSliderFollowsThePointerAnywhereAndClampsAtBothEnds)
{
    // This is the y coordinate of LFO 1's track, the second row: the row base of 726 plus one row
    // of 84 plus 60.
    const float y = 726.0f + 84.0f + 60.0f; // LFO 2's track
    ParameterWatch depth (processor, "l1_depth");
    // A press jumps the value to the pointer. From the steps below, the track runs from x = 136
    // (0) to x = 338 (1): 237 gives 0.5 and 186.5 gives 0.25.
    pointer.press ({ 237.0f, y });
    EXPECT_NEAR (value ("l1_depth"), 0.5f, 1.0e-4f);

    struct Step { float x, y, depth; };
    // Only x matters once the drag has begun. Points far above or below the track still set the
    // value, and x outside 136..338 clamps to 0 or 1.
    for (const auto s : { Step { 100.0f, y, 0.0f }, Step { 400.0f, y, 1.0f }, Step { 186.5f, 300.0f, 0.25f },
                          Step { -50.0f, 1000.0f, 0.0f }, Step { 900.0f, 600.0f, 1.0f } })
    {
        pointer.drag ({ s.x, s.y });
        EXPECT_NEAR (value ("l1_depth"), s.depth, 1.0e-4f) << s.x;
    }
    pointer.release ({ 900.0f, 600.0f });
    // The whole drag counts as a single gesture. Begin and end are not sent for each step.
    EXPECT_EQ (depth.gestures, 1); // the whole drag, press to release
    EXPECT_EQ (depth.gestureEnds, 1);
    EXPECT_EQ ((int) value ("l1_target"), 0) << "a depth drag never drops the LFO";
}

TEST_F (LfoPanelTest, SelectorsOfferTheParametersOwnChoicesAndWriteThePick)
{
    // Shape value 1 must show as the ticked item with id 2, because menu ids are the choice index
    // plus one.
    processor.setParameterValue ("l0_shape", 1.0f);
    pointer.press ({ 60.0f, 763.0f }); // LFO 1's shape selector
    pointer.release ({ 60.0f, 763.0f });
    ASSERT_EQ (shownMenus.size(), 1u);
    EXPECT_EQ (items (shownMenus[0]), (std::vector<juce::String> { "1 Seno", "2 Triangulo *", "3 Cuadrada", "4 Aleatorio" }));
    // Picking id 4 writes choice index 3.
    completions[0] (4);
    EXPECT_EQ ((int) value ("l0_shape"), 3);

    // The rate selector's y is 783 plus two rows of 84 each.
    pointer.press ({ 60.0f, 783.0f + 168.0f }); // LFO 3's rate selector
    ASSERT_EQ (shownMenus.size(), 2u);
    EXPECT_EQ (items (shownMenus[1]).size(), 6u);
    EXPECT_EQ (items (shownMenus[1]).back(), "6 2 compases");
    ParameterWatch rate (processor, "l2_rate");
    // Id 0 is a dismissal and must write nothing. Only the later pick of id 5 stores index 4.
    completions[1] (0); // dismissed
    EXPECT_EQ (rate.changes, 0);
    completions[1] (5);
    EXPECT_EQ ((int) value ("l2_rate"), 4);
}

TEST_F (LfoPanelTest, TheRowMenuRemovesTheTargetOnlyWhenThereIsOne)
{
    // Both flags are set so the press reads as a popup-menu click.
    const auto right = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier | juce::ModifierKeys::popupMenuClickModifier);
    pointer.press (grab (1), right);
    ASSERT_EQ (shownMenus.size(), 1u);
    // With no target the removal item is present but disabled, shown here as "(off)".
    EXPECT_EQ (items (shownMenus[0]), (std::vector<juce::String> { "# LFO 2", "1 Quitar destino (off)" }));

    processor.setParameterValue ("l1_target", 5.0f);
    processor.setParameterValue ("l1_depth", 0.4f);
    pointer.press (grab (1), right);
    ASSERT_EQ (shownMenus.size(), 2u);
    EXPECT_EQ (items (shownMenus[1]), (std::vector<juce::String> { "# LFO 2", "1 Quitar destino" }));
    // Removing the target clears it to 0 but leaves the depth of 0.4 as it was.
    completions[1] (1);
    EXPECT_EQ ((int) value ("l1_target"), 0);
    EXPECT_FLOAT_EQ (value ("l1_depth"), 0.4f);
}

TEST_F (LfoPanelTest, ScopesShowTheLast90OutputsAndDimWithoutATarget)
{
    auto& published = processor.getPublished();
    // There are 120 ticks, each storing one output. LFO 0 alternates between +1 and -1 so it keeps
    // moving, while LFO 1 ramps by i/120.
    for (int i = 0; i < 120; ++i)
    {
        published.lfoValue[0].store (i % 2 == 0 ? 1.0f : -1.0f);
        published.lfoValue[1].store ((float) i / 120.0f);
        content.tick (1.0 / 30.0);
    }
    // The scope keeps the last 90 samples. After 120 ticks, slot 0 holds tick 30's value (30/120)
    // and slot 89 holds tick 119's value (119/120).
    EXPECT_FLOAT_EQ (content.lfoPanel().scopeSample (1, 89), 119.0f / 120.0f);
    EXPECT_FLOAT_EQ (content.lfoPanel().scopeSample (1, 0), 30.0f / 120.0f);

    // Moving outputs repaint the scopes, an LFO that rests for 90 ticks no longer does.
    EXPECT_TRUE (content.lastRepaintArea().containsRectangle ({ 140, 736, 190, 20 }));
    published.lfoValue[0].store (0.0f);
    published.lfoValue[1].store (0.0f);
    // 3.1 s spans more than 90 ticks at 30 per second, so every scope has filled with the resting
    // value and has stopped changing.
    ticks (content, 3.1);
    EXPECT_TRUE (content.lastRepaintArea().isEmpty() || ! content.lastRepaintArea().intersectsRectangle ({ 136, 732, 202, 200 }))
        << content.lastRepaintArea().getBounds().toString();

    // A flat scope at +1: faint without a target, full once the LFO has one.
    published.lfoValue[2].store (1.0f);
    ticks (content, 3.1);
    // This is a point on LFO 2's trace at +1: row top 894 (726 + 2×84), plus 21 to the scope's
    // midline, minus 12.6, giving y = 902.4.
    const juce::Point<float> onTrace { 237.0f, 726.0f + 168.0f + 21.0f - 12.6f };
    const auto faint = pixelAt (render (content, 2.0f), onTrace, 2.0f);
    // Giving the LFO a target must lift the trace to its full colour, which shows after one tick.
    processor.setParameterValue ("l2_target", 3.0f);
    content.tick (1.0 / 30.0);
    const auto full = pixelAt (render (content, 2.0f), onTrace, 2.0f);
    EXPECT_TRUE (near (full, kui::Knobs::lfoColour (2), 8)) << describe (full);
    EXPECT_LT (faint.getBrightness(), full.getBrightness() - 0.2f) << describe (faint);
    EXPECT_EQ (LfoPanel::targetText (3), juce::String (juce::CharPointer_UTF8 ("\xe2\x86\x92 BRASA \xc2\xb7 MEZCLA")));
    EXPECT_EQ (LfoPanel::targetText (0), "arrastra a una perilla");
}

TEST (LfoPanelLabels, TheSelectorsNameEveryChoiceOfTheParameterInCapitals)
{
    KestoPlugin processor;
    const auto* shape = dynamic_cast<juce::AudioParameterChoice*> (processor.getParameterTree().getParameter ("l0_shape"));
    const auto* rate = dynamic_cast<juce::AudioParameterChoice*> (processor.getParameterTree().getParameter ("l0_rate"));
    // The labels are checked against the parameters' own choice lists. If either cast fails, the
    // loops below would dereference null, hence the assertion.
    ASSERT_TRUE (shape != nullptr && rate != nullptr);
    const std::vector<juce::String> shapes { "SENO", juce::CharPointer_UTF8 ("TRI\xc3\x81NGULO"), "CUADRADA", "ALEATORIO" };
    const std::vector<juce::String> rates { "1/16", "1/8", "1/4", "1/2", "1 BAR", "2 BAR" };
    ASSERT_EQ ((size_t) shape->choices.size(), shapes.size());
    ASSERT_EQ ((size_t) rate->choices.size(), rates.size());
    for (int i = 0; i < shape->choices.size(); ++i)
        EXPECT_EQ (LfoPanel::shapeLabel (i), shapes[(size_t) i]) << shape->choices[i];
    for (int i = 0; i < rate->choices.size(); ++i)
        EXPECT_EQ (LfoPanel::rateLabel (i), rates[(size_t) i]) << rate->choices[i];
    // An index past the end clamps to the last label.
    EXPECT_EQ (LfoPanel::shapeLabel (9), "ALEATORIO"); // out of range: the last
}

TEST_F (LfoPanelTest, AHoveredSelectorBrightensAndRepaintsItsRow)
{
    // The content runs briefly first, so that later repaint checks see the hover's change rather
    // than start-up work.
    ticks (content, 0.2);
    // LFO 2's rate selector is at (60, 867); the selector's bounds rectangle must be repainted.
    pointer.move ({ 60.0f, 783.0f + 84.0f }); // LFO 2's rate selector
    content.tick (1.0 / 30.0);
    EXPECT_TRUE (content.lastRepaintArea().containsRectangle ({ 50, 858, 72, 18 }));
    EXPECT_EQ (content.cursorFor ({ 60.0f, 783.0f + 84.0f }), juce::MouseCursor::PointingHandCursor);
    EXPECT_EQ (content.cursorFor (grab (0)), juce::MouseCursor::DraggingHandCursor);

    // The rate label's brightest pixel is the bright text colour now, muted once the pointer leaves.
    const auto brightest = [this]
    {
        // Scans the 30×12 label area at half-pixel steps in a 2× render, keeping the brightest
        // pixel.
        const auto image = render (content, 2.0f);
        float best = 0.0f;
        for (float x = 50.0f; x < 80.0f; x += 0.5f)
            for (float y = 778.0f + 84.0f; y < 790.0f + 84.0f; y += 0.5f)
                best = std::max (best, pixelAt (image, { x, y }, 2.0f).getBrightness());
        return best;
    };
    const auto hovered = brightest();
    pointer.exit ({ 0.0f, 0.0f });
    EXPECT_GT (hovered, brightest() + 0.1f);
}
} // namespace
