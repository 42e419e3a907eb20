// The header's actions, the sound history and the recall of a stored sound.
#include "editor/HeaderActions.h"

#include "editor/Board.h"
#include "editor/Header.h"
#include "editor/Knobs.h"
#include "editor/MagicStrip.h"
#include "presets/SoundSession.h"
#include "presets/MagicRandomiser.h"
#include "presets/PresetLibrary.h"

#ifndef JucePlugin_VersionString
 // Used when the build defines no version, so aboutText still compiles.
 #define JucePlugin_VersionString "1.0.0"
#endif

namespace kui
{
namespace ix = kesto::paramIndex;

namespace
{
// Each percentage becomes menu id 100 + percent (60 gives 160, 115 gives 215); applySettingsResult
// subtracts 100 again.
constexpr std::array<int, 6> windowPercentages { 60, 70, 80, 90, 100, 115 };
constexpr juce::uint32 savedShownMilliseconds = 2500; // how long the save button confirms
} // namespace

HeaderActions::HeaderActions (ProcessorLink& l, const Assets& a, Board& b, Knobs& k, Header& h, MagicStrip& m,
                              juce::Component& o, std::function<double()> c, std::function<void (float)>& scale,
                              GpuSwitch& g)
    : link (l), assets (a), board (b), knobs (k), header (h), magic (m), owner (o), clock (std::move (c)), onScale (scale),
      gpu (g)
{
    // Builds each random sound from the sound given and the current UI tree; randomiseReleased
    // calls it with the last history entry.
    generate = [this] (const PresetState& current) { return generateMagicState (current, link.uiTree().snapshot()); };
    installDefaultPresenters();
}

HeaderActions::~HeaderActions() = default;

void HeaderActions::installDefaultPresenters()
{
    // The menu presenter does nothing once the owner component has been deleted.
    juce::Component::SafePointer<juce::Component> component (&owner);

    presenters.menu = [component] (const juce::PopupMenu& menu, juce::Rectangle<float> area, std::function<void (int)> done)
    {
        if (component == nullptr)
            return;
        // The area is in the owner's coordinates; the popup needs it on screen.
        const auto screen = component->localAreaToGlobal (area.getSmallestIntegerContainer());
        // The menu is copied because it arrives as a const reference.
        juce::PopupMenu (menu).showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea (screen), std::move (done));
    };

    presenters.nameDialog = [] (const NameDialog& d, std::function<void (int, const juce::String&)> done)
    {
        // The final true passed to enterModalState makes the window delete itself when dismissed.
        auto* window = new juce::AlertWindow (d.title, d.message, juce::MessageBoxIconType::NoIcon);
        window->addTextEditor ("name", d.text);
        // Result 1 is OK (Return) and 0 is cancel (Escape); openSaveDialog saves only on 1.
        window->addButton (d.okText, 1, juce::KeyPress (juce::KeyPress::returnKey));
        window->addButton (d.cancelText, 0, juce::KeyPress (juce::KeyPress::escapeKey));
        juce::Component::SafePointer<juce::AlertWindow> safe (window);
        // The framework calls this before it deletes the window, so the field can still be read.
        window->enterModalState (true, juce::ModalCallbackFunction::create ([safe, done = std::move (done)] (int result)
        {
            // If the window is already gone the text is empty, which save rejects.
            done (result, safe != nullptr ? safe->getTextEditorContents ("name") : juce::String());
        }), true);
    };

    presenters.messageBox = [] (const juce::String& title, const juce::String& message)
    {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon, title, message, "OK");
    };

    presenters.openFolder = [] (const juce::File& folder)
    {
        // Anything that is not an existing directory is ignored.
        if (folder.isDirectory())
            folder.startAsProcess();
    };
}

//==============================================================================
// The sound box: history arrows, preset arrows and the preset menu.

