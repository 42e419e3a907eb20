// Knob-change gate: recompute knob-derived coefficients only when the knob really moved.
#pragma once

namespace ks
{
/** True, with `last` set to `knob`, when |knob - last| > 0.002. Pedals start `last`
    outside [0, 1] so their first process() always computes. */
bool knobChanged (float knob, float& last) noexcept;
} // namespace ks
