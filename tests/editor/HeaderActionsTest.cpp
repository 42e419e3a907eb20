// The header's actions through the real pointer handlers: preset menu, save dialogs, BYPASS, settings,
// the sound history and its arrows, the magic roll, and recalls cut short.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "EditorHarness.h"

#include "presets/SoundSession.h"
#include "presets/PresetLibrary.h"

namespace
{
using namespace editortest;
using kui::HeaderActions;

/** Stands in for the user in front of menus and dialogs: keeps what was shown and answers later. */
struct User
{
    // The constructor swaps the actions' four presenters for lambdas that keep a pointer to this
    // User. Nothing is answered when a menu or dialog is shown: each lambda stores what it was
    // given, and the test answers later by calling the stored callback itself, as a user would
    // after looking.
    explicit User (HeaderActions& actions)
    {
        // The menu, the area it was asked to appear at, and its completion are kept. The test then
        // calls chooseItem with an item id, where 0 stands for a dismissed menu.
        actions.presenters.menu = [this] (const juce::PopupMenu& m, juce::Rectangle<float> area, std::function<void (int)> done)
        {
            menu = m;
            menuArea = area;
            // Each new menu replaces the stored completion, so only the latest menu can be
            // answered here. Tests that need an older one copy chooseItem before the next menu
            // opens.
            chooseItem = std::move (done);
        };
        actions.presenters.nameDialog = [this] (const HeaderActions::NameDialog& d, std::function<void (int, const juce::String&)> done)
        {
            // The whole dialog description is copied, so tests can check its title, message,
            // prefilled text and button labels after it was shown.
            dialog = d;
            answerDialog = std::move (done);
        };
        // A message box has no completion: only the last title and message are kept.
        actions.presenters.messageBox = [this] (const juce::String& title, const juce::String& message)
        {
            boxTitle = title;
            boxMessage = message;
        };
        // Every folder asked for is appended in order, so tests can count the requests as well as
        // check the path.
        actions.presenters.openFolder = [this] (const juce::File& f) { opened.add (f); };
    }

    // A flat copy of the menu item fields the tests check, taken so the PopupMenu itself need not
    // be inspected.
    struct Item
    {
        int id;
        juce::String text;
        bool ticked, header;
    };
    /** The menu's items in order, sub-menu items after their parent. */
    static std::vector<Item> itemsOf (const juce::PopupMenu& menu)
    {
        std::vector<Item> items;
        // The iterator is told to search sub-menus, so their items follow their parent in the
        // list. Headers and separators come through as items too, which is why the counted totals
        // below include them.
        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        {
            const auto& item = it.getItem();
            items.push_back ({ item.itemID, item.text, item.isTicked, item.isSectionHeader });
        }
        return items;
    }
    const Item* find (const juce::String& text) const
    {
        // The vector is static because the returned pointer points into it. A result therefore
        // stays valid only until the next find call on any User.
        static std::vector<Item> items;
        items = itemsOf (menu);
        for (const auto& i : items)
            if (i.text == text)
                return &i;
        // There is no item with that text; the tests dereference the result directly, so a missing
        // item ends the test.
        return nullptr;
    }

    juce::PopupMenu menu;
    juce::Rectangle<float> menuArea;
    std::function<void (int)> chooseItem;
    HeaderActions::NameDialog dialog;
    std::function<void (int, const juce::String&)> answerDialog;
    juce::String boxTitle, boxMessage;
    juce::Array<juce::File> opened;
};

using kui::utf8;

// Middles of the header's controls in the content's coordinates. The sound box, its arrows, the
// save, BYPASS and gear buttons share y = 36; the randomiser sits in the magic row below at y =
// 130.
const juce::Point<float> soundBoxMiddle { 750.0f, 36.0f }, previousArrow { 580.0f, 36.0f }, nextArrow { 920.0f, 36.0f };
const juce::Point<float> saveButton { 1004.0f, 36.0f }, bypassButton { 470.0f, 36.0f }, gearButton { 1552.0f, 36.0f };
const juce::Point<float> randomiser { 1058.0f, 130.0f };

struct HeaderActionsTest : BoardFixture
{
    HeaderActionsTest()
    {
        // The library is pointed at the fixture's private data folder before any test saves, so
        // user presets start out empty and land where the tests look.
        processor.getPresetLibrary().setDataFolder (folders.dataFolder);
        // Every roll switches pedal 1 on, turns a knob and names itself after the roll's number.
        content.actions().generate = [this] (const PresetState& current)
        {
            auto s = current;
            // The counter is never reset, so names keep rising after the history drops old
            // entries: the sixty-first roll is still called "Roll 61".
            ++rolls;
            s.name = "Roll " + juce::String (rolls);
            s.subtitle = "MAGIA";
            // The switch is toggled, not only turned on, so every roll changes pedal 1.
            s.on[1] = ! current.on[1];
            s.knobs[4] = current.knobs[4] > 0.5f ? 0.1f : 0.9f;
            std::swap (s.order[0], s.order[5]);
            return s;
        };
    }

