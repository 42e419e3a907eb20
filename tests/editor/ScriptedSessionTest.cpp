// A session played from outside the process: xdotool moves the X pointer and types on the keyboard
// over a real window of the editor, as a person would; after each step the processor's state, the
// sound history and the saved preset file are checked, and a roll is undone from the keyboard.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "EditorHarness.h"

#include "presets/SoundSession.h"
#include "presets/PresetLibrary.h"
#include "pedals/Rebote.h"

namespace
{
using namespace editortest;

struct ScriptedSession : ::testing::Test
{
    ScriptedSession()
    {
        KestoEditor::writeGpuSetting (false);
        processor.getPresetLibrary().setDataFolder (folders.dataFolder);

        window.setTitleBarHeight (0);
        editor = new KestoEditor (processor);
        window.setContentOwned (editor, true);
        window.setTopLeftPosition ({ 20, 30 });
        window.setVisible (true);
        pumpMessages (500);
    }

    ~ScriptedSession() override
    {
        window.clearContentComponent();
    }

    /** Runs xdotool with these arguments while this process keeps handling its events. */
    bool xdotool (const juce::StringArray& arguments)
    {
        juce::ChildProcess child;
        juce::StringArray command { "xdotool" };
        command.addArray (arguments);
        if (! child.start (command))
            return false;
        while (child.isRunning())
            pumpMessages (10);
        return child.getExitCode() == 0;
    }

    juce::Point<int> onScreen (juce::Point<float> contentPoint) const
    {
        return editor->getScreenPosition() + (contentPoint * editor->getScale()).roundToInt();
    }

    void clickAt (juce::Point<int> screen, int settleMilliseconds)
    {
        ASSERT_TRUE (xdotool ({ "mousemove", "--sync", juce::String (screen.x), juce::String (screen.y), "click", "1" }));
        pumpMessages (settleMilliseconds);
    }

    void click (juce::Point<float> contentPoint, int settleMilliseconds = 300)
    {
        clickAt (onScreen (contentPoint), settleMilliseconds);
    }

    /** The processor arrives on a stored sound (chain, switches, knobs, bands and LFOs) once the
        recall's animations have written it. */
    void expectProcessorOn (const PresetState& s, const std::string& step)
    {
        pumpUntil ([&] { return soundDifference (processor.captureState(), s).empty(); });
        expectSameSound (processor.captureState(), s, step);
    }

    juce::Component* openWindowOtherThan (juce::Component& main)
    {
        juce::Component* other = nullptr;
        pumpUntil ([&]
        {
            for (int c = 0; c < juce::Desktop::getInstance().getNumComponents(); ++c)
                if (auto* w = juce::Desktop::getInstance().getComponent (c); w != &main && w->isShowing())
                    other = w;
            return other != nullptr;
        });
        return other;
    }

    /** Before any window exists. */
    struct QuietX
    {
        QuietX() { ignoreXErrors(); }
    } quietX;
    PrivateFolders folders;
    KestoPlugin processor;
    juce::DocumentWindow window { "KESTO", juce::Colours::black, 0, true };
    KestoEditor* editor = nullptr;
};

TEST_F (ScriptedSession, ThreeRollsTwoStepsBackASaveAReloadBypassAndAnUndoneRollFromOutside)
{
    if (! xdotool ({ "version" }))
        GTEST_SKIP() << "xdotool is not installed (scripts/setup.sh installs it)";
    auto& session = processor.getSoundSession();
    const auto& presets = processor.getPresetLibrary();

    // Three rolls of the magic button.
    for (int roll = 1; roll <= 3; ++roll)
    {
        click ({ 1058.0f, 130.0f });
        ASSERT_TRUE (pumpUntil ([&] { return session.size() == roll + 1; })) << "roll " << roll;
        EXPECT_EQ (session.position(), roll);
        expectProcessorOn (session.history().back(), "roll " + std::to_string (roll));
        EXPECT_EQ (session.name, session.history().back().name);
    }

    // Two steps back through the history.
    for (int step = 1; step <= 2; ++step)
    {
        click ({ 580.0f, 36.0f });
        EXPECT_TRUE (pumpUntil ([&] { return session.position() == 3 - step; })) << "step back " << step;
        expectProcessorOn (session.history()[(size_t) (3 - step)], "step back " + std::to_string (step));
    }
    const auto kept = processor.captureState();

    // "Guardar", a name typed into the dialog, Return.
    click ({ 1004.0f, 36.0f });
    auto* dialog = dynamic_cast<juce::AlertWindow*> (openWindowOtherThan (window));
    ASSERT_NE (dialog, nullptr);
    const auto field = dialog->getTextEditor ("name")->getScreenBounds().getCentre();
    clickAt (field, 200);
    ASSERT_TRUE (xdotool ({ "key", "--delay", "40", "ctrl+a" }));
    ASSERT_TRUE (xdotool ({ "type", "--delay", "40", "Sesion XDO" }));
    ASSERT_TRUE (xdotool ({ "key", "Return" }));
    const auto file = presets.presetFolder().getChildFile ("Sesion XDO.zepp");
    ASSERT_TRUE (pumpUntil ([&] { return file.existsAsFile() && session.name == "Sesion XDO"; }));
    EXPECT_EQ (session.name, "Sesion XDO");
    EXPECT_EQ (session.subtitle, "MI PRESET");
    EXPECT_EQ (session.size(), 4); // a save keeps the history
    // The file holds the sound that was showing.
    const auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "ZEPPRESET");
    for (auto* p : xml->getChildWithTagNameIterator ("P"))
    {
        const auto id = p->getStringAttribute ("id");
        EXPECT_NEAR (p->getDoubleAttribute ("v"), processor.getParameterTree().getRawParameterValue (id)->load(), 1.0e-5) << id.toStdString();
    }

