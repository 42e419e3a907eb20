// What the header and the magic strip do: the preset menu, the save dialogs, BYPASS, the settings menu,
// the sound history and its arrows, the magic roll, and the animated recall of a stored sound.
#pragma once

#include <functional>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/Assets.h"
#include "editor/ProcessorLink.h"
#include "engine/PresetState.h"

namespace kui
{
class Board;
class Header;
class Knobs;
class MagicStrip;

/** Message thread only. Menus and dialogs are asynchronous: each action runs in its completion
    handler, and a handler that arrives after this object is gone does nothing. The presenters
    that show them are replaceable (tests answer them by hand; the defaults use the framework's
    popup menu and alert windows). Times are the content clock in seconds. */
class HeaderActions
{
public:
    struct NameDialog
    {
        juce::String title, message, text, okText, cancelText;
    };

    /** How menus, dialogs, message boxes and the file browser are shown. */
    struct Presenters
    {
        /** A popup placed against a content rectangle; done gets the chosen id (0 when dismissed). */
        std::function<void (const juce::PopupMenu&, juce::Rectangle<float>, std::function<void (int)> done)> menu;
        /** A modal dialog with a text field "name"; done gets the button's result (1 OK, 0 cancel) and the field. */
        std::function<void (const NameDialog&, std::function<void (int result, const juce::String& text)> done)> nameDialog;
        std::function<void (const juce::String& title, const juce::String& message)> messageBox;
        /** Shows a folder in the system's file browser. */
        std::function<void (const juce::File&)> openFolder;
    };

    /** The GPU rendering switch the settings menu shows and flips. Without one the item shows
        off and does nothing. */
    struct GpuSwitch
    {
        std::function<bool()> isOn;            // the stored switch
        std::function<void (bool on)> set;
        std::function<bool()> inUse;           // the window really draws through OpenGL
        std::function<juce::String()> unavailableReason; // empty where OpenGL can draw
    };

    /** The clock is the content's; owner is the component the menus and dialogs belong to;
        onScale and gpu are the owner's, installed by the editor. */
    HeaderActions (ProcessorLink&, const Assets&, Board&, Knobs&, Header&, MagicStrip&, juce::Component& owner,
                   std::function<double()> clock, std::function<void (float)>& onScale, GpuSwitch& gpu);
    ~HeaderActions();

    Presenters presenters;
    /** Makes the new sound of a roll from the live one; by default the magic randomiser. */
    std::function<PresetState (const PresetState&)> generate;

    //==============================================================================
    // Presses, as the pointer routing hands them over.
    void presetSelectorPressed (float x);
    /** The sound box's previous (-1) or next (+1) arrow: a step through the sound history, or
        through the presets while the history holds one sound. */
    void arrowPressed (int delta);
    void saveButtonPressed();
    void bypassPressed();
    void settingsPressed();
    void styleButtonPressed (int i);
    void intensityButtonPressed (int i);
    void randomiseReleased();

    //==============================================================================
    /** After any preset load: the header shows the preset, the history restarts from it, and the
        knobs, switches and pedals stop where they are heading no further. */
    void refreshAfterPresetLoad();
    /** The index-th sound of the preset menu's order, loaded as choosing it there does (a MIDI
        program change); an index outside the list does nothing. */
    void loadSound (int index);
    void stepHistory (int delta);
    /** Moves the whole interface to a stored sound: name at once, pedals sliding to their slots,
        knobs spinning, switches and the order written when their times come, bands and LFOs at once. */
    void recallSnapshot (const PresetState&, double delay);
    /** Writes at once every value a recall still has on its way (the editor is closing). */
    void finishRecall();
    /** The live sound, with the values a recall still has on its way taken as arrived. */
    PresetState liveSound() const;

    static constexpr int saveItem = 5000, openFolderItem = 5001, firstUserItem = 1000;
    static constexpr int openFolderSetting = 2, aboutSetting = 3, gpuSetting = 4, firstScaleItem = 101;

    juce::PopupMenu presetMenu (const juce::Array<juce::File>& files) const;
    void applyPresetMenuResult (int result, const juce::Array<juce::File>& files);
    juce::PopupMenu settingsMenu() const;
    void applySettingsResult (int result);
    static juce::String aboutText();

private:
    void installDefaultPresenters();
    /** A preset load as one undo step: load writes the preset and says whether it did. */
    void loadPreset (const std::function<bool()>& load);
    void openSaveMenuDialog();
    void openSaveDialog (const NameDialog&);
    /** Both save dialogs end here: a blank name saves nothing; a saved preset becomes the sound's
        name with "MI PRESET" under it, the history kept, and the save button confirms. */
    void save (const juce::String& text);
    /** Guards a completion handler: it runs only while this object lives. */
    template <typename Fn>
    auto whileAlive (Fn fn)
    {
        return [weak = std::weak_ptr<bool> (alive), fn = std::move (fn)] (auto&&... args)
        {
            if (weak.lock() != nullptr)
                fn (std::forward<decltype (args)> (args)...);
        };
    }

    ProcessorLink& link;
    const Assets& assets;
    Board& board;
    Knobs& knobs;
    Header& header;
    MagicStrip& magic;
    juce::Component& owner;
    std::function<double()> clock;
    std::function<void (float)>& onScale;
    GpuSwitch& gpu;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);
};

} // namespace kui
