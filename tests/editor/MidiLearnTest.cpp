// MIDI learn through the content's real handlers: the menus of the knobs, footswitches, MIX, BYPASS
// and band gains, the wait for a controller, Escape, and program changes with an editor open.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "EditorHarness.h"

#include "presets/PresetLibrary.h"
#include "presets/SoundSession.h"

namespace
{
using namespace editortest;
using kui::MidiLearn;
namespace ix = kesto::paramIndex;

// Combines the board fixture with MenuCatcher, which supplies the shownMenus, completions and
// items used below. Each test calls catchMenus before right-clicking.
struct MidiLearnTest : BoardFixture, MenuCatcher
{
    void SetUp() override
    {
        // The processor is prepared at 48 kHz with 64-sample blocks so that processOneBlock can
        // feed it MIDI. The content is given its full layout size so that hit points match the
        // layout.
        processor.prepareToPlay (48000.0, 64);
        content.setBounds (0, 0, kui::layout::contentWidth, kui::layout::contentHeight);
    }

    /** A right click at a point; the menu it opened, as "id text" items. */
    juce::StringArray rightClick (juce::Point<float> at)
    {
        const auto before = shownMenus.size();
        pointer.press (at, juce::ModifierKeys::rightButtonModifier);
        pointer.release (at);
        // An unchanged menu count means the click opened nothing, and this is reported as an empty
        // array.
        if (shownMenus.size() == before)
            return {};
        return items (shownMenus.back());
    }

    // Answers the most recent menu, which is the one rightClick has just opened.
    void choose (int item) { completions.back() (item); }

    // The channel is 1-based, as MidiMessage::controllerEvent takes it. The map stores it
    // zero-based, so sending on channel 7 binds channel 6.
    void sendController (int channel, int controller, int value)
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (channel, controller, value), 0);
        processOneBlock (processor, midi);
    }

    float raw (int index) { return processor.getParameterTree().getRawParameterValue (kesto::paramId (index))->load(); }
};

using kui::utf8;

TEST_F (MidiLearnTest, EveryDrivableControlLearnsFromItsMenuAndForgetsAgain)
{
    catchMenus (content);
    struct Case
    {
        const char* name;
        juce::Point<float> at;
        int parameter;
        const char* header; // the menu's first line
        bool isSwitch;
    };
    const Case cases[] {
        { "DRIVE", knobCentre (0), ix::knob (0, 0), "# BRASA - DRIVE", false },
        { "REBOTE REPET.", knobCentre (13), ix::knob (4, 1), "# REBOTE - REPET.", false },
        { "BRASA footswitch", footswitch (0), ix::pedalOn (0), "# BRASA ENCENDIDO", true },
        { "NIEBLA footswitch", footswitch (5), ix::pedalOn (5), "# NIEBLA ENCENDIDO", true },
        { "MIX", kui::Header::controlBounds (kui::Header::Control::mix).getCentre(), ix::mix, "# MIX", false },
        { "BYPASS", kui::Header::controlBounds (kui::Header::Control::bypass).getCentre(), ix::bypass, "# BYPASS", true },
        { "Medios gain", kui::BandPanel::gainHandle (1, 0.0f), ix::bandGain (1), "# BANDA MEDIOS", false },
        { "Agudos altos gain", kui::BandPanel::gainHandle (3, 0.0f), ix::bandGain (3), "# BANDA AGUDOS ALTOS", false },
    };
    // It is incremented before each use, so the cases learn controllers 11 to 18. Each one is new,
    // and no earlier binding can answer a later case.
    int controller = 10;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ++controller;
        auto items = rightClick (c.at);
        ASSERT_FALSE (items.isEmpty());
        EXPECT_EQ (items[0], c.header);
        EXPECT_EQ (items[items.size() - 1], "7001 Aprender MIDI");
        EXPECT_EQ (content.midiLearn().waiting(), -1) << "nothing waits until the menu completes";

        choose (MidiLearn::learnItem);
        EXPECT_EQ (content.midiLearn().waiting(), c.parameter);
        const auto before = raw (c.parameter);
        sendController (7, controller, 127);
        content.tick (1.0 / 30.0);
        EXPECT_EQ (content.midiLearn().waiting(), -1);
        EXPECT_EQ (processor.getMidiMap().bindingOf (c.parameter).controller, controller);
        EXPECT_EQ (processor.getMidiMap().bindingOf (c.parameter).channel, 6);
        // The message that completes the learn is only captured. It must not also move the
        // parameter.
        EXPECT_EQ (raw (c.parameter), before) << "the learning controller moves nothing";

        items = rightClick (c.at);
        // The forget item names the controller and shows the channel 1-based again (7).
        EXPECT_TRUE (items.contains ("7002 Olvidar MIDI (CC " + juce::String (controller) + ", canal 7)")) << items.joinIntoString ("|");
        EXPECT_FALSE (items.contains ("7001 Aprender MIDI"));
        EXPECT_EQ (items.contains (utf8 ("7003 Pulsador moment\xc3\xa1neo (cada pisada alterna) *")), c.isSwitch);
        EXPECT_EQ (items.contains ("7004 Pulsador fijo (127 enciende, 0 apaga)"), c.isSwitch);

        // Now the controller drives it.
        sendController (7, controller, c.isSwitch ? 127 : 0);
        EXPECT_NE (raw (c.parameter), before);

        // This answers the menu opened just above, the one that offered the forget item.
        choose (MidiLearn::forgetItem);
        EXPECT_FALSE (processor.getMidiMap().bindingOf (c.parameter).isBound());
        const auto after = rightClick (c.at);
        EXPECT_EQ (after[after.size() - 1], "7001 Aprender MIDI");
    }

    // Nothing on bare board or on the header's empty places.
    EXPECT_TRUE (rightClick (grabPoint (*assets, 2.0f)).isEmpty());
    EXPECT_TRUE (rightClick ({ 20.0f, 990.0f }).isEmpty());
}