    SoundSession& session() { return processor.getSoundSession(); }
    // Each click is a press and a release on the button. Only a release that lands on the button
    // rolls, as the last recall test shows.
    void roll (int times)
    {
        for (int i = 0; i < times; ++i)
            pointer.click (randomiser);
    }
    // Saves the processor's current sound under the given name and returns the file that save
    // should have written. The save also makes that name the library's current one.
    juce::File writeUserPreset (const juce::String& name)
    {
        EXPECT_TRUE (processor.getPresetLibrary().savePreset (name));
        return processor.getPresetLibrary().presetFolder().getChildFile (name + ".zepp");
    }

    // Built from the content the base fixture made, this hooks the User into the content's actions
    // before any test body runs.
    User user { content.actions() };
    int rolls = 0;
};

//==============================================================================
TEST_F (HeaderActionsTest, TheEditorStartsTheHistoryWithTheLiveSound)
{
    EXPECT_EQ (session().size(), 1);
    EXPECT_EQ (session().position(), 0);
    EXPECT_EQ (session().history().front().name, "Nuevo");
    EXPECT_EQ (session().history().front().subtitle, "TODO APAGADO");

    // A second editor finds the history kept by the plug-in and adds nothing.
    roll (1);
    // A second editor on the same processor leaves the size at 2, so the history lives in the
    // processor's session, not in the editor.
    Content again (processor, assets);
    EXPECT_EQ (session().size(), 2);
}

TEST_F (HeaderActionsTest, RollsGrowTheHistoryTrimTheFutureAndKeepSixtyEntries)
{
    roll (1);
    EXPECT_EQ (session().size(), 2);
    EXPECT_EQ (session().position(), 1);
    EXPECT_EQ (session().name, "Roll 1");

    // After four rolls there are five entries at position 4. Two steps back land on position 2,
    // "Roll 2".
    roll (3); // five entries: Nuevo, Roll 1..4
    pointer.click (previousArrow);
    pointer.click (previousArrow);
    ASSERT_EQ (session().position(), 2);
    // The recall of "Roll 2" is let finish first, so that it cannot overwrite the hand-made change
    // that follows.
    ticks (content, 3.0);
    processor.setParameterValue ("p0_k0", 0.123f); // a change made by hand is kept in the history
    // Rolling from position 2 drops Roll 3 and Roll 4 and keeps the edited Roll 2 at index 2
    // before adding Roll 5. That gives four entries: Nuevo, Roll 1, Roll 2 (edited), Roll 5.
    roll (1);
    ASSERT_EQ (session().size(), 4);
    EXPECT_EQ (session().position(), 3);
    EXPECT_EQ (session().history()[2].name, "Roll 2");
    EXPECT_FLOAT_EQ (session().history()[2].knobs[0], 0.123f);
    EXPECT_EQ (session().history()[3].name, "Roll 5");

    // Once the history is full, one more roll drops the oldest entry: the former second entry
    // becomes the front, the size stays 60 and the position is the last index, 59.
    while (session().size() < 60)
        roll (1);
    const auto second = session().history()[1].name;
    roll (1);
    EXPECT_EQ (session().size(), 60);
    EXPECT_EQ (session().position(), 59);
    EXPECT_EQ (session().history().front().name, second);
    EXPECT_EQ (session().name, "Roll " + juce::String (rolls));
}

TEST_F (HeaderActionsTest, ArrowsStepTheHistoryWithoutWrappingOrThePresetsWithOneEntry)
{
    // One entry: the arrows step through factory presets then user files, wrapping around.
    writeUserPreset ("Zeta");
    pointer.click (previousArrow); // from "Zeta", the current name after the save, back to the last factory preset
    EXPECT_EQ (processor.getPresetLibrary().currentName, processor.getPresetLibrary().getFactoryPresets().back().name);
    pointer.click (nextArrow);
    EXPECT_EQ (processor.getPresetLibrary().currentName, "Zeta");
    // Past the last user file the arrows wrap to the first factory preset.
    pointer.click (nextArrow);
    EXPECT_EQ (processor.getPresetLibrary().currentName, processor.getPresetLibrary().getFactoryPresets().front().name);
    EXPECT_EQ (session().name, processor.getPresetLibrary().currentName);
    EXPECT_EQ (session().subtitle, "PRESET");
    // With a single entry, stepping presets replaces that entry instead of adding to the history.
    EXPECT_EQ (session().size(), 1);

    // Several entries: the arrows walk the history and stop at both ends.
    roll (2);
    const auto preset = processor.getPresetLibrary().currentName;
    pointer.click (nextArrow);
    EXPECT_EQ (session().position(), 2);
    pointer.click (previousArrow);
    pointer.click (previousArrow);
    pointer.click (previousArrow);
    EXPECT_EQ (session().position(), 0);
    EXPECT_EQ (session().name, preset);
    EXPECT_EQ (processor.getPresetLibrary().currentName, preset); // no preset was loaded
}

TEST_F (HeaderActionsTest, ThePresetMenuListsTicksAndLoadsAndEveryLoadRestartsTheHistory)
{
    const auto mine = writeUserPreset ("Mine");
    writeUserPreset ("alpha");
    roll (2);

    pointer.click (soundBoxMiddle);
    ASSERT_TRUE (user.chooseItem != nullptr);
    // The menu is placed over the sound box, from x 560 to 940, a span that takes in both arrows'
    // click points.
    EXPECT_EQ (user.menuArea, juce::Rectangle<float> (560.0f, 14.0f, 380.0f, 44.0f));
    const auto items = User::itemsOf (user.menu);
    const auto& factory = processor.getPresetLibrary().getFactoryPresets();
    ASSERT_EQ (items.size(), factory.size() + 7); // two headers, two files, separator, two actions
    EXPECT_TRUE (items[0].header);
    EXPECT_EQ (items[0].text, "FACTORY");
    // Factory presets take ids from 1 in list order. User files are numbered separately, with
    // "Mine", second in the sorted list, at 1001.
    EXPECT_EQ (items[1].id, 1);
    EXPECT_EQ (items[1].text, factory[0].name);
    EXPECT_EQ (items[factory.size() + 1].text, "MY PRESETS");
    EXPECT_EQ (items[factory.size() + 2].text, "alpha"); // sorted ignoring case
    EXPECT_EQ (items[factory.size() + 3].text, "Mine");
    EXPECT_EQ (items[factory.size() + 3].id, 1001);
    // "alpha" is ticked because the last save made it the library's current name, even though two
    // rolls followed.
    EXPECT_TRUE (items[factory.size() + 2].ticked); // "alpha" was saved last
    EXPECT_EQ (user.find ("Save preset...")->id, 5000);
    EXPECT_EQ (user.find ("Open presets folder")->id, 5001);

    // The file list is the one taken when the menu opened, whatever appears meanwhile.
    writeUserPreset ("Aardvark");
    user.chooseItem (1001);
    EXPECT_EQ (processor.getPresetLibrary().currentName, "Mine");
    EXPECT_EQ (session().name, "Mine");
    EXPECT_EQ (session().subtitle, "PRESET");
    // Loading a preset restarts the history with that sound as its only entry.
    EXPECT_EQ (session().size(), 1);
    EXPECT_EQ (session().position(), 0);

    roll (1);
    pointer.click (soundBoxMiddle);
    // Factory ids are the list index plus one, so id 3 loads factory[2].
    user.chooseItem (3);
    EXPECT_EQ (session().name, factory[2].name);
    EXPECT_EQ (session().size(), 1);
    EXPECT_EQ (session().history().front(), processor.captureSound());

    pointer.click (soundBoxMiddle);
    user.chooseItem (5001);
    ASSERT_EQ (user.opened.size(), 1);
    EXPECT_EQ (user.opened[0], mine.getParentDirectory());
    pointer.click (soundBoxMiddle);
    // With id 0 the sound stays as it was.
    user.chooseItem (0); // dismissed
    EXPECT_EQ (session().name, factory[2].name);
}

TEST_F (HeaderActionsTest, GuardarSavesATrimmedNameKeepsTheHistoryAndConfirmsForTwoAndAHalfSeconds)
{
    roll (2);
    pointer.click (saveButton);
    EXPECT_EQ (user.dialog.title, "Guardar preset");
    EXPECT_EQ (user.dialog.message, "Nombre para tu preset:");
    // The dialog is prefilled with the session's current name.
    EXPECT_EQ (user.dialog.text, "Roll 2");
    EXPECT_EQ (user.dialog.okText, "GUARDAR");
    EXPECT_EQ (user.dialog.cancelText, "CANCELAR");

    // Blank names and a cancelled dialog save nothing.
    struct Answer
    {
        int result;
        const char* text;
    };
    // Blank names (spaces, a tab) confirmed with OK, and a real name cancelled with result 0, all
    // leave no file, the name unchanged and no saved confirmation showing.
    for (const auto& answer : { Answer { 1, "" }, Answer { 1, "    " }, Answer { 1, " \t " }, Answer { 0, "Kept" } })
    {
        pointer.click (saveButton);
        user.answerDialog (answer.result, answer.text);
        EXPECT_TRUE (processor.getPresetLibrary().userPresetFiles().isEmpty()) << "'" << answer.text << "'";
        EXPECT_EQ (session().name, "Roll 2");
        EXPECT_FALSE (content.header().isShowingSaved());
    }

    pointer.click (saveButton);
    const auto before = juce::Time::getMillisecondCounter();
    // The surrounding spaces are trimmed for both the file name and the session name.
    user.answerDialog (1, "  Mi sonido  ");
    const auto after = juce::Time::getMillisecondCounter();
    ASSERT_TRUE (processor.getPresetLibrary().presetFolder().getChildFile ("Mi sonido.zepp").existsAsFile());
    EXPECT_EQ (session().name, "Mi sonido");
    EXPECT_EQ (session().subtitle, "MI PRESET");
    // Two rolls made three entries at position 2, and both stay: the save renames the current
    // entry instead of adding one.
    EXPECT_EQ (session().size(), 3);
    EXPECT_EQ (session().position(), 2);
    EXPECT_TRUE (content.header().isShowingSaved());
    // The confirmation lasts 2500 ms from the answer. The counter is read before and after the
    // answer to bound that moment from both sides.
    EXPECT_GE (content.header().savedUntilTime(), before + 2500);
    EXPECT_LE (content.header().savedUntilTime(), after + 2500);
}

TEST_F (HeaderActionsTest, SavePresetFromTheMenuPrefillsMyPresetAndSavesAsGuardarDoes)
{
    roll (1);
    pointer.click (soundBoxMiddle);
    user.chooseItem (5000);
    // The menu's save uses English texts where the header's save button uses Spanish ones, but the
    // same trimming and the "MI PRESET" subtitle.
    EXPECT_EQ (user.dialog.title, "Save preset");
    EXPECT_EQ (user.dialog.message, "Name for your preset:");
    EXPECT_EQ (user.dialog.text, "My preset"); // the library's name is still "Default"
    EXPECT_EQ (user.dialog.okText, "SAVE");
    EXPECT_EQ (user.dialog.cancelText, "CANCEL");
    user.answerDialog (1, "   ");
    EXPECT_TRUE (processor.getPresetLibrary().userPresetFiles().isEmpty());
    EXPECT_FALSE (content.header().isShowingSaved());

    pointer.click (soundBoxMiddle);
    user.chooseItem (5000);
    user.answerDialog (1, " Bright  ");
    EXPECT_EQ (processor.getPresetLibrary().currentName, "Bright");
    EXPECT_TRUE (processor.getPresetLibrary().presetFolder().getChildFile ("Bright.zepp").existsAsFile());
    EXPECT_EQ (session().name, "Bright");
    EXPECT_EQ (session().subtitle, "MI PRESET");
    EXPECT_EQ (session().size(), 2); // the history is kept
    EXPECT_TRUE (content.header().isShowingSaved());

    pointer.click (soundBoxMiddle);
    user.chooseItem (5000);
    // After a save the prefill is the library's current name, now "Bright".
    EXPECT_EQ (user.dialog.text, "Bright");
}

TEST_F (HeaderActionsTest, DialogsAndMenusAnsweredAfterTheEditorClosedDoNothing)
{
    auto editor = std::make_unique<Content> (processor, assets);
    User late (editor->actions());
    Pointer p (*editor);
    p.press (saveButton);
    p.release (saveButton);
    // Each completion is copied as soon as its menu or dialog opens, because the next one replaces
    // the User's stored callback.
    const auto answerSave = late.answerDialog;
    p.press (soundBoxMiddle);
    p.release (soundBoxMiddle);
    const auto chooseItem = late.chooseItem;
    // A press alone opens the settings menu.
    p.press (gearButton);
    const auto chooseSetting = late.chooseItem;
    bool scaled = false;
    // The scale callback is set after the settings menu opened, so it shows whether a late answer
    // still reaches the destroyed editor.
    editor->onScale = [&scaled] (float) { scaled = true; };
    editor.reset();

    answerSave (1, "Too late");
    chooseItem (3);
    // 215 is the id of the 115 % window size.
    chooseSetting (215);
    EXPECT_TRUE (processor.getPresetLibrary().userPresetFiles().isEmpty());
    EXPECT_EQ (processor.getPresetLibrary().currentName, "Default");
    EXPECT_EQ (session().name, "Nuevo");
    EXPECT_FALSE (scaled);
}

// Each click flips the raw value between 1 and 0.
TEST_F (HeaderActionsTest, BypassTogglesTheParameter)
{
    pointer.click (bypassButton);
    EXPECT_EQ (processor.getParameterTree().getRawParameterValue ("bypass")->load(), 1.0f);
    pointer.click (bypassButton);
    EXPECT_EQ (processor.getParameterTree().getRawParameterValue ("bypass")->load(), 0.0f);
}

TEST_F (HeaderActionsTest, TheSettingsMenuScalesTogglesTheGpuOpensTheFolderAndShowsAbout)
{
    std::vector<float> scales;
    content.onScale = [&scales] (float s) { scales.push_back (s); };
    bool gpuOn = true;
    // The GPU switch is replaced by a local flag, so the menu's tick and the toggle can be checked
    // without a renderer.
    content.gpuSwitch.isOn = [&gpuOn] { return gpuOn; };
    content.gpuSwitch.set = [&gpuOn] (bool on) { gpuOn = on; };
    pointer.click (gearButton);
    EXPECT_EQ (user.menuArea, juce::Rectangle<float> (1530.0f, 16.0f, 44.0f, 40.0f));
    const auto items = User::itemsOf (user.menu);
    ASSERT_EQ (items.size(), 11u); // the sub-menu, its six sizes, a separator, three items
    EXPECT_EQ (items[0].text, utf8 ("Tamaño de la ventana"));
    for (size_t i = 0; i < 6; ++i)
    {
        EXPECT_FALSE (items[1 + i].ticked);
    }
    // The two checked pairs give size ids as 100 plus the percentage: 60 % is 160 and 115 % is
    // 215, so 190 below is 90 %.
    EXPECT_EQ (items[6].text, "115 %");
    EXPECT_EQ (items[6].id, 215);
    EXPECT_EQ (items[1].text, "60 %");
    EXPECT_EQ (items[1].id, 160);
    EXPECT_EQ (user.find ("Abrir la carpeta de presets")->id, 2);
    EXPECT_EQ (user.find (utf8 ("Aceleración gráfica (GPU)"))->id, 4);
    EXPECT_TRUE (user.find (utf8 ("Aceleración gráfica (GPU)"))->ticked);
    EXPECT_EQ (user.find ("Acerca de KESTO")->id, 3);

    user.chooseItem (215);
    user.chooseItem (160);
    // A chosen size reaches onScale as the percentage divided by 100.
    EXPECT_EQ (scales, (std::vector<float> { 1.15f, 0.6f }));
    content.onScale = nullptr;
    user.chooseItem (190); // no window to resize: nothing happens

    // Item 4 sets the switch to the opposite of isOn, and the next menu's tick follows the new
    // value.
    user.chooseItem (4);
    EXPECT_FALSE (gpuOn);
    pointer.click (gearButton);
    EXPECT_FALSE (user.find (utf8 ("Aceleración gráfica (GPU)"))->ticked);
    user.chooseItem (4);
    EXPECT_TRUE (gpuOn);

    user.chooseItem (2);
    ASSERT_EQ (user.opened.size(), 1);
    EXPECT_EQ (user.opened[0], processor.getPresetLibrary().presetFolder());

    user.chooseItem (3);
    EXPECT_EQ (user.boxTitle, "KESTO");
    EXPECT_EQ (user.boxMessage, utf8 ("KESTO 1.0.0 · ORVANE\nPedalera de 6 pedales con EQ de bandas, LFOs y el rayo mágico."));
}

TEST_F (HeaderActionsTest, StyleAndIntensityPillsWriteTheUiTree)
{
    EXPECT_EQ (content.magic().style(), "VOCES");
    EXPECT_EQ (content.magic().intensity(), "MEDIO");
    // The pills in the magic row are clicked through the real handlers. The choice is read back
    // from the processor's uiTree, under "style" and "inten".
    pointer.click ({ 600.0f, 130.0f });
    pointer.click ({ 990.0f, 130.0f });
    EXPECT_EQ (processor.uiTree.getProperty ("style").toString(), utf8 ("MELODÍA"));
    EXPECT_EQ (processor.uiTree.getProperty ("inten").toString(), "LOCO");
    pointer.click ({ 750.0f, 130.0f });
    pointer.click ({ 820.0f, 130.0f });
    EXPECT_EQ (processor.uiTree.getProperty ("style").toString(), "EXPERIM.");
    EXPECT_EQ (processor.uiTree.getProperty ("inten").toString(), "SUAVE");
}

//==============================================================================
// Recalls.

/** The processor's sound as the recall should leave it. */
void expectSound (KestoPlugin& processor, const PresetState& s, const char* when)
{
    expectSameSound (processor.captureState(), s, when);
}

void expectPedalsAtTheirSlots (const Content& content, const char* when)
{
    // All six pedals must have finished sliding and rest within 0.002 of their slot index: none is
    // left half-way.
    for (int p = 0; p < 6; ++p)
    {
        EXPECT_FALSE (content.board().pedal (p).slide.active) << when;
        EXPECT_NEAR (content.board().pedal (p).slotPosition, (float) content.board().slotOf (p), 0.002f) << when << ", pedal " << p;
    }
}

TEST_F (HeaderActionsTest, ARollRecallsTheNewSoundInStepsAndEndsOnIt)
{
    content.actions().generate = nullptr;
    // The fixed target differs from the start in order, switches, a knob, a band gain and an LFO,
    // so each stage of the recall can be seen arriving.
    content.actions().generate = [] (const PresetState& current)
    {
        auto s = current;
        s.order = { 5, 4, 3, 2, 1, 0 };
        s.on = { true, false, true, false, true, true };
        s.knobs[0] = 0.9f;
        s.knobs[16] = 0.05f;
        s.bandGain[2] = -4.5f;
        s.lfoTarget[1] = 7;
        s.lfoDepth[1] = 0.4f;
        s.name = "Trueno Azul #7";
        return s;
    };
    pointer.click (randomiser);
    const auto target = session().history().back();
    // At once: the name, the bands and the LFOs; the flash starts now, the board 0.2 s later.
    EXPECT_EQ (session().name, "Trueno Azul #7");
    EXPECT_EQ (processor.captureState().bandGain[2], -4.5f);
    EXPECT_EQ (content.magic().lightningStart(), content.clock());
    EXPECT_EQ (processor.captureState().order, (kesto::PedalOrder { 0, 1, 2, 3, 4, 5 }));
    EXPECT_FALSE (processor.captureState().on[0]);
    // At 0.7 s the order and pedal 0's switch have been written, while pedal 5's switch, due at
    // 1.2 s, is still pending.
    ticks (content, 0.7);
    EXPECT_EQ (processor.captureState().order, target.order); // written 0.65 s after the release
    EXPECT_TRUE (processor.captureState().on[0]);             // 0.65 s
    EXPECT_FALSE (processor.captureState().on[5]);            // 1.2 s
    // Two more seconds are enough for every stage to arrive.
    ticks (content, 2.0);
    expectSound (processor, target, "after the roll");
    expectPedalsAtTheirSlots (content, "after the roll");
}

TEST_F (HeaderActionsTest, RecallsCutShortNeverLeaveThePedalsSwitchesOrKnobsHalfWay)
{
    // Two rolls within 0.3 s: the second sound wins everywhere, and the first is kept as it was
    // meant to end, not as the half-way state the second roll found.
    pointer.click (randomiser);
    const auto first = session().history().back();
    ticks (content, 0.3);
    pointer.click (randomiser);
    ticks (content, 3.0);
    expectSound (processor, session().history().back(), "two quick rolls");
    // The first roll is stored as the sound it was meant to reach, even though the second roll
    // interrupted its recall.
    EXPECT_EQ (session().history()[1], first);
    expectPedalsAtTheirSlots (content, "two quick rolls");

    // Stepping back while the pedals slide and knobs spin returns exactly to the older sound.
    pointer.click (randomiser);
    ticks (content, 0.5);
    pointer.click (previousArrow);
    ticks (content, 3.0);
    expectSound (processor, session().history()[(size_t) session().position()], "stepped back mid-slide");
    expectPedalsAtTheirSlots (content, "stepped back mid-slide");

    // A preset chosen during a slide: the preset stands, nothing of the roll arrives later.
    pointer.click (randomiser);
    ticks (content, 0.5);
    pointer.click (soundBoxMiddle);
    // Id 1 is the first factory preset, chosen while the roll's pedals still slide.
    user.chooseItem (1);
    const auto preset = processor.captureState();
    ticks (content, 3.0);
    expectSound (processor, preset, "preset during a slide");
    expectPedalsAtTheirSlots (content, "preset during a slide");
}

TEST_F (HeaderActionsTest, ClosingTheEditorMidRecallLeavesTheProcessorOnTheRecalledSound)
{
    {
        Content editor (processor, assets);
        // The fixture's generator is copied so this second editor rolls the same way.
        editor.actions().generate = content.actions().generate;
        Pointer p (editor);
        p.press (randomiser);
        p.release (randomiser);
        ticks (editor, 0.35); // knobs spinning, pedals not yet sliding, switches pending
        // At 0.35 s the switches still differ from the target, so the editor is destroyed with the
        // recall unfinished.
        EXPECT_NE (processor.captureState().on, session().history().back().on);
    }
    // Destroying the editor brings the processor to the recalled sound rather than leaving it
    // part-way.
    expectSound (processor, session().history().back(), "editor closed");
}

TEST_F (HeaderActionsTest, ARandomiserReleaseOutsideTheButtonDoesNothing)
{
    pointer.press (randomiser);
    EXPECT_TRUE (content.magic().isArmed());
    // The press arms the button; dragging to x 1100, beyond the randomiser at 1058, and releasing
    // there rolls nothing and starts no lightning.
    pointer.drag ({ 1100.0f, 130.0f });
    pointer.release ({ 1100.0f, 130.0f });
    EXPECT_EQ (session().size(), 1);
    EXPECT_FALSE (content.magic().lightningStart().has_value());
}

//==============================================================================
// The real dialog, answered through its own window.

TEST_F (HeaderActionsTest, TheRealGuardarDialogSavesWhatIsTypedAndNothingAfterTheEditorClosed)
{
    ignoreXErrors();
    // There is no User here, so the actions' own presenters open a real modal AlertWindow. It is
    // found as the currently modal component once messages have run.
    auto editor = std::make_unique<Content> (processor, assets);
    Pointer p (*editor);
    p.press (saveButton);
    pumpMessages (50);
    auto* window = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getName(), "Guardar preset");
    ASSERT_NE (window->getTextEditor ("name"), nullptr);
    EXPECT_EQ (window->getTextEditorContents ("name"), "Nuevo");
    window->getTextEditor ("name")->setText ("Desde la ventana");
    // Result 1 stands for the OK button. The pumped messages then deliver the answer to the save.
    window->exitModalState (1);
    pumpMessages (100);
    EXPECT_TRUE (processor.getPresetLibrary().presetFolder().getChildFile ("Desde la ventana.zepp").existsAsFile());
    EXPECT_EQ (session().name, "Desde la ventana");

    p.press (saveButton);
    pumpMessages (50);
    window = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (window, nullptr);
    window->getTextEditor ("name")->setText ("Tarde");
    // The editor is destroyed while its dialog is still open. The answer that follows must save
    // nothing, and the window must delete itself.
    editor.reset();
    window->exitModalState (1);
    pumpMessages (100);
    EXPECT_FALSE (processor.getPresetLibrary().presetFolder().getChildFile ("Tarde.zepp").existsAsFile());
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr); // the window deleted itself
}
} // namespace
