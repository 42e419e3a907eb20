// What the content asks of each area of the editor that takes pointer input.
#pragma once

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

namespace kui
{

/** Shows a popup menu at a content point and calls done with the chosen item id
    (0 when dismissed) once the user has chosen. */
using MenuPresenter = std::function<void (const juce::PopupMenu&, juce::Point<float>, std::function<void (int)> done)>;

/** One pointer event as an area sees it, in content units. */
struct Pointer
{
    juce::Point<float> at;
    juce::Point<float> downAt; // where the current press began
    bool moved = false;        // more than 3 units from downAt since the press
    bool popup = false;        // a right click (or its equivalent): asks for a menu
    int clicks = 1;            // 2 on the second press of a double click
    float fine = 1.0f;         // 0.2 while shift is held: drags five times finer

    static Pointer from (const juce::MouseEvent& e, juce::Point<float> downAt, bool moved)
    {
        return { e.position, downAt, moved, e.mods.isPopupMenu(), e.getNumberOfClicks(), e.mods.isShiftDown() ? 0.2f : 1.0f };
    }
};

/** Message thread only. The content offers a press to its areas in order; the first that
    takes it receives the drags and the release of that press. Hover and the wheel reach
    every area, each acting only on what lies under the pointer. A double click is a press
    whose clicks count is 2, delivered on the second press as the window reports it. */
class Area
{
public:
    virtual ~Area() = default;

    /** Whether the point lies on something of this area that a press acts on. */
    virtual bool hitTest (juce::Point<float>) const = 0;
    /** The cursor over that point; NormalCursor where the area has nothing to offer. */
    virtual juce::MouseCursor::StandardCursorType cursorAt (juce::Point<float>) const = 0;

    /** The pointer moved (no button held) to this point, over this area or not. */
    virtual void updateHover (juce::Point<float>) {}
    /** The pointer left the editor. */
    virtual void clearHover() {}

    /** A left press (or a popup press) offered in priority order: true takes it, so the drags
        and the release of this press come here. */
    virtual bool pressAt (const Pointer&) = 0;
    virtual void dragTo (const Pointer&) {}
    virtual void releaseAt (const Pointer&) {}
    /** Forgets any press: called on every area at each new press and after each release. */
    virtual void endPress() {}
    /** A wheel step at the content clock's time `now` (a burst of steps is one host gesture). */
    virtual void wheelAt (juce::Point<float>, float /*deltaY*/, double /*now*/) {}
};

} // namespace kui