TEST_F (MidiLearnTest, AKnobsMenuKeepsItsOwnItemsAndASwitchChoosesHowTheFootSwitchDrivesIt)
{
    catchMenus (content);
    processor.setParameterValue ("p0_k0", 0.2f);
    rightClick (knobCentre (0));
    // Item ids below 7001 belong to the knob's own menu; id 1 resets the knob to its default.
    choose (1); // "Valor por defecto", the knob's own item
    EXPECT_FLOAT_EQ (raw (ix::knob (0, 0)), kesto::defaultKnobValues[0]);
    EXPECT_EQ (content.midiLearn().waiting(), -1);

    // The switch is bound on zero-based channel 0 to controller 64, which is what sendController's
    // channel 1 reaches.
    processor.bindMidi (ix::pedalOn (0), 0, 64);
    rightClick (footswitch (0));
    choose (MidiLearn::latchingItem);
    EXPECT_EQ (processor.getMidiMap().bindingOf (ix::pedalOn (0)).mode, MidiMap::SwitchMode::latching);
    const auto items = rightClick (footswitch (0));
    EXPECT_TRUE (items.contains ("7004 Pulsador fijo (127 enciende, 0 apaga) *"));
    // Latching follows the pedal: 127 turns it on and 0 turns it off again, so the value ends at
    // 0.
    sendController (1, 64, 127);
    sendController (1, 64, 0);
    EXPECT_EQ (raw (ix::pedalOn (0)), 0.0f) << "a latching switch follows its pedal";
    // This answers the menu opened just above. In momentary mode, 127 flips the switch from off to
    // on and the 0 that follows changes nothing.
    choose (MidiLearn::momentaryItem);
    sendController (1, 64, 127);
    sendController (1, 64, 0);
    EXPECT_EQ (raw (ix::pedalOn (0)), 1.0f) << "a momentary switch flips on each press";
}

TEST_F (MidiLearnTest, EscapeOrASecondLearnElsewhereGivesUpTheWait)
{
    catchMenus (content);
    rightClick (knobCentre (0));
    choose (MidiLearn::learnItem);
    // Starting a second learn on MIX replaces the wait on DRIVE. Controller 20 therefore binds
    // only MIX.
    rightClick (kui::Header::controlBounds (kui::Header::Control::mix).getCentre());
    choose (MidiLearn::learnItem);
    EXPECT_EQ (content.midiLearn().waiting(), ix::mix);
    sendController (1, 20, 64);
    content.tick (1.0 / 30.0);
    EXPECT_FALSE (processor.getMidiMap().bindingOf (ix::knob (0, 0)).isBound());
    EXPECT_EQ (processor.getMidiMap().bindingOf (ix::mix).controller, 20);

    rightClick (footswitch (2));
    choose (MidiLearn::learnItem);
    // keyPressed returns true only when Escape actually ends a wait.
    EXPECT_TRUE (content.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (content.midiLearn().waiting(), -1);
    EXPECT_FALSE (content.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey))) << "nothing left to give up";
    sendController (1, 21, 127);
    content.tick (1.0 / 30.0);
    EXPECT_FALSE (processor.getMidiMap().bindingOf (ix::pedalOn (2)).isBound());
    // After the cancel, controller 21 at 127 is neither bound nor does it switch pedal 2 on.
    EXPECT_EQ (raw (ix::pedalOn (2)), 0.0f);
}

