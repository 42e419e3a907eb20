// The single component of the editor: paints every pixel and routes every pointer event.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/Assets.h"
#include "engine/Parameters.h"

class KestoProcessor;

namespace kui
{

/** Message thread only. Draws in logical content units (1600 x 1010); the editor scales
    it to the window. Its behaviour is split by area over the Content*.cpp files: the
    frame (construction, paint order, tick order) in Content.cpp, then board, pedal
    screens, knobs, LFO panel, band panel, header actions, header drawing, magic strip
    and pointer routing. State is public so that the areas, the snapshot recall and the
    tests share it; nothing outside the editor writes it. */
class Content : public juce::Component,
                public juce::SettableTooltipClient
{
public:
    static constexpr int numPedals = kesto::numPedals;
    static constexpr int numFrames = Assets::numFrames;
    static constexpr int restFrame = 0;
    static constexpr int liftedFrame = 13; // "g22": lifted, untilted

    Content (KestoProcessor&, std::shared_ptr<Assets>);
    ~Content() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

    /** One animation step of dt seconds (at most 0.1), then a repaint. */
    void tick (double dt);

    /** Installed by the editor: resize the window to this scale. */
    std::function<void (float)> onScale;

    //==============================================================================
    // Values read from the processor.
    kesto::PedalOrder currentOrder() const;
    int slotOf (int pedal) const;
    bool isPedalOn (int pedal) const;
    bool isBypassed() const;
    bool isLocked (int pedal) const;
    float parameterValue (const juce::String& id) const; // real value; 0 when unknown

    //==============================================================================
    // Board (ContentBoard.cpp).
    struct SlideAnimation
    {
        bool active = false;
        float from = 0.0f, to = 0.0f;
        double start = 0.0, duration = 0.9;
    };

    struct PendingSwitch
    {
        double time = -1.0;
        bool value = false;
    };

    bool isResting (int pedal) const;
    std::array<float, numFrames> pedalWeights (int pedal) const;
    FrameGeometry pedalGeometry (int pedal) const; // blended for the shown pose
    juce::Rectangle<float> frameRectangle (float slotPosition) const;
    juce::Rectangle<float> padlockBounds (int pedal) const;
    int pedalBodyAt (juce::Point<float>) const;  // first pedal whose grown hull box contains the point
    int padlockAt (juce::Point<float>) const;    // highest pedal whose padlock button contains it
    int footswitchAt (juce::Point<float>) const; // first pedal whose footswitch is hit

    void updateBoardHover (juce::Point<float>);
    void updatePadlockHover (juce::Point<float>);
    void padlockPressed (int pedal);
    void footswitchPressed (int pedal);
    void pedalBodyPressed (int pedal);
    void pedalDragged (juce::Point<float>);
    void footswitchReleased (juce::Point<float>);
    void pedalReleased();
    /** A bottom-panel frame; draws only while the static background is being painted. */
    void paintPanelFrame (juce::Graphics&, juce::Rectangle<float>);

    void tickBoard (double dt);
    void commitPendingOrder();
    void decodeSomeFrames();

    double clock = 0.0;
    std::array<float, numPedals> slotPosition {};
    std::array<float, numPedals> lift {};
    std::array<float, numPedals> tiltX {}, tiltY {};
    std::array<float, numPedals> targetTiltX {}, targetTiltY {};
    std::array<float, numPedals> hop {};
    std::array<float, numPedals> ledLevel {};
    std::array<double, numPedals> lastActive {};
    std::array<SlideAnimation, numPedals> slides {};
    std::array<PendingSwitch, numPedals> pendingSwitch {};
    kesto::PedalOrder pendingOrder { 0, 1, 2, 3, 4, 5 };
    double pendingOrderTime = -1.0;

    int hoveredPedal = -1, hoveredPadlock = -1;
    int pressedFootswitch = -1, pedalDrag = -1;
    juce::Point<float> mouseDownPosition;
    bool movedSincePress = false;
    float dragStartValue = 0.0f;

    std::array<std::array<juce::Image, numFrames>, numPedals> frameCache;
    float imageScale = -1.0f;
    juce::Image backgroundCache;
    float backgroundScale = -1.0f;
    juce::Image compositeCache;
    juce::String compositeKey;
    std::int64_t paintCount = 0;
    std::array<juce::Image, numPedals> screenImage;
    std::array<bool, numPedals> screenRendered {};

    //==============================================================================
    // Pointer routing (ContentRouting.cpp): hover fields and press fields of the
    // controls outside the board.
    int hoveredKnob = -1;
    bool bypassHovered = false;
    int hoveredRandomiserControl = -1; // 0..3 mode, 10..12 intensity, 20 randomiser
    int hoveredBand = -1;              // 0..3 band column, 100 "Restablecer"
    int hoveredLfoSelector = -1;       // 10 n + 1 shape, 10 n + 2 rate
    int draggedKnob = -1, lfoDropKnob = -1;
    bool mixDragging = false;
    int lfoDragSource = -1, depthDragLfo = -1, gainDragBand = -1;
    juce::Point<float> lfoDragPosition;
    bool randomiserArmed = false;

    juce::MouseCursor cursorFor (juce::Point<float>) const;

    //==============================================================================
    // Pedal screens (ContentScreens.cpp).
    void paintPedalScreen (juce::Graphics&, int pedal, float width, float height, float brightness);

    // Knobs and the MIX control (ContentKnobs.cpp).
    int knobAt (juce::Point<float>) const;
    void paintKnobs (juce::Graphics&, int pedal, const FrameGeometry&, float slotPosition);
    void tickKnobs (int pedal, double dt);
    void knobPressed (int knob, const juce::MouseEvent&);
    void knobDragged (const juce::MouseEvent&, float fine);
    void knobReleased();
    void knobWheel (int knob, const juce::MouseWheelDetails&);
    void knobContextMenu (int knob, const juce::MouseEvent&);
    void mixDragged (const juce::MouseEvent&, float fine);

    // LFO panel and output meter (ContentLfoPanel.cpp).
    static juce::Rectangle<float> lfoRowBounds (int lfo);
    static juce::Rectangle<float> lfoGrabBounds (int lfo);
    int lfoSelectorAt (juce::Point<float>) const;
    void tickLfoHistory();
    void paintLfoPanel (juce::Graphics&);
    void paintOutputMeter (juce::Graphics&);
    void paintLfoCable (juce::Graphics&);
    void lfoRowPressed (int lfo, const juce::MouseEvent&);
    void lfoRowContextMenu (int lfo, const juce::MouseEvent&);
    void depthDragged (const juce::MouseEvent&, float fine);
    void lfoDragged (const juce::MouseEvent&);
    void lfoDropped (const juce::MouseEvent&);

    // Band EQ panel (ContentBandPanel.cpp).
    static juce::Rectangle<float> resetBandsBounds();
    int bandColumnAt (juce::Point<float>) const;
    void updateSpectrum (double dt);
    void updateSampleRate();
    void paintBandPanel (juce::Graphics&);
    void resetBandsPressed();
    void bandMouseDown (const juce::MouseEvent&);
    void bandMouseDrag (const juce::MouseEvent&, float fine);
    void bandMouseWheel (const juce::MouseEvent&, const juce::MouseWheelDetails&);
    double displaySampleRate = 48000.0;

    // Header actions (ContentHeaderActions.cpp).
    void presetSelectorPressed (float x);
    void saveButtonPressed();
    void bypassPressed();
    void settingsPressed();
    void styleButtonPressed (int index);
    void intensityButtonPressed (int index);
    void randomiseReleased();

    // Header drawing (ContentHeaderDrawing.cpp).
    void paintHeader (juce::Graphics&);

    // Magic strip and bolts (ContentMagicStrip.cpp).
    void paintMagicStrip (juce::Graphics&);
    void paintMagicFlash (juce::Graphics&);
    void paintMagicBolts (juce::Graphics&);

    KestoProcessor& processor;
    std::shared_ptr<Assets> assets;

private:
    // Board drawing (ContentBoard.cpp).
    void refreshFrameCache (float pixelScale);
    juce::Image decodeFrame (int pedal, int frame, float pictureScale) const;
    void paintBackground (juce::Graphics&);
    void refreshComposite (float pixelScale);
    void paintPedal (juce::Graphics&, int pedal, float pixelScale);
    void paintPedalScreenImage (juce::Graphics&, int pedal, const FrameGeometry&);
    void paintLed (juce::Graphics&, int pedal, const FrameGeometry&);
    void paintPadlock (juce::Graphics&, int pedal);
    void paintBypassOverlay (juce::Graphics&);

    bool paintingBackground = false;
    std::atomic<float>* orderValue = nullptr;
    std::atomic<float>* bypassValue = nullptr;
    std::array<std::atomic<float>*, numPedals> pedalOnValue {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Content)
};

} // namespace kui