void HeaderActions::presetSelectorPressed (float x)
{
    // Within the sound box (560..940) only 600..900 opens the menu; x = 580 steps back and x = 920
    // steps forward.
    if (x < 600.0f || x > 900.0f)
    {
        arrowPressed (x < 600.0f ? -1 : 1);
        return;
    }

    // Item numbers of user presets point into the list as it was when the menu opened.
    const auto files = link.presets().userPresetFiles();
    presenters.menu (presetMenu (files), Header::controlBounds (Header::Control::soundBox),
                     whileAlive ([this, files] (int result) { applyPresetMenuResult (result, files); }));
}

void HeaderActions::arrowPressed (int delta)
{
    // With at most one history entry the arrows step through presets, each as one undoable load;
    // otherwise they walk the history.
    if (link.session().size() <= 1)
        loadPreset ([this, delta] { link.presets().stepPreset (delta); return true; });
    else
        stepHistory (delta);
}

juce::PopupMenu HeaderActions::presetMenu (const juce::Array<juce::File>& files) const
{
    auto& presets = link.presets();
    juce::PopupMenu menu;
    menu.addSectionHeader ("FACTORY");
    // Factory items are numbered from 1 in list order, so item 3 loads factory preset 2; user
    // files start at firstUserItem.
    int id = 1;
    for (const auto& preset : presets.getFactoryPresets())
    {
        menu.addItem (id++, preset.name, true, preset.name == presets.currentName);
    }
    if (! files.isEmpty())
    {
        menu.addSectionHeader ("MY PRESETS");
        for (int j = 0; j < files.size(); ++j)
        {
            const auto name = files[j].getFileNameWithoutExtension();
            menu.addItem (firstUserItem + j, name, true, name == presets.currentName);
        }
    }
    menu.addSeparator();
    menu.addItem (saveItem, "Save preset...");
    menu.addItem (openFolderItem, "Open presets folder");
    return menu;
}

void HeaderActions::applyPresetMenuResult (int result, const juce::Array<juce::File>& files)
{
    auto& presets = link.presets();
    // The preset writes the knobs with gestures of its own: knobs still spinning let go of theirs first.
    if (result >= 1 && result < saveItem)
        knobs.endMorphGestures();
    if (result >= 1 && result < firstUserItem)
    {
        // Item numbers past the factory list load nothing.
        if (result - 1 < (int) presets.getFactoryPresets().size())
            loadPreset ([&presets, result] { presets.loadFactoryPreset (result - 1); return true; });
    }
    else if (result >= firstUserItem && result < saveItem)
    {
        // A file that no longer loads changes nothing, the header included.
        const auto index = result - firstUserItem;
        if (index < files.size())
            loadPreset ([&presets, &files, index] { return presets.loadUserPreset (files[index]); });
    }
    else if (result == saveItem)
    {
        openSaveMenuDialog();
    }
    else if (result == openFolderItem)
    {
        presenters.openFolder (presets.presetFolder());
    }
}

void HeaderActions::loadSound (int index)
{
    // As with the menu loads, gestures end before the preset writes the knobs.
    knobs.endMorphGestures();
    loadPreset ([this, index] { return link.presets().loadSound (index); });
}

void HeaderActions::loadPreset (const std::function<bool()>& load)
{
    auto& edits = link.edits();
    // The undo step starts from liveSound, so a load during a recall undoes to where the recall
    // was heading.
    edits.beginSoundStep (liveSound(), link.presets().currentName);
    if (! load())
        return; // a preset that does not load changes nothing
    refreshAfterPresetLoad();
    edits.endSoundStep (link.captureSound(), link.presets().currentName);
}

void HeaderActions::refreshAfterPresetLoad()
{
    link.session().startOnPreset (link.presets().currentName, link.captureSound());
    // Morphs are stopped so they do not keep moving knobs away from the preset's values.
    knobs.stopMorphs();
    // A recall still on its way would otherwise overwrite the preset when its times come.
    board.cancelRecall();
}

//==============================================================================
// Saving.

