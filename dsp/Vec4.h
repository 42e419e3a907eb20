// Vector types (GCC vector extensions, which clang accepts too) and the lane-wise helpers the DSP
// shares. Lane moves go through the named helpers below, never a compiler builtin directly.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ks
{
using Vec4 = float __attribute__ ((vector_size (16)));
using Int4 = int __attribute__ ((vector_size (16)));
using Vec2d = double __attribute__ ((vector_size (16)));
/** Eight floats: one AVX register, or two SSE ones where the code is built for the baseline.
    Only ever passed between inlined functions, so GCC's note that the calling convention for
    such vectors differs with AVX concerns no call that is made. */
#if defined(__GNUC__) && ! defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif
using Vec8 = float __attribute__ ((vector_size (32)));

inline Vec4 splat (float v) noexcept { return Vec4 { v, v, v, v }; }

/** Four floats from any address (no alignment needed). */
inline Vec4 loadUnaligned (const float* p) noexcept
{
    Vec4 v;
    std::memcpy (&v, p, sizeof v);
    return v;
}

/** Lanes picked by constant index: 0-3 from a, 4-7 from b. __builtin_shufflevector is the form
    GCC (12 and later) and clang both accept. */
template <int i0, int i1, int i2, int i3>
inline Vec4 shuffle (Vec4 a, Vec4 b) noexcept
{
    return __builtin_shufflevector (a, b, i0, i1, i2, i3);
}

/** {a0, b0, a1, b1} */
inline Vec4 interleaveLow (Vec4 a, Vec4 b) noexcept { return shuffle<0, 4, 1, 5> (a, b); }
/** {a2, b2, a3, b3} */
inline Vec4 interleaveHigh (Vec4 a, Vec4 b) noexcept { return shuffle<2, 6, 3, 7> (a, b); }
/** {a0, a1, b0, b1} */
inline Vec4 lowHalves (Vec4 a, Vec4 b) noexcept { return shuffle<0, 1, 4, 5> (a, b); }
/** {a2, a3, b2, b3} */
inline Vec4 highHalves (Vec4 a, Vec4 b) noexcept { return shuffle<2, 3, 6, 7> (a, b); }
/** {low0, low1, high2, high3}: the low half of one vector, the high half of another. */
inline Vec4 joinHalves (Vec4 low, Vec4 high) noexcept { return shuffle<0, 1, 6, 7> (low, high); }
/** {a0, a1, a0, a1} */
inline Vec4 lowHalfTwice (Vec4 a) noexcept { return shuffle<0, 1, 0, 1> (a, a); }
/** {a2, a3, a2, a3} */
inline Vec4 highHalfTwice (Vec4 a) noexcept { return shuffle<2, 3, 2, 3> (a, a); }

/** {a, a}: the same four lanes twice. */
inline Vec8 twice (Vec4 a) noexcept { return __builtin_shufflevector (a, a, 0, 1, 2, 3, 0, 1, 2, 3); }
/** {low, high} */
inline Vec8 join (Vec4 low, Vec4 high) noexcept { return __builtin_shufflevector (low, high, 0, 1, 2, 3, 4, 5, 6, 7); }
/** Lanes 0-3 of an eight-lane vector. */
inline Vec4 lowHalf (Vec8 a) noexcept { return __builtin_shufflevector (a, a, 0, 1, 2, 3); }
/** Lanes 4-7 of an eight-lane vector. */
inline Vec4 highHalf (Vec8 a) noexcept { return __builtin_shufflevector (a, a, 4, 5, 6, 7); }

/** |v| in each lane. */
inline Vec4 magnitude (Vec4 v) noexcept
{
    const Int4 magnitudeBits { 0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff };
    return (Vec4) ((Int4) v & magnitudeBits);
}

/** Each lane truncated towards zero, as a static_cast<int> of it would be. */
inline Int4 truncateToInt (Vec4 v) noexcept { return __builtin_convertvector (v, Int4); }
inline Vec4 toFloat (Int4 v) noexcept { return __builtin_convertvector (v, Vec4); }

/** Rows to columns: afterwards r0 holds lane 0 of each input, r1 lane 1, and so on. */
inline void transpose (Vec4& r0, Vec4& r1, Vec4& r2, Vec4& r3) noexcept
{
    const Vec4 t0 = interleaveLow (r0, r1);
    const Vec4 t1 = interleaveHigh (r0, r1);
    const Vec4 t2 = interleaveLow (r2, r3);
    const Vec4 t3 = interleaveHigh (r2, r3);
    r0 = lowHalves (t0, t2);
    r1 = highHalves (t0, t2);
    r2 = lowHalves (t1, t3);
    r3 = highHalves (t1, t3);
}

/** The four-point cubic (Catmull-Rom) of the delay reads, for one float or in each lane:
    y3 oldest tap .. y0 newest, t the fraction. */
template <typename T>
inline T catmullRom (T y3, T y2, T y1, T y0, T t) noexcept
{
    return ((y0 - 2.5f * y1 + 2.0f * y2 - 0.5f * y3 + (1.5f * (y1 - y2) + 0.5f * (y3 - y0)) * t) * t
            + 0.5f * (y2 - y0)) * t
           + y1;
}

/** Four cubic reads from their taps: row j holds read j's four taps oldest first, as one load
    gives them, and fraction[j] its fraction. */
inline Vec4 interpolateTaps (Vec4 row0, Vec4 row1, Vec4 row2, Vec4 row3, Vec4 fraction) noexcept
{
    transpose (row0, row1, row2, row3); // now one vector per tap, oldest first
    return catmullRom (row0, row1, row2, row3, fraction);
}
} // namespace ks

namespace ks
{
/** The largest magnitude in two channels of n samples, and `start`; four samples a step. */
inline float peakMagnitude (const float* a, const float* b, int n, float start = 0.0f) noexcept
{
    const Int4 magnitudeBits { 0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff };
    Vec4 peak = splat (start);
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        const Vec4 x = (Vec4) ((Int4) loadUnaligned (a + i) & magnitudeBits);
        const Vec4 y = (Vec4) ((Int4) loadUnaligned (b + i) & magnitudeBits);
        peak = peak < x ? x : peak;
        peak = peak < y ? y : peak;
    }
    float result = std::max (std::max (peak[0], peak[1]), std::max (peak[2], peak[3]));
    for (; i < n; ++i)
        result = std::max (result, std::max (std::abs (a[i]), std::abs (b[i])));
    return result;
}
} // namespace ks
