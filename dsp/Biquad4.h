// Four biquad sections side by side, one per lane of a 4-float vector.
#pragma once

#include "dsp/Biquad.h"
#include "dsp/Vec4.h"

namespace ks
{
/** The transposed direct form II of Biquad, in each lane: a lane gives exactly the samples a
    Biquad with the same coefficients would. Plain value; audio-thread safe. */
struct Biquad4
{
    Vec4 b0 = splat (1.0f), b1 {}, b2 {}, a1 {}, a2 {}, s1 {}, s2 {};

    inline Vec4 process (Vec4 x) noexcept
    {
        const Vec4 y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }

    void clear() noexcept { s1 = s2 = Vec4 {}; }

    /** Every lane takes the coefficients of `design`; the state stays. */
    void setCoefficients (const Biquad& design) noexcept
    {
        b0 = splat (design.b0);
        b1 = splat (design.b1);
        b2 = splat (design.b2);
        a1 = splat (design.a1);
        a2 = splat (design.a2);
    }
};
} // namespace ks