void HeaderActions::saveButtonPressed()
{
    // The field starts with the session's current name.
    openSaveDialog ({ "Guardar preset", "Nombre para tu preset:", link.session().name, "GUARDAR", "CANCELAR" });
}

void HeaderActions::openSaveMenuDialog()
{
    const auto current = link.presets().currentName;
    // A current name of "Default" is not offered; the field starts with "My preset" instead.
    openSaveDialog ({ "Save preset", "Name for your preset:", current == "Default" ? juce::String ("My preset") : current,
                      "SAVE", "CANCEL" });
}

void HeaderActions::openSaveDialog (const NameDialog& dialog)
{
    presenters.nameDialog (dialog, whileAlive ([this] (int result, const juce::String& text)
    {
        if (result == 1)
            save (text);
    }));
}

void HeaderActions::save (const juce::String& text)
{
    // Blank or all-space names, and saves the library refuses, leave the session and header
    // unchanged.
    const auto name = text.trim();
    if (name.isEmpty())
        return;
    if (! link.presets().savePreset (name))
        return;
    // The library may have cleaned the name to fit a file name: show what was saved.
    auto& session = link.session();
    session.name = link.presets().currentName;
    session.subtitle = "MI PRESET";
    // The confirmation shows for 2.5 seconds from now; the Header notices the change in
    // collectChanges.
    header.showSavedUntil (juce::Time::getMillisecondCounter() + savedShownMilliseconds);
}

//==============================================================================
// BYPASS and the settings menu.

void HeaderActions::bypassPressed()
{
    // Uses the same 0.5 threshold that Header uses to draw BYPASS.
    link.setValue (ix::bypass, link.value (ix::bypass) > 0.5f ? 0.0f : 1.0f);
}

void HeaderActions::settingsPressed()
{
    presenters.menu (settingsMenu(), Header::controlBounds (Header::Control::gear),
                     whileAlive ([this] (int result) { applySettingsResult (result); }));
}

juce::PopupMenu HeaderActions::settingsMenu() const
{
    juce::PopupMenu sizes;
    for (const auto percent : windowPercentages)
        sizes.addItem (100 + percent, juce::String (percent) + " %");

    juce::PopupMenu menu;
    menu.addSubMenu (utf8 ("Tama\xc3\xb1o de la ventana"), sizes);
    menu.addSeparator();
    menu.addItem (openFolderSetting, "Abrir la carpeta de presets");
    // Ticked only while the window really draws through OpenGL; where it cannot, the item
    // says why and offers nothing to switch.
    const auto unavailable = gpu.unavailableReason != nullptr ? gpu.unavailableReason() : juce::String();
    // inUse is preferred; without it isOn stands in, and with neither the item is unticked.
    const bool inUse = gpu.inUse != nullptr ? gpu.inUse() : (gpu.isOn != nullptr && gpu.isOn());
    menu.addItem (gpuSetting,
                  utf8 ("Aceleraci\xc3\xb3n gr\xc3\xa1" "fica (GPU)") + (unavailable.isEmpty() ? "" : utf8 (" \xe2\x80\x94 ") + unavailable),
                  unavailable.isEmpty(), inUse);
    menu.addItem (aboutSetting, "Acerca de KESTO");
    return menu;
}

void HeaderActions::applySettingsResult (int result)
{
    if (result >= firstScaleItem)
    {
        if (onScale)
            onScale ((float) (result - 100) / 100.0f);
    }
    else if (result == openFolderSetting)
    {
        presenters.openFolder (link.presets().presetFolder());
    }
    else if (result == gpuSetting)
    {
        if (gpu.isOn != nullptr && gpu.set != nullptr)
            gpu.set (! gpu.isOn());
    }
    else if (result == aboutSetting)
    {
        presenters.messageBox ("KESTO", aboutText());
    }
}

juce::String HeaderActions::aboutText()
{
    // The product has no web address, so the box ends with its description.
    return "KESTO " + juce::String (JucePlugin_VersionString) + utf8 (" \xc2\xb7 ORVANE") + "\n"
         + utf8 ("Pedalera de 6 pedales con EQ de bandas, LFOs y el rayo m\xc3\xa1gico.");
}