TEST_F (MidiLearnTest, TheWaitingControlPulsesAndOnlyItsRingIsRepainted)
{
    catchMenus (content);
    ticks (content, 0.5);
    const auto drive = knobCentre (0);
    const auto ring = content.midiLearn().ringArea (ix::knob (0, 0));
    ASSERT_FALSE (ring.isEmpty());
    // A point on the ring, right of the knob.
    const auto outline = content.midiLearn().outline (ix::knob (0, 0)).getBounds();
    const auto onRing = juce::Point<float> (outline.getRight() - 0.5f, outline.getCentreY());
    const auto idle = render (content, 2.0f);

    // What an idle board repaints on its own over a second (the magic button breathes).
    juce::RectangleList<int> idleRepaint;
    // A second's worth of idle repaint areas is collected here and subtracted below, so the
    // animated button is not counted as part of the wait.
    for (int i = 0; i < 30; ++i)
    {
        content.tick (1.0 / 30.0);
        idleRepaint.add (content.lastRepaintArea());
    }
    rightClick (drive);
    choose (MidiLearn::learnItem);
    content.tick (1.0 / 30.0);
    EXPECT_TRUE (content.lastRepaintArea().intersectsRectangle (ring.toNearestInt()));
    // What the wait adds to an idle tick's repaint is the ring and its label, no more.
    auto added = content.lastRepaintArea();
    added.subtract (idleRepaint);
    // The extra area must fit within the ring's bounds grown by 4 px.
    EXPECT_TRUE (ring.toNearestInt().expanded (4).contains (added.getBounds())) << added.getBounds().toString() << " in " << ring.toString();

    // The ring pulses: two moments half a pulse apart differ there.
    std::vector<float> brightness;
    // Twelve ticks span 0.4 s. The brightness sampled at the ring must swing by more than 0.15
    // over them.
    for (int i = 0; i < 12; ++i)
    {
        content.tick (1.0 / 30.0);
        brightness.push_back (pixelAt (render (content, 2.0f), onRing, 2.0f).getBrightness());
    }
    const auto [low, high] = std::minmax_element (brightness.begin(), brightness.end());
    EXPECT_GT (*high - *low, 0.15f);
    const auto lit = pixelAt (render (content, 2.0f), onRing, 2.0f);
    EXPECT_GT (lit.getRed(), lit.getBlue()) << describe (lit) << ": the accent is warm";

    // Bound: the ring goes, its place is repainted once, and the knob looks as before.
    sendController (1, 30, 5);
    content.tick (1.0 / 30.0);
    EXPECT_TRUE (content.lastRepaintArea().intersectsRectangle (ring.toNearestInt()));
    // On the following tick the inner ring area is no longer repainted, and the knob must match
    // the idle render.
    content.tick (1.0 / 30.0);
    EXPECT_FALSE (content.lastRepaintArea().intersectsRectangle (ring.reduced (20.0f).toNearestInt()));
    EXPECT_TRUE (near (pixelAt (render (content, 2.0f), onRing, 2.0f), pixelAt (idle, onRing, 2.0f)));
}

