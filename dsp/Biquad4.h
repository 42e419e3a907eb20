// Four biquad sections side by side, one per lane of a 4-float vector.
#pragma once

#include <cstring>

#include "dsp/Biquad.h"

namespace ks
{
using Vec4 = float __attribute__ ((vector_size (16)));
using Int4 = int __attribute__ ((vector_size (16)));

inline Vec4 splat (float v) noexcept { return Vec4 { v, v, v, v }; }

/** Four floats from any address (no alignment needed). */
inline Vec4 loadUnaligned (const float* p) noexcept
{
    Vec4 v;
    std::memcpy (&v, p, sizeof v);
    return v;
}

/** Rows to columns: afterwards r0 holds lane 0 of each input, r1 lane 1, and so on. */
inline void transpose (Vec4& r0, Vec4& r1, Vec4& r2, Vec4& r3) noexcept
{
    const Vec4 t0 = __builtin_shuffle (r0, r1, Int4 { 0, 4, 1, 5 });
    const Vec4 t1 = __builtin_shuffle (r0, r1, Int4 { 2, 6, 3, 7 });
    const Vec4 t2 = __builtin_shuffle (r2, r3, Int4 { 0, 4, 1, 5 });
    const Vec4 t3 = __builtin_shuffle (r2, r3, Int4 { 2, 6, 3, 7 });
    r0 = __builtin_shuffle (t0, t2, Int4 { 0, 1, 4, 5 });
    r1 = __builtin_shuffle (t0, t2, Int4 { 2, 3, 6, 7 });
    r2 = __builtin_shuffle (t1, t3, Int4 { 0, 1, 4, 5 });
    r3 = __builtin_shuffle (t1, t3, Int4 { 2, 3, 6, 7 });
}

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