    // Another roll moves away; the preset comes back from the menu.
    click ({ 1058.0f, 130.0f });
    ASSERT_TRUE (pumpUntil ([&] { return processor.captureState().knobs != kept.knobs; }));
    click ({ 750.0f, 36.0f });
    auto* menu = openWindowOtherThan (window);
    ASSERT_NE (menu, nullptr);
    juce::Component* item = nullptr;
    for (auto* child : menu->getChildren())
        if (auto* handler = child->getAccessibilityHandler(); handler != nullptr && handler->getTitle() == "Sesion XDO")
            item = child;
    ASSERT_NE (item, nullptr);
    clickAt (item->getScreenBounds().getCentre(), 300);
    // The save already named the preset: a loaded one starts a fresh history.
    EXPECT_TRUE (pumpUntil ([&] { return session.size() == 1; }));
    EXPECT_EQ (presets.currentName, "Sesion XDO");
    EXPECT_EQ (session.name, "Sesion XDO");
    EXPECT_EQ (session.subtitle, "PRESET");
    expectProcessorOn (kept, "reloaded");

    // BYPASS on and off.
    const auto* bypass = processor.getParameterTree().getRawParameterValue ("bypass");
    click ({ 470.0f, 36.0f });
    EXPECT_TRUE (pumpUntil ([&] { return bypass->load() == 1.0f; }));
    click ({ 470.0f, 36.0f });
    EXPECT_TRUE (pumpUntil ([&] { return bypass->load() == 0.0f; }));

    // A roll taken back from the keyboard: the click gave the window the keys, Ctrl+Z undoes the
    // roll with its animation, Ctrl+Y brings it again.
    const auto beforeRoll = processor.captureState();
    click ({ 1058.0f, 130.0f });
    ASSERT_TRUE (pumpUntil ([&] { return session.size() == 2; }));
    const auto rolled = session.history().back();
    expectProcessorOn (rolled, "roll before the undo");
    ASSERT_TRUE (xdotool ({ "key", "ctrl+z" }));
    expectProcessorOn (beforeRoll, "the roll undone");
    EXPECT_EQ (session.name, "Sesion XDO");
    EXPECT_EQ (session.position(), 0); // the history's place follows the sound shown
    ASSERT_TRUE (xdotool ({ "key", "ctrl+y" }));
    expectProcessorOn (rolled, "the roll redone");
    EXPECT_EQ (session.name, rolled.name);
    EXPECT_EQ (session.position(), 1);
}

TEST_F (ScriptedSession, TapsATempoOnTheTapButtonAndReboteFollows)
{
    if (! xdotool ({ "version" }))
        GTEST_SKIP() << "xdotool is not installed (scripts/setup.sh installs it)";

    // Five clicks half a second apart: four intervals, 120 BPM (give or take this busy machine's timing).
    const auto tap = onScreen (kui::TempoDisplay::partBounds (kui::TempoDisplay::Part::tap).getCentre());
    ASSERT_TRUE (xdotool ({ "mousemove", "--sync", juce::String (tap.x), juce::String (tap.y),
                            "click", "--repeat", "5", "--delay", "500", "1" }));
    pumpMessages (300);
    EXPECT_NEAR (processor.getPlayerTempo(), 120.0, 8.0);

    // The display and REBOTE's screen show it; REBOTE's echo aims at a quarter note of it.
    auto& content = editor->getContent();
    pumpMessages (200);
    EXPECT_FLOAT_EQ (content.screens().state (4).tempo, (float) processor.getPlayerTempo());
    keep (editor->createComponentSnapshot (editor->getLocalBounds()), "tempo-tapped-window.png");

    processor.setParameterValue ("p4_on", 1.0f);
    processor.setParameterValue ("p4_k0", 0.5f); // "1/4"
    processor.prepareToPlay (48000.0, 64);
    processOneBlock (processor);
    const auto& rebote = static_cast<const ks::Rebote&> (*processor.getPedal (4));
    EXPECT_NEAR (rebote.delayTime.target, 60.0 / processor.getPlayerTempo() * 48000.0, 0.5);
}
} // namespace
