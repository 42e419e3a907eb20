// Sine of a phase in cycles by range reduction and an odd polynomial: within 2e-7 of sin.
#pragma once

#include <cmath>

#include "dsp/Vec4.h"

namespace ks
{
namespace detail
{
/** Taylor series to x^13 of sin(2π·r) for r in [-1/4, 1/4] (truncation < 1e-9). */
template <typename T>
inline T sinQuarterWave (T r) noexcept
{
    const T x = 6.28318530717958647f * r; // [-π/2, π/2]
    // Estrin's scheme: short dependency chains, so that consecutive samples overlap.
    const T x2 = x * x, x4 = x2 * x2, x8 = x4 * x4;
    const T p01 = -(1.0f / 6.0f) + x2 * (1.0f / 120.0f);
    const T p23 = -(1.0f / 5040.0f) + x2 * (1.0f / 362880.0f);
    const T p45 = -(1.0f / 39916800.0f) + x2 * (1.0f / 6227020800.0f);
    return x + x * x2 * ((p01 + x4 * p23) + x8 * p45);
}

// Adding and taking away 1.5 * 2^23 rounds to the nearest integer (ties to even) without a
// library call. From 2^22 up every float is a multiple of 0.5, whose sine is 0.
constexpr float roundingShift = 12582912.0f;
constexpr float largePhase = 4194304.0f;
} // namespace detail

/** sin(2π·cycles) for any finite argument; the per-sample oscillators use it instead of
    std::sin. */
inline float fastSinCycles (float cycles) noexcept
{
    const float nearest = std::abs (cycles) < detail::largePhase
                              ? (cycles + detail::roundingShift) - detail::roundingShift
                              : cycles;
    float r = cycles - nearest; // [-0.5, 0.5]
    if (r > 0.25f)
        r = 0.5f - r;
    else if (r < -0.25f)
        r = -0.5f - r;
    return detail::sinQuarterWave (r);
}

/** fastSinCycles in each lane: the same samples as the scalar form. */
inline Vec4 fastSinCycles (Vec4 cycles) noexcept
{
    const Vec4 magnitude = (Vec4) ((Int4) cycles & 0x7fffffff);
    const Vec4 nearest = magnitude < detail::largePhase
                             ? (cycles + detail::roundingShift) - detail::roundingShift
                             : cycles;
    Vec4 r = cycles - nearest;
    r = r > 0.25f ? 0.5f - r : (r < -0.25f ? -0.5f - r : r);
    return detail::sinQuarterWave (r);
}
} // namespace ks