TEST_F (MidiLearnTest, AProgramChangeWithTheEditorOpenRecallsLikeThePresetMenu)
{
    ASSERT_NE (processor.loadSoundInEditor, nullptr);
    juce::MidiBuffer midi;
    // This sends a program change on MIDI channel 3 to program 2. serviceMidi then handles it
    // outside the audio block, which is where the editor's loader is called.
    midi.addEvent (juce::MidiMessage::programChange (3, 2), 0);
    processOneBlock (processor, midi);
    processor.serviceMidi();
    EXPECT_EQ (processor.getPresetLibrary().currentName, "Voz espacial");
    const auto& session = processor.getSoundSession();
    EXPECT_EQ (session.name, "Voz espacial");
    EXPECT_EQ (session.subtitle, "PRESET");
    ASSERT_EQ (session.history().size(), 1u); // restarted from the preset, as the menu does
    EXPECT_EQ (session.history()[0].name, "Voz espacial");
    // The stored order parameter must equal the preset's pedal order, encoded the same way.
    EXPECT_EQ (raw (ix::order), (float) kesto::encodeOrder ({ 2, 4, 5, 0, 1, 3 }));

    // A second editor takes the program changes; once it closes, the first takes them back.
    {
        // A newly built content takes over the loader at once, and a tick of the first content
        // does not take it back while the second exists.
        Content second (processor, assets);
        EXPECT_EQ (processor.soundLoaderOwner, &second);
        content.tick (1.0 / 30.0);
        EXPECT_EQ (processor.soundLoaderOwner, &second);
    }
    // Destroying the second content leaves no loader. The first content reclaims it on its next
    // tick.
    EXPECT_EQ (processor.loadSoundInEditor, nullptr);
    content.tick (1.0 / 30.0);
    EXPECT_EQ (processor.soundLoaderOwner, &content);
}

//==============================================================================
TEST_F (MidiLearnTest, PicturesOfTheLearnMenusAndTheWaitingControls)
{
    // Real desktop windows are shown in this test, so X errors are ignored.
    ignoreXErrors();
    // Pedals alternate on and off, and pedal 0's switch is bound, so the pictures show both states
    // and a bound footswitch menu.
    for (int p = 0; p < 6; ++p)
        processor.setParameterValue (kesto::pedalOnParamId (p), p % 2 == 0 ? 1.0f : 0.0f);
    processor.bindMidi (ix::pedalOn (0), 0, 64);
    // The real skin, as a player sees it.
    Content view { processor, kui::Assets::get() };
    Pointer hand { view };
    const auto& skin = view.getAssets();
    view.addToDesktop (0);
    view.setVisible (true);
    // Painted once, the pedals' pictures decode a few per tick: let them catch up.
    render (view, 1.0f);
    ticks (view, 1.0);

    const auto openMenu = [&] (juce::Point<float> at, const char* name)
    {
        hand.press (at, juce::ModifierKeys::rightButtonModifier);
        // The menu is ready once it appears as the desktop's second component. The loop waits up
        // to 200 rounds of 5 ms for it.
        for (int i = 0; i < 200 && juce::Desktop::getInstance().getNumComponents() < 2; ++i)
            pumpMessages (5);
        ASSERT_EQ (juce::Desktop::getInstance().getNumComponents(), 2) << name;
        keep (withWindows (view, 1.0f), name);
        // Each menu is dismissed and messages are pumped, so the next menu again starts from a
        // single desktop component.
        juce::PopupMenu::dismissAllActiveMenus();
        pumpMessages (100);
    };
    const auto brasa = view.board().pose (0);
    openMenu (brasa.knob (skin, 0).c, "midi-menu-knob.png");
    openMenu (brasa.point (skin, brasa.geometry.fsCentre), "midi-menu-footswitch-bound.png");
    openMenu (kui::BandPanel::gainHandle (1, 0.0f), "midi-menu-band.png");

    const bool focusedBefore = view.hasKeyboardFocus (true);
    // The wait is started directly, without a menu. Each new learn replaces the previous one.
    view.midiLearn().learn (ix::knob (0, 0));
    ticks (view, 0.3);
    EXPECT_TRUE (view.hasKeyboardFocus (true)) << "Escape reaches a shown content while a control waits";
    keep (render (view, 1.0f), "midi-waiting-drive.png");
    view.midiLearn().learn (ix::bypass);
    ticks (view, 0.3);
    keep (render (view, 1.0f), "midi-waiting-bypass.png");
    view.midiLearn().learn (ix::bandGain (2));
    ticks (view, 0.3);
    keep (render (view, 1.0f), "midi-waiting-band.png");
    // The tick after cancel lets the content hand keyboard focus back to where it was.
    view.midiLearn().cancel();
    view.tick (1.0 / 30.0);
    EXPECT_EQ (view.hasKeyboardFocus (true), focusedBefore) << "the wait over, the keys go back where they were";
    view.removeFromDesktop();
}
} // namespace
