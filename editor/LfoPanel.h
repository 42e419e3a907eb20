// The "MOVIMIENTO · LFO" panel: three LFO rows with live scopes, selectors, depth sliders, and the drag onto a knob.
#pragma once

#include <array>

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/Area.h"
#include "editor/Assets.h"
#include "editor/HeldGesture.h"
#include "editor/ProcessorLink.h"
#include "engine/Parameters.h"

namespace kui
{
class Knobs;

/** Message thread only. LFO n is 0..2 (shown as 1..3). The panel reads the LFO parameters
    and the published LFO outputs and writes the LFO parameters, each write a complete
    gesture except a depth drag, one host gesture from press to release. A drag from a row
    onto a knob makes that LFO move the knob. */
class LfoPanel : public Area
{
public:
    static constexpr int scopeLength = 90;

    /** The rows' menus open through showMenu. */
    LfoPanel (ProcessorLink&, const Assets&, Knobs&, const MenuPresenter& showMenu);

    /** The tick's step: the three current LFO outputs join the scope rings. */
    void recordScope();

    void paint (juce::Graphics&) const;
    /** The cable from the dragged LFO's row to the pointer; drawn last, above everything. */
    void paintCable (juce::Graphics&) const;
    /** Adds what changed since the last call: rows whose settings or hover changed, moving
        scopes, and the cable's old and new places. */
    void collectChanges (juce::RectangleList<float>&);

    //==============================================================================
    /** What a left press at this point does in the panel. */
    enum class PressKind { none, shapeMenu, rateMenu, depth, lfoDrag };
    struct PressTarget
    {
        PressKind kind = PressKind::none;
        int lfo = -1;
    };
    static PressTarget pressTargetAt (juce::Point<float>);
    /** A row's shape or rate selector. */
    struct Selector
    {
        enum class Kind { none, shape, rate };
        Kind kind = Kind::none;
        int lfo = 0;

        bool operator== (const Selector&) const = default;
    };
    static Selector selectorAt (juce::Point<float>);
    /** The row under the point, or -1. */
    static int rowAt (juce::Point<float>);
    static bool isOverGrabArea (juce::Point<float>);
    static juce::Rectangle<float> shapeSelectorBounds (int lfo);
    static juce::Rectangle<float> rateSelectorBounds (int lfo);
    static juce::Rectangle<float> depthSliderBounds (int lfo);

    /** A left press: starts a depth drag (writing the depth at once) or an LFO drag, or, on
        a selector, returns the parameter id whose choice menu should open. */
    juce::String press (juce::Point<float>);
    void drag (juce::Point<float> pointer);
    /** Drops a dragged LFO on the knob under the point, if any. */
    void release (juce::Point<float>);
    /** Ends any press: no depth or LFO drag afterwards. */
    void endPress() override;

    // Pointer input over the rows: a left press opens a selector's menu, sets the depth or
    // starts dragging the LFO; a popup press opens the row's menu.
    bool hitTest (juce::Point<float>) const override;
    juce::MouseCursor::StandardCursorType cursorAt (juce::Point<float>) const override;
    void updateHover (juce::Point<float>) override;
    void clearHover() override { hoveredSelector = {}; }
    bool pressAt (const Pointer&) override;
    void dragTo (const Pointer&) override;
    void releaseAt (const Pointer&) override;
    /** The selector under the pointer's last move. */
    Selector hoveredControl() const noexcept { return hoveredSelector; }

    int lfoDragSource() const noexcept { return dragSource; }
    juce::Point<float> lfoDragPosition() const noexcept { return dragPosition; }
    int depthDragLfo() const noexcept { return depthDrag; }

    /** The choice parameter's own choices, the current one ticked; empty for other parameters. */
    juce::PopupMenu choiceMenu (const juce::String& parameterId) const;
    void applyChoice (const juce::String& parameterId, int result);
    /** The row's right-click menu: "Quitar destino", enabled while the LFO has a target. */
    juce::PopupMenu rowMenu (int lfo) const;
    void applyRowMenuResult (int lfo, int result);

    /** The scope ring of an LFO, oldest first. */
    float scopeSample (int lfo, int age) const;
    /** The knob (0..17) the LFO moves, or -1. */
    int target (int lfo) const;

    static juce::String shapeLabel (int shape);
    static juce::String rateLabel (int rate);
    /** "arrastra a una perilla" without a target, else "→ PEDAL · KNOB". */
    static juce::String targetText (int targetValue);
    static juce::Colour colour (int lfo);

private:
    void paintRow (juce::Graphics&, int lfo) const;
    juce::Rectangle<float> cableBounds() const;

    ProcessorLink& link;
    const Assets& assets;
    Knobs& knobs;
    const MenuPresenter& showMenu;
    Selector hoveredSelector;

    std::array<std::array<float, scopeLength>, kesto::numLfos> scopes {};
    int scopePos = 0;
    // Ticks since the LFO's output last changed; the zeroed rings start steady.
    std::array<int, kesto::numLfos> steadyTicks { scopeLength, scopeLength, scopeLength };

    int dragSource = -1, depthDrag = -1;
    juce::Point<float> dragPosition;
    HeldGesture depthGesture { link };

    /** What decides a row's pixels besides its scope. */
    struct RowLook
    {
        int shape = -1, rate = -1, target = -1, depthPercent = -1;
        float depth = -1.0f;
        bool shapeHovered = false, rateHovered = false;
        bool operator== (const RowLook&) const = default;
    };
    RowLook lookOf (int lfo) const;
    std::array<RowLook, kesto::numLfos> lastLooks {};
    juce::Rectangle<float> lastCable;
};

} // namespace kui