//==============================================================================
// The magic strip.

void HeaderActions::styleButtonPressed (int i) { magic.chooseStyle (i); }
void HeaderActions::intensityButtonPressed (int i) { magic.chooseIntensity (i); }

void HeaderActions::randomiseReleased()
{
    auto& session = link.session();
    // The live sound is stored first, so the new sound is generated from it as the last entry.
    session.keepLive (liveSound());
    const auto fresh = generate (session.history().back());
    session.append (fresh);

    std::array<juce::Rectangle<float>, kesto::numPedals> bounds;
    for (int p = 0; p < kesto::numPedals; ++p)
        bounds[(size_t) p] = pedalBounds (assets, board.pedal (p).slotPosition);
    magic.startLightning (clock(), bounds, fresh.on);
    // The recall starts 0.2 after the lightning, in the same units as clock().
    recallSnapshot (fresh, 0.2);
}

PresetState HeaderActions::liveSound() const
{
    // Mid-recall, the parameters are half-way: what is kept is where they are heading.
    auto s = link.captureSound();
    // Knobs still morphing count at their targets, pending switches at their pending values, and a
    // pending reorder at its new order.
    for (int i = 0; i < Knobs::numKnobs; ++i)
        if (knobs.morph (i).active)
            s.knobs[(size_t) i] = knobs.morph (i).to;
    for (int p = 0; p < Board::numPedals; ++p)
        if (const auto& pending = board.pedal (p).pendingSwitch; pending.time > 0.0)
            s.on[(size_t) p] = pending.value;
    if (board.pendingOrderTime() > 0.0)
        s.order = board.pendingOrder();
    return s;
}

//==============================================================================
// The history and the recall.

void HeaderActions::stepHistory (int delta)
{
    auto& session = link.session();
    // Nothing happens when step returns no position.
    if (const auto position = session.step (delta))
        recallSnapshot (session.history()[(size_t) *position], 0.0);
}

void HeaderActions::recallSnapshot (const PresetState& s, double delay)
{
    // A recall the user asks for is one undo step; the writes of its animation are no edits.
    auto& edits = link.edits();
    edits.beginSoundStep (liveSound(), link.presets().currentName);
    edits.endSoundStep (s, link.presets().currentName);
    // The Replay object lasts to the end of the function, covering every write below.
    const EditRecorder::Replay replay (edits);

    // The board takes an absolute start time, while knobs take the delay and the current time
    // separately.
    const auto start = clock() + delay;
    auto& session = link.session();
    session.name = s.name;
    session.subtitle = s.subtitle;

    board.slideTo (s.order, start);
    knobs.morphTo (s.knobs, delay, clock());
    board.scheduleSwitches (s.on, start);

    // Bands and LFOs are not animated; they take their recalled values at once.
    for (int b = 0; b < kesto::numBands; ++b)
    {
        link.setValue (ix::bandGain (b), s.bandGain[(size_t) b]);
        link.setValue (ix::bandMute (b), s.bandMute[(size_t) b] ? 1.0f : 0.0f);
        link.setValue (ix::bandSolo (b), s.bandSolo[(size_t) b] ? 1.0f : 0.0f);
    }
    for (int n = 0; n < kesto::numLfos; ++n)
    {
        link.setValue (ix::lfoShape (n), (float) s.lfoShape[(size_t) n]);
        link.setValue (ix::lfoRate (n), (float) s.lfoRate[(size_t) n]);
        link.setValue (ix::lfoTarget (n), (float) s.lfoTarget[(size_t) n]);
        link.setValue (ix::lfoDepth (n), s.lfoDepth[(size_t) n]);
    }
}

void HeaderActions::finishRecall()
{
    // Jumping morphs and board to their targets is also kept out of the edit history.
    const EditRecorder::Replay replay (link.edits());
    knobs.finishMorphs();
    board.finishRecall();
}

} // namespace kui
