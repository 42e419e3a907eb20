// The board: six pedal pictures in their poses over the static background, LEDs, padlocks, the bypass veil,
// and the pedals' own pointer gestures (hover tilt, footswitch, padlock, drag to re-order).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/Area.h"
#include "editor/Assets.h"
#include "editor/PedalPose.h"
#include "editor/ProcessorLink.h"
#include "engine/Parameters.h"

namespace kui
{

/** Message thread only. Owns the pose and animation state of every pedal and the picture
    caches; draws in content units. Pedal index p is the processor's (0 BRASA .. 5 NIEBLA),
    not the chain position; a slot is a chain position. */
class Board : public Area
{
public:
    static constexpr int numPedals = kesto::numPedals;
    static constexpr int numFrames = Assets::numFrames;
    static constexpr int restFrame = 0;
    static constexpr int liftedFrame = 13; // "g22": lifted, untilted

    struct SlideAnimation
    {
        bool active = false;
        float from = 0.0f, to = 0.0f;
        double start = 0.0, duration = 0.9;
    };

    struct PendingSwitch
    {
        double time = -1.0; // clock time; negative: none
        bool value = false;
    };

    /** Everything that moves one pedal. */
    struct PedalState
    {
        float slotPosition = 0.0f;           // where it is shown, in slot units
        float lift = 0.0f;                   // 0 resting .. 1 raised
        float tiltX = 0.0f, tiltY = 0.0f;    // shown tilt, -1..1
        float targetTiltX = 0.0f, targetTiltY = 0.0f;
        float hop = 0.0f;                    // extra lift during a slide
        float ledLevel = 0.0f;               // smoothed LED brightness
        double lastActive = 0.0;             // clock time last lifted, hovered or dragged
        SlideAnimation slide;
        PendingSwitch pendingSwitch;
    };

    /** Draws what lies on a pedal between its picture and its LED (screen, knobs). */
    using OverlayPainter = std::function<void (juce::Graphics&, const PedalPose&)>;

    Board (ProcessorLink&, const Assets&);

    //==============================================================================
    // Values read from the processor.
    kesto::PedalOrder currentOrder() const;
    int slotOf (int pedal) const;
    bool isPedalOn (int pedal) const;
    bool isBypassed() const;
    bool isLocked (int pedal) const;

    //==============================================================================
    const PedalState& pedal (int p) const { return pedals[(size_t) p]; }
    /** For tests that pose a pedal by hand. */
    PedalState& pedal (int p) { return pedals[(size_t) p]; }

    /** Drawn from the composite picture: still, at its slot, with its rest picture decoded. */
    bool isResting (int pedal) const;
    /** The pose as drawn: the blend of the pictures shown, a pose not decoded yet counting as
        "g22". Overlays, hit tests and repaint areas all use it, so they agree with the picture. */
    PedalPose pose (int pedal) const;
    juce::Rectangle<float> frameRectangle (float slotPosition) const;
    juce::Rectangle<float> padlockBounds (int pedal) const;

    int pedalBodyAt (juce::Point<float>) const;  // first pedal whose grown hull box contains the point
    int padlockAt (juce::Point<float>) const;    // highest pedal whose padlock button contains it
    int footswitchAt (juce::Point<float>) const; // first pedal whose footswitch is hit

    int hoveredPedal() const noexcept { return hoveredPedalIndex; }
    int hoveredPadlock() const noexcept { return hoveredPadlockIndex; }
    int pressedFootswitch() const noexcept { return pressedFootswitchIndex; }
    int draggedPedal() const noexcept { return draggedPedalIndex; }

    /** An order written at a clock time by the tick (the sound recall's). */
    void scheduleOrder (const kesto::PedalOrder&, double time);
    const kesto::PedalOrder& pendingOrder() const noexcept { return pendingOrderValue; }
    double pendingOrderTime() const noexcept { return pendingOrderAt; }

    //==============================================================================
    // The sound recall's steps; times are the content clock.
    /** Slides each pedal not at its slot in the order there, one after another from start
        (0.08 s apart, 0.9 s each; a pedal still sliding elsewhere turns towards its new slot),
        and writes the order at start + 0.45 when it differs from the current one. */
    void slideTo (const kesto::PedalOrder&, double start);
    /** Switches pedal p to on[p] at start + 0.45 + 0.11 p where it differs; elsewhere an earlier
        recall's pending change is dropped. */
    void scheduleSwitches (const std::array<bool, numPedals>& on, double start);
    /** Drops every pending switch and order, and stops the slides: the pedals glide to their
        slots in the current order from where they are. */
    void cancelRecall();
    /** Writes at once every switch and the order still on their way. */
    void finishRecall();

