// Undo and redo of every kind of edit, made and taken back through the content's real handlers and keys.
#include "EditorHarness.h"

#include "presets/EditHistory.h"
#include "presets/PresetLibrary.h"
#include "presets/SoundSession.h"

namespace
{
using namespace editortest;

// Command+Z undoes and Command+Shift+Z redoes; the tests pass them to the content's own keyPressed
// handler, so they take the same path as keyboard input.
const juce::KeyPress undoKey ('z', juce::ModifierKeys::commandModifier, 0);
const juce::KeyPress redoKey ('z', juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier, 0);
// BYPASS toggles on each click, the MIX control is dragged vertically, and a click on the
// randomiser rolls a new sound.
const juce::Point<float> bypassButton { 470.0f, 36.0f }, mixControl { 1360.0f, 36.0f }, randomiser { 1058.0f, 130.0f };

// No menu or name dialog ever opens a window. A menu's completion is parked in choose, and the
// test picks an item by calling it. A name dialog only records its title in dialogs and drops its
// callback, so nothing is saved.
struct UndoFixture : BoardFixture
{
    UndoFixture()
    {
        processor.getPresetLibrary().setDataFolder (folders.dataFolder);
        // Menus are answered by the test: the last one shown waits in `choose`.
        content.showMenu = [this] (const juce::PopupMenu&, juce::Point<float>, std::function<void (int)> done) { choose = std::move (done); };
        // Header menus go through their own presenter. It has to be caught too, or a header menu
        // would never reach choose and its edit would not happen.
        content.actions().presenters.menu = [this] (const juce::PopupMenu&, juce::Rectangle<float>, std::function<void (int)> done) { choose = std::move (done); };
        content.actions().presenters.nameDialog = [this] (const kui::HeaderActions::NameDialog& d, std::function<void (int, const juce::String&)>) { dialogs.push_back (d.title); };
    }

    /** Every parameter's real value, in host order. */
    std::vector<float> values()
    {
        // Indexed from 0 to count-1 in host order, so two captures line up slot by slot for
        // differences.
        std::vector<float> v;
        for (int i = 0; i < kesto::paramIndex::count; ++i)
            v.push_back (processor.getParameterTree().getRawParameterValue (kesto::paramId (i))->load());
        return v;
    }
    /** The parameters whose values differ between two captures, by id. */
    static std::string differences (const std::vector<float>& a, const std::vector<float>& b)
    {
        // Empty means no parameter differs. The comparison is exact, so a value restored by undo
        // must come back bit for bit. Called as differences (after, before), each entry reads "id
        // new for old".
        std::string out;
        for (size_t i = 0; i < a.size(); ++i)
            if (a[i] != b[i])
                out += kesto::paramId ((int) i).toStdString() + " " + std::to_string (a[i]) + " for " + std::to_string (b[i]) + "; ";
        return out;
    }
    float value (const juce::String& id) { return processor.getParameterTree().getRawParameterValue (id)->load(); }
    // The number of steps the edit history can undo now; the tests compare it before and after
    // each edit.
    int undoable() { return processor.getEditHistory().undoable(); }

    // A move, a press and four equal drag steps. Going from (0,0) to (0,-60) passes y = -15, -30,
    // -45 and -60 before the release, so the control sees several moves within one gesture. The
    // move first gives hover, which the band buttons need.
    void dragFrom (juce::Point<float> from, juce::Point<float> to)
    {
        pointer.move (from);
        pointer.press (from);
        for (int i = 1; i <= 4; ++i)
            pointer.drag (from + (to - from) * ((float) i / 4.0f));
        pointer.release (to);
    }
    // Returns whether the content consumed the key; the key table test checks exactly this.
    bool key (const juce::KeyPress& k) { return content.keyPressed (k); }
    /** Long enough for any recall's animation to have written everything. */
    void settle() { ticks (content, 2.5); }

