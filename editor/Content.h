// The single component of the editor: paints every pixel and routes every pointer event to its areas.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/Area.h"
#include "editor/Assets.h"
#include "editor/BandPanel.h"
#include "editor/Board.h"
#include "editor/EditorHost.h"
#include "editor/Header.h"
#include "editor/HeaderActions.h"
#include "editor/Knobs.h"
#include "editor/LfoPanel.h"
#include "editor/MagicStrip.h"
#include "editor/MidiLearn.h"
#include "editor/OutputMeter.h"
#include "editor/PedalScreens.h"
#include "editor/ProcessorLink.h"
#include "editor/TempoDisplay.h"
#include "editor/UndoRedo.h"

namespace kui
{

/** Message thread only. Draws in logical content units (layout::contentWidth x contentHeight);
    the editor scales it to the window. Each area of the interface is an object of its own with
    its state and drawing; those that take the pointer answer their own hit tests, hover and
    gestures through the Area interface. This component paints the areas in order, runs their
    animation steps in the tick, offers each press to the areas by priority and sends the drags
    and the release to the area that took it. */
class Content : public juce::Component
{
public:
    Content (EditorHost&, std::shared_ptr<Assets>);
    ~Content() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    /** The editor's keys (KeyCommands); Escape gives up a MIDI learn; every other key goes on
        unconsumed. The content takes the keyboard focus when clicked. */
    bool keyPressed (const juce::KeyPress&) override;

    /** One animation step of dt seconds (at most 0.1), then a repaint of what it changed. */
    void tick (double dt);

    /** The content rectangles the last tick asked to repaint (whole units, grown for anti-aliasing). */
    const juce::RectangleList<int>& lastRepaintArea() const noexcept { return repaintArea; }

    /** Installed by the editor: resize the window to this scale. */
    std::function<void (float)> onScale;
    /** Installed by the editor: the GPU rendering switch of the settings menu. */
    HeaderActions::GpuSwitch gpuSwitch;

    /** Shows a popup menu at a content point and calls done with the chosen item id
        (0 when dismissed) once the user has chosen. Asynchronous by default; replaceable. */
    using MenuPresenter = kui::MenuPresenter;
    MenuPresenter showMenu;

    //==============================================================================
    double clock() const noexcept { return clockSeconds; }
    const Assets& getAssets() const noexcept { return *assets; }

    Board& board() noexcept { return boardArea; }
    const Board& board() const noexcept { return boardArea; }
    Knobs& knobs() noexcept { return knobArea; }
    const Knobs& knobs() const noexcept { return knobArea; }
    const PedalScreens& screens() const noexcept { return screenArea; }
    const LfoPanel& lfoPanel() const noexcept { return lfoArea; }
    const BandPanel& bandPanel() const noexcept { return bandArea; }
    const OutputMeter& outputMeter() const noexcept { return meterArea; }
    Header& header() noexcept { return headerArea; }
    const Header& header() const noexcept { return headerArea; }
    MagicStrip& magic() noexcept { return magicArea; }
    const MagicStrip& magic() const noexcept { return magicArea; }
    HeaderActions& actions() noexcept { return *headerActions; }
    TempoDisplay& tempo() noexcept { return tempoArea; }
    const TempoDisplay& tempo() const noexcept { return tempoArea; }
    MidiLearn& midiLearn() noexcept { return midiArea; }
    const MidiLearn& midiLearn() const noexcept { return midiArea; }

    /** The state of the current press that every area shares. */
    struct Press
    {
        juce::Point<float> downAt;
        bool moved = false; // more than 3 units from downAt since the press
    };
    const Press& press() const noexcept { return pressState; }

    /** The cursor that tells what a press at that point would do. */
    juce::MouseCursor cursorFor (juce::Point<float>) const;

private:
    void showMenuAtPointer (const juce::PopupMenu&, juce::Point<float>, std::function<void (int)>);
    /** Program changes come to this editor's header actions. */
    void installSoundLoader();
    /** The screens' animation step, from what the board, the knobs and the processor show now. */
    void tickScreens (double dt);

    MenuPresenter areaMenu; // the areas' menus: showMenu, each choice one undo step
    std::shared_ptr<Assets> assets;
    EditorHost& host;
    ProcessorLink link;
    double clockSeconds = 0.0;

    Board boardArea;
    Knobs knobArea;
    PedalScreens screenArea; // painted on each pedal by the board, through its pose
    Header headerArea;
    MagicStrip magicArea;
    TempoDisplay tempoArea;
    std::unique_ptr<HeaderActions> headerActions; // made once the content can be its menus' owner
    std::unique_ptr<UndoRedo> edits;

    LfoPanel lfoArea;
    BandPanel bandArea;
    OutputMeter meterArea;
    MidiLearn midiArea; // first to see a press: right clicks on what MIDI can drive
    bool focusedForMidi = false; // the content took the keyboard focus for a MIDI learn's Escape
    Press pressState;
    /** The areas that take the pointer, in the order a press is offered to them. */
    const std::array<Area*, 8> pointerAreas;
    Area* pressOwner = nullptr; // the area that took the current press, until its release
    juce::RectangleList<int> repaintArea;
    std::optional<EditRecorder::Group> pressEdit; // what a press writes, from down to up, is one undo step

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Content)
};

} // namespace kui
