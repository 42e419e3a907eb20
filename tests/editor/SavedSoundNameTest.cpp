// The header's sound name and subtitle saved with the state: a restart after a factory preset, a
// magic roll or a saved preset opens on the name the sound was saved with, and stepping back
// through the history after it never labels lit pedals as all off.
#include "EditorHarness.h"

#include "presets/SoundSession.h"
#include "presets/PresetLibrary.h"

namespace
{
using namespace editortest;
using kui::HeaderActions;

const juce::Point<float> previousArrow { 580.0f, 36.0f }, randomiser { 1058.0f, 130.0f };

/** What the header's sound box draws: its upper line and the name. */
std::pair<juce::String, juce::String> soundBoxText (KestoPlugin& p)
{
    const auto& session = p.getSoundSession();
    return { kui::Header::upperLine (session.subtitle, session.size(), session.position()), session.name };
}

juce::MemoryBlock stateOf (KestoPlugin& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

int pedalsOn (const PresetState& s) { return (int) std::count (s.on.begin(), s.on.end(), true); }

struct SavedSoundName : BoardFixture
{
    SavedSoundName()
    {
        processor.getPresetLibrary().setDataFolder (folders.dataFolder);
        // Menus and dialogs answer at once: the item or the text each case gives.
        content.actions().presenters.menu = [this] (const juce::PopupMenu&, juce::Rectangle<float>, std::function<void (int)> done)
        {
            done (menuAnswer);
        };
        content.actions().presenters.nameDialog = [this] (const HeaderActions::NameDialog&,
                                                          std::function<void (int, const juce::String&)> done)
        {
            done (1, dialogAnswer);
        };
    }

    int menuAnswer = 0;
    juce::String dialogAnswer;
};
} // namespace

TEST_F (SavedSoundName, ARestoredStateShowsTheNameItWasSavedWithAndSoDoesItsFirstHistoryEntry)
{
    struct Case
    {
        const char* what;
        std::function<void (SavedSoundName&)> choose;
        juce::String subtitle;
    };
    const std::vector<Case> cases {
        { "a factory preset from the menu", [] (SavedSoundName& t)
          {
              t.menuAnswer = 5; // "Melodia triste": four pedals on
              t.content.actions().presetSelectorPressed (750.0f);
          }, "PRESET" },
        { "a magic roll", [] (SavedSoundName& t)
          {
              t.pointer.click (randomiser);
              ticks (t.content, 3.0); // the recall writes its switches and order over 1.2 s
          }, {} },
        { "a preset saved from the header", [] (SavedSoundName& t)
          {
              for (int p : { 0, 2, 5 })
                  t.processor.setParameterValue (kesto::pedalOnParamId (p), 1.0f);
              t.dialogAnswer = "Mi eco";
              t.content.actions().saveButtonPressed();
          }, "MI PRESET" },
    };

    for (const auto& c : cases)
    {
        c.choose (*this);
        const auto saved = processor.captureSound();
        ASSERT_GT (pedalsOn (saved), 0) << c.what;
        ASSERT_NE (saved.name, "Nuevo") << c.what;
        if (c.subtitle.isNotEmpty())
        {
            EXPECT_EQ (saved.subtitle, c.subtitle) << c.what;
        }
        const auto block = stateOf (processor);

        // A restart: a fresh plug-in restores the state, then the editor opens.
        KestoPlugin restarted;
        restarted.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_EQ (restarted.captureSound(), saved) << c.what;
        Content editor (restarted, assets);
        Pointer hand (editor);
        EXPECT_EQ (soundBoxText (restarted), std::make_pair (saved.subtitle, saved.name)) << c.what;
        ASSERT_EQ (restarted.getSoundSession().size(), 1) << c.what;
        EXPECT_EQ (restarted.getSoundSession().history().front(), saved) << c.what;

        // Two rolls, then back to the first entry: the saved sound under its own name.
        hand.click (randomiser);
        ticks (editor, 3.0);
        hand.click (randomiser);
        ticks (editor, 3.0);
        hand.click (previousArrow);
        hand.click (previousArrow);
        ticks (editor, 3.0);
        EXPECT_EQ (restarted.getSoundSession().position(), 0) << c.what;
        EXPECT_EQ (soundBoxText (restarted), std::make_pair (saved.subtitle + juce::String::fromUTF8 ("  \xc2\xb7  1/3"), saved.name))
            << c.what;
        EXPECT_EQ (restarted.captureSound(), saved) << c.what;
        EXPECT_EQ (pedalsOn (restarted.captureState()), pedalsOn (saved)) << c.what;

        // Saved again, the state holds the same name.
        KestoPlugin again;
        const auto second = stateOf (restarted);
        again.setStateInformation (second.getData(), (int) second.getSize());
        EXPECT_EQ (again.getSoundSession().name, saved.name) << c.what;
        EXPECT_EQ (again.getSoundSession().subtitle, saved.subtitle) << c.what;
    }
}