    //==============================================================================
    // Drawing, in the paint order of the content.
    /** Refreshes the caches for this pixel scale and draws the composite (background and resting pedals). */
    void paintBase (juce::Graphics&, float pixelScale);
    /** The pedals from lowest to highest, each with its overlays and LED. Call clipped to layout::boardClip. */
    void paintPedals (juce::Graphics&, float pixelScale, const OverlayPainter&);
    void paintBypassOverlay (juce::Graphics&) const;
    void paintPadlocks (juce::Graphics&) const;

    bool hasPainted() const noexcept { return imageScale > 0.0f; }
    const juce::Image& cachedFrame (int pedal, int frame) const { return frameCache[(size_t) pedal][(size_t) frame]; }
    const juce::String& compositeKey() const noexcept { return compositeKeyText; }

    /** Adds the areas whose pixels differ from what the last call saw: moving pedals,
        LEDs, padlocks, the bypass veil. The first call adds every pedal. */
    void collectChanges (juce::RectangleList<float>&);

    //==============================================================================
    // Animation steps of the tick.
    void tick (double dt, double clock);
    void commitPendingOrder (double clock);
    /** A few more pose pictures near where hovered pedals tilt; releases unused ones. */
    void decodeSomeFrames (double clock);

    //==============================================================================
    // Pointer input: padlocks, footswitches and the pedals' bodies, in that order.
    bool hitTest (juce::Point<float>) const override;
    juce::MouseCursor::StandardCursorType cursorAt (juce::Point<float>) const override;
    void updateHover (juce::Point<float>) override;
    void clearHover() override;
    bool pressAt (const Pointer&) override;
    void dragTo (const Pointer&) override;
    void releaseAt (const Pointer&) override;
    void pressPadlock (int pedal);
    void pressFootswitch (int pedal) { pressedFootswitchIndex = pedal; }
    void pressBody (int pedal);
    /** Moves the dragged pedal once the pointer has moved more than 3 units since the press. */
    void dragBody (juce::Point<float> pointer, juce::Point<float> downAt, bool moved);
    /** Toggles the pressed footswitch when released on it; re-orders a dragged pedal. */
    void release (juce::Point<float> pointer, bool moved);
    void endPress() override;

private:
    juce::Image decodeFrame (int pedal, int frame, float pictureScale) const;
    void refreshFrameCache (float pictureScale);
    void refreshComposite (float pixelScale);
    void paintBackground (juce::Graphics&) const;
    void paintPedal (juce::Graphics&, int pedal, float pixelScale, const OverlayPainter&);
    void paintLed (juce::Graphics&, const PedalPose&) const;
    void paintPadlock (juce::Graphics&, int pedal) const;
    void dropDraggedPedal();
    std::array<float, numFrames> shownWeights (int pedal) const;

    /** What decides the pixels of a pedal's picture, its LED and its padlock. */
    struct PedalLook
    {
        bool drawn = false, resting = false, footswitchPressed = false;
        float slot = 0.0f, lift = 0.0f, tiltX = 0.0f, tiltY = 0.0f, hop = 0.0f;
        int pictures = 0;       // changes whenever a picture of the pedal is decoded or released
        float led = 0.0f;       // 0 when the LED is dark
        juce::Point<float> ledAt; // where the LED shines, which a resting pedal may still shift a hair
        bool locked = false, padlockHovered = false;
        juce::Rectangle<float> padlock;

        bool samePicture (const PedalLook&) const;
    };
    PedalLook lookOf (int pedal) const;

    ProcessorLink& link;
    const Assets& assets;

    std::array<PedalState, numPedals> pedals {};
    kesto::PedalOrder pendingOrderValue { 0, 1, 2, 3, 4, 5 };
    double pendingOrderAt = -1.0;

    int hoveredPedalIndex = -1, hoveredPadlockIndex = -1;
    int pressedFootswitchIndex = -1, draggedPedalIndex = -1;
    float dragStartSlot = 0.0f;

    std::array<std::array<juce::Image, numFrames>, numPedals> frameCache;
    float imageScale = -1.0f;
    juce::Image backgroundCache;
    float backgroundScale = -1.0f;
    juce::Image compositeCache;
    juce::String compositeKeyText;

    std::array<int, numPedals> pictureGeneration {};
    std::array<PedalLook, numPedals> lastLooks {};
    bool looksKnown = false, lastBypassed = false;

    const std::atomic<float>* orderValue = nullptr;
    const std::atomic<float>* bypassValue = nullptr;
    std::array<const std::atomic<float>*, numPedals> pedalOnValue {};
};

} // namespace kui
