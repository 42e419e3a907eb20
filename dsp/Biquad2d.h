// Two biquad sections (left and right) whose state runs in double precision.
#pragma once

#include "dsp/Biquad.h"

namespace ks
{
using Vec2d = double __attribute__ ((vector_size (16)));

/** The transposed direct form II of Biquad for two channels at once, computed in double:
    for a pole so close to z = 1 (a DC blocker) that float rounding of the state would be
    amplified into the output. Plain value; audio-thread safe. */
struct Biquad2d
{
    Vec2d b0 { 1.0, 1.0 }, b1 {}, b2 {}, a1 {}, a2 {}, s1 {}, s2 {};

    inline Vec2d process (Vec2d x) noexcept
    {
        const Vec2d y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }

    void clear() noexcept { s1 = s2 = Vec2d {}; }

    /** Both channels take the coefficients of `design`; the state stays. */
    void setCoefficients (const Biquad& design) noexcept
    {
        b0 = Vec2d { design.b0, design.b0 };
        b1 = Vec2d { design.b1, design.b1 };
        b2 = Vec2d { design.b2, design.b2 };
        a1 = Vec2d { design.a1, design.a1 };
        a2 = Vec2d { design.a2, design.a2 };
    }
};
} // namespace ks