    // A point 5 units right of a band column's centre, at height 850 unless given; the band gain
    // drag case drags from it.
    static juce::Point<float> inColumn (int band, float y = 850.0f) { return { kui::layout::bandColumn (band).getCentreX() + 5.0f, y }; }
    // LFO rows are 84 units apart from y = 740, so LFO 2 is grabbed at (250, 908).
    static juce::Point<float> lfoGrab (int lfo) { return { 250.0f, 740.0f + 84.0f * (float) lfo }; }

    std::function<void (int)> choose;
    std::vector<juce::String> dialogs;
};

using UndoRedoTest = UndoFixture;

// For each edit: capture the values, the session name and the step count, then make the edit. It
// must change something and add exactly one step. Undo must restore the values and the name
// exactly, and redo must bring back the edit's result.
TEST_F (UndoRedoTest, EachKindOfEditIsOneStepThatUndoAndRedoRestoreExactly)
{
    struct Edit
    {
        const char* name;
        std::function<void (UndoFixture&)> make;
    };
    // Each edit goes through the real UI (drags, clicks, wheel, menu items picked through choose,
    // and keys), never straight to the processor.
    const Edit edits[] = {
        { "knob drag", [] (UndoFixture& f) { f.dragFrom (f.knobCentre (7), f.knobCentre (7).translated (0.0f, -60.0f)); } },
        { "knob double click", [] (UndoFixture& f)
          {
              f.pointer.press (f.knobCentre (7), juce::ModifierKeys::leftButtonModifier, 2);
              f.pointer.release (f.knobCentre (7));
          } },
        { "knob wheel burst", [] (UndoFixture& f)
          {
              // Three wheel notches 0.05 s apart, then a 0.5 s rest. The case expects the whole
              // burst to count as one step.
              for (int i = 0; i < 3; ++i)
              {
                  f.pointer.wheel (f.knobCentre (10), 0.5f);
                  f.content.tick (0.05);
              }
              ticks (f.content, 0.5); // the wheel rests
          } },
        { "footswitch", [] (UndoFixture& f) { f.pointer.click (f.footswitch (2)); } },
        { "re-order", [] (UndoFixture& f)
          {
              // Grab pedal 1 where it sits on the board and drop it two slot widths to the right.
              const auto start = grabPoint (*f.assets, (float) f.content.board().slotOf (1));
              f.dragFrom (start, start.translated (2.0f * slotWidth (*f.assets), 0.0f));
          } },
        { "band gain drag", [] (UndoFixture& f) { f.dragFrom (inColumn (1), inColumn (1).translated (0.0f, -50.0f)); } },
        { "band mute", [] (UndoFixture& f) { f.pointer.click (f.content.bandPanel().muteButtonBounds (2).getCentre()); } },
        { "band solo", [] (UndoFixture& f) { f.pointer.click (f.content.bandPanel().soloButtonBounds (3).getCentre()); } },
        { "Restablecer", [] (UndoFixture& f) { f.pointer.click ({ 1150.0f, 710.0f }); } },
        { "LFO shape", [] (UndoFixture& f) { f.pointer.click ({ 60.0f, 763.0f }); f.choose (3); } },
        { "LFO rate", [] (UndoFixture& f) { f.pointer.click ({ 60.0f, 783.0f + 84.0f }); f.choose (6); } },
        { "LFO depth drag", [] (UndoFixture& f) { f.dragFrom ({ 237.0f, 870.0f }, { 300.0f, 870.0f }); } },
        { "LFO target and depth by a drop", [] (UndoFixture& f) { f.dragFrom (lfoGrab (2), f.knobCentre (13)); } },
        { "LFO from the knob's menu", [] (UndoFixture& f)
          {
              // A right click on knob 1 opens its menu; item 10 is then chosen through choose.
              f.pointer.press (f.knobCentre (1), juce::ModifierKeys::rightButtonModifier);
              f.pointer.release (f.knobCentre (1));
              f.choose (10); // "Conectar LFO 1": target and depth
          } },
        { "MIX drag", [] (UndoFixture& f) { f.dragFrom (mixControl, mixControl.translated (0.0f, 40.0f)); } },
        { "BYPASS", [] (UndoFixture& f) { f.pointer.click (bypassButton); } },
        { "factory preset from the menu", [] (UndoFixture& f)
          {
              // A click at this header point opens a menu, and item 4 is chosen from it.
              f.pointer.click ({ 750.0f, 36.0f });
              f.choose (4);
          } },
        { "magic roll", [] (UndoFixture& f) { f.pointer.click (randomiser); } },
        { "magic roll by Ctrl+R", [] (UndoFixture& f) { f.key (juce::KeyPress ('r', juce::ModifierKeys::commandModifier, 0)); } },
        { "step back through the sound history", [] (UndoFixture& f) { f.pointer.click ({ 580.0f, 36.0f }); } },
    };

    // Band buttons show on the hovered band only, and some edits need a band set away from its rest.
    processor.setParameterValue ("b0_gain", -6.0f);
    // With b0_gain at -6 dB and LFO 1 at depth 0.5, edits that reset or retarget them have
    // something to change. render draws the board once before any pointer event.
    processor.setParameterValue ("l1_depth", 0.5f);
    render (content);
    for (const auto& edit : edits)
    {
        SCOPED_TRACE (edit.name);
        // Settling before each capture lets the previous case's recall animation finish, so before
        // holds final values.
        settle();
        const auto before = values();
        // The session name is compared as well, because presets, rolls and history steps can
        // change it and undo must put it back.
        const auto name = processor.getSoundSession().name.get();
        const auto steps = undoable();
        edit.make (*this);
        settle();
        const auto after = values();
        const auto nameAfter = processor.getSoundSession().name.get();
        // ASSERT ends the whole test here, since undoing an edit that changed nothing would prove
        // nothing.
        ASSERT_NE (differences (after, before), "") << "the edit changed nothing";
        EXPECT_EQ (undoable(), steps + 1);

        EXPECT_TRUE (key (undoKey));
        settle();
        EXPECT_EQ (differences (values(), before), "");
        EXPECT_EQ (processor.getSoundSession().name.get(), name);

        EXPECT_TRUE (key (redoKey));
        settle();
        EXPECT_EQ (differences (values(), after), "");
        EXPECT_EQ (processor.getSoundSession().name.get(), nameAfter);
        EXPECT_EQ (undoable(), steps + 1) << "undo and redo are no steps of their own";
    }

    // All the way back: the sound the test started from.
    while (undoable() > 0)
        key (undoKey);
    // Undoing every step in turn ends at the starting sound: b0_gain at -6, order at 0 and bypass
    // off.
    settle();
    EXPECT_FLOAT_EQ (value ("b0_gain"), -6.0f);
    EXPECT_EQ ((int) value ("order"), 0);
    EXPECT_EQ (value ("bypass"), 0.0f);
}

// Host writes through setParameterValue add no step. A step holds only the user's control, and its
// undo reaches the host as one complete gesture.
TEST_F (UndoRedoTest, UndoWritesAreCompleteHostGesturesAndHostAutomationIsNoStep)
{
    render (content);
    const auto knob = kesto::knobParamId (2, 1);
    processor.setParameterValue (knob, 0.3f);
    processor.setParameterValue ("b2_gain", 4.0f); // the host's writes
    EXPECT_EQ (undoable(), 0);

    // A drag during which the host automates another parameter: only the drag is undone.
    pointer.press (knobCentre (7));
    pointer.drag (knobCentre (7).translated (0.0f, -30.0f));
    processor.setParameterValue ("b2_gain", -5.0f);
    pointer.drag (knobCentre (7).translated (0.0f, -44.0f));
    pointer.release (knobCentre (7).translated (0.0f, -44.0f));
    // Dragging 44 units up takes the knob from 0.3 to 0.5. The host's b2_gain write made mid-drag
    // is not part of the step, so undo leaves b2_gain at -5.
    EXPECT_NEAR (value (knob), 0.5f, 1.0e-4f);
    EXPECT_EQ (undoable(), 1);

    // Counts the host notifications for this knob: one undo gives one gesture start, one end and
    // one value change.
    ParameterWatch watch (processor, knob);
    key (undoKey);
    EXPECT_FLOAT_EQ (value (knob), 0.3f);
    EXPECT_FLOAT_EQ (value ("b2_gain"), -5.0f);
    EXPECT_EQ (watch.gestures, 1);
    EXPECT_EQ (watch.gestureEnds, 1);
    EXPECT_EQ (watch.changes, 1);
    key (redoKey);
    EXPECT_NEAR (value (knob), 0.5f, 1.0e-4f);
    EXPECT_EQ (watch.gestures, 2);
    EXPECT_EQ (watch.gestureEnds, 2);

    // Nothing left to redo, and nothing before the first step: those keys change nothing.
    EXPECT_TRUE (key (redoKey));
    EXPECT_NEAR (value (knob), 0.5f, 1.0e-4f);
    // This undo takes the single step back. The next finds nothing before it, yet it is still
    // consumed and leaves every value, b2_gain included, as it was.
    key (undoKey);
    const auto first = values();
    EXPECT_TRUE (key (undoKey));
    EXPECT_EQ (differences (values(), first), "");
    EXPECT_FLOAT_EQ (value ("b2_gain"), -5.0f);
}

// 205 toggles from off leave BYPASS on. Only maxSteps of them stay in the history, so 300 undo
// presses stop after those steps, with bypass still on and five toggles short of the start.
TEST_F (UndoRedoTest, TheHistoryHoldsTwoHundredStepsAndANewEditDropsTheRedoneOnes)
{
    render (content);
    // 205 clicks on BYPASS, each one step: the oldest five go.
    for (int i = 0; i < 205; ++i)
        pointer.click (bypassButton);
    EXPECT_EQ (value ("bypass"), 1.0f);
    EXPECT_EQ (undoable(), EditHistory::maxSteps);
    for (int i = 0; i < 300; ++i)
        key (undoKey);
    EXPECT_EQ (processor.getEditHistory().redoable(), EditHistory::maxSteps);
    EXPECT_EQ (value ("bypass"), 1.0f) << "five clicks are beyond the history";

    // Redo three, then a new edit: the other redoable steps are gone.
    for (int i = 0; i < 3; ++i)
        key (redoKey);
    // Three redone toggles starting from on give on, off, on, off.
    EXPECT_EQ (value ("bypass"), 0.0f);
    dragFrom (mixControl, mixControl.translated (0.0f, 50.0f));
    // The three redone steps plus the MIX drag make four, and the new edit clears the rest of the
    // redo list.
    EXPECT_EQ (undoable(), 4);
    EXPECT_EQ (processor.getEditHistory().redoable(), 0);
}

// The history lives in the processor. A drag in an editor destroyed with the button down stays as
// a step at its last value (66 units up takes the knob from 0.2 to 0.5), and a second editor's
// undo takes it back.
TEST_F (UndoRedoTest, TheHistoryOutlivesTheEditorAndAWindowClosedMidDragKeepsTheDrag)
{
    const auto knob = kesto::knobParamId (4, 0);
    processor.setParameterValue (knob, 0.2f);
    {
        Content first { processor, assets };
        Pointer hand { first };
        render (first);
        // The centre of knob 0 on the pedal posed at 4, found through the first editor's own
        // board.
        const auto at = first.board().pose (4).knob (*assets, 0).c;
        hand.press (at);
        hand.drag (at.translated (0.0f, -66.0f));
    } // closed with the button still down
    EXPECT_NEAR (value (knob), 0.5f, 1.0e-4f);
    EXPECT_EQ (undoable(), 1);

    Content second { processor, assets };
    EXPECT_TRUE (second.keyPressed (undoKey));
    EXPECT_FLOAT_EQ (value (knob), 0.2f);
}

TEST_F (UndoRedoTest, TheEditorsKeysAreConsumedAndEveryOtherKeyGoesOn)
{
    using K = juce::KeyPress;
    using M = juce::ModifierKeys;
    const auto ctrl = M::commandModifier, shift = M::shiftModifier;
    // Two sounds in the history, the second showing, so that the arrows have somewhere to go.
    pointer.click (randomiser);
    settle();
    auto& session = processor.getSoundSession();
    ASSERT_EQ (session.position(), 1);

    struct Case
    {
        const char* name;
        K key;
        bool consumed;
    };
    const Case cases[] = {
        { "Ctrl+Z", K ('z', ctrl, 0), true },
        { "Ctrl+Shift+Z", K ('Z', ctrl | shift, 0), true },
        { "Ctrl+Y", K ('y', ctrl, 0), true },
        { "Ctrl+S", K ('s', ctrl, 0), true },
        { "left", K (K::leftKey), true },
        { "right", K (K::rightKey), true },
        { "Ctrl+R", K ('r', ctrl, 0), true },
        { "space (a host's transport)", K (K::spaceKey), false },
        { "T (a tap on the tempo)", K ('t'), true },
        { "Z alone", K ('z'), false },
        { "Shift+Z", K ('Z', shift, 0), false },
        { "Ctrl+A", K ('a', ctrl, 0), false },
        { "Alt+Ctrl+Z", K ('z', ctrl | M::altModifier, 0), false },
        { "Shift+left", K (K::leftKey, shift, 0), false },
        { "Ctrl+left", K (K::leftKey, ctrl, 0), false },
        { "Ctrl+Shift+S", K ('s', ctrl | shift, 0), false },
        { "up", K (K::upKey), false },
        { "Escape", K (K::escapeKey), false },
        { "Return", K (K::returnKey), false },
        { "Delete", K (K::deleteKey), false },
        { "F1", K (K::F1Key), false },
        { "1", K ('1'), false },
    };
    // This loop checks only whether each key is consumed. The consumed keys act in table order,
    // and their effects are checked after the loop.
    for (const auto& c : cases)
        EXPECT_EQ (key (c.key), c.consumed) << c.name;

    // What the consumed keys did: the roll, the undo/redo pair, the arrows, the save dialog, and
    // T a tap: a second one moments after the table's sets a tempo far above the default.
    EXPECT_EQ (dialogs, std::vector<juce::String> { "Guardar preset" });
    // This tap comes moments after the table's T. So short an interval gives a tempo above 1.5
    // times the default.
    EXPECT_TRUE (key (K ('t')));
    EXPECT_GT (processor.getPlayerTempo(), 1.5 * PlayerTempo::defaultBpm);
    settle();
    // Three entries: the starting sound, the click's roll and Ctrl+R's roll.
    EXPECT_EQ (session.size(), 3); // two rolls
    const auto last = session.history().back();
    expectSameSound (processor.captureState(), last, "Ctrl+R's roll shows");
    key (K (K::leftKey));
    EXPECT_EQ (session.position(), 1);
    key (K (K::rightKey));
    EXPECT_EQ (session.position(), 2);
    // Undo and redo of the arrow's step and of the roll: the history's place follows the sound.
    struct Step { K key; int sound, position; };
    // The first undo takes back the right arrow (entry 1) and Ctrl+Y redoes it (entry 2). Two more
    // undos reach entry 1, then entry 2 again after the left arrow, then entry 1, and redo returns
    // to entry 2.
    for (const auto s : { Step { undoKey, 1, 1 }, Step { K ('y', ctrl, 0), 2, 2 }, Step { undoKey, 1, 1 },
                          Step { undoKey, 2, 2 }, Step { undoKey, 1, 1 }, Step { redoKey, 2, 2 } })
    {
        SCOPED_TRACE ("to entry " + std::to_string (s.sound) + " at " + std::to_string (s.position));
        key (s.key);
        settle();
        // Each history entry is a captured state with a name; both the sound and the name must
        // match.
        expectSameSound (processor.captureState(), session.history()[(size_t) s.sound], "");
        EXPECT_EQ (session.name, session.history()[(size_t) s.sound].name);
        EXPECT_EQ (session.position(), s.position);
    }
    // No undo or redo removed or replaced an entry, so the last one is still Ctrl+R's roll.
    EXPECT_EQ (session.history().back(), last);
}

} // namespace
