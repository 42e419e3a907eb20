// A host change gesture kept open across many writes: a drag from press to release, a burst of
// wheel steps, a knob's spin to a recalled value.
#pragma once

#include "editor/ProcessorLink.h"

namespace kui
{

/** Message thread only. Holds at most one parameter (host index) at a time through the link,
    so that hosts' Touch and Latch automation see one gesture for the whole movement, not one per
    step. Closes what it holds when it goes. */
class HeldGesture
{
public:
    /** A burst of wheel steps is one gesture until the wheel has rested this long (seconds). Wheels
        send their steps 10 to 60 ms apart while spun and a hand turning notch by notch about every
        150 ms; 0.3 s keeps either as one gesture, and the host reads its automation again soon after
        the hand lets go. Checked at the editor's tick, so the gesture ends within one tick after. */
    static constexpr double wheelPause = 0.3;

    explicit HeldGesture (ProcessorLink&);
    ~HeldGesture();

    /** Opens the gesture on a parameter (a press), ending one held on another parameter. */
    void begin (int index);
    /** Writes the value inside the gesture, opening it first when it is not open on this parameter.
        A value the parameter already holds (after snapping to its legal values) writes nothing and
        opens nothing: a drag past a range end sends nothing further. */
    void write (int index, float realValue, double now = 0.0);
    void end();
    /** Ends the gesture once nothing has been written for `pause` seconds. */
    void endIfIdle (double now, double pause);

private:
    ProcessorLink& link;
    int held = -1;
    bool edit = false; // the hold counts as an edit (see EditRecorder)
    double lastWrite = 0.0;

    JUCE_DECLARE_NON_COPYABLE (HeldGesture)
};

} // namespace kui
