// The knob-change gate shared by pedals that derive coefficients from knobs.
#include "dsp/KnobGate.h"

#include <cmath>

namespace ks
{
bool knobChanged (float knob, float& last) noexcept
{
    if (std::abs (knob - last) > 0.002f)
    {
        last = knob;
        return true;
    }
    return false;
}
} // namespace ks
