// Biquad sections side by side, one per lane of a vector: four or eight floats, or two doubles.
#pragma once

#include "dsp/Biquad.h"
#include "dsp/Vec4.h"

namespace ks
{
/** The transposed direct form II of Biquad, in each lane of the vector type V. With float
    lanes a lane gives exactly the samples a Biquad with the same coefficients would; double
    lanes keep the state in double, for a pole so close to z = 1 (a DC blocker) that float
    rounding of the state would be amplified into the output. Plain value; audio-thread safe. */
template <typename V>
struct BiquadLanes
{
    V b0 = V {} + 1, b1 {}, b2 {}, a1 {}, a2 {}, s1 {}, s2 {};

    inline V process (V x) noexcept
    {
        const V y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }

    void clear() noexcept { s1 = s2 = V {}; }

    /** Every lane takes the coefficients of `design`; the state stays. */
    void setCoefficients (const Biquad& design) noexcept
    {
        b0 = V {} + design.b0;
        b1 = V {} + design.b1;
        b2 = V {} + design.b2;
        a1 = V {} + design.a1;
        a2 = V {} + design.a2;
    }
};

using Biquad4 = BiquadLanes<Vec4>;  // four float lanes
using Biquad8 = BiquadLanes<Vec8>;  // eight float lanes
using Biquad2d = BiquadLanes<Vec2d>; // left and right in double
} // namespace ks
