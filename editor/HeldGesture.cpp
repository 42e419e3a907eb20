// A host change gesture kept open across many writes.
#include "editor/HeldGesture.h"

namespace kui
{

// Constructing only binds the link; nothing is held until the first begin or write.
HeldGesture::HeldGesture (ProcessorLink& l) : link (l) {}

HeldGesture::~HeldGesture() { end(); }

void HeldGesture::begin (int index)
{
    // A begin on the parameter already held keeps the open gesture, so a press followed by writes
    // to the same index stays one gesture.
    if (held == index)
        return;
    end();
    edit = link.holdGesture (index);
    held = index;
}

void HeldGesture::write (int index, float realValue, double now)
{
    // This is checked before begin, so an unchanged value neither opens a gesture nor closes one
    // held on another parameter.
    if (link.holdsValue (index, realValue))
        return;
    begin (index);
    link.writeHeld (index, realValue);
    lastWrite = now;
}

void HeldGesture::end()
{
    if (held < 0)
        return;
    link.releaseGesture (held, edit);
    held = -1;
}

void HeldGesture::endIfIdle (double now, double pause)
{
    if (held >= 0 && now - lastWrite >= pause)
        end();
}

} // namespace kui
