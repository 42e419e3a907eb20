// Sine of a phase in cycles by range reduction and an odd polynomial: within 2e-7 of sin.
#pragma once

#include <cmath>

namespace ks
{
/** sin(2π·cycles) for any finite argument; the per-sample oscillators use it instead of
    std::sin. Reduced to a quarter wave, then the Taylor series to x^13 (truncation < 1e-9). */
inline float fastSinCycles (float cycles) noexcept
{
    // Adding and taking away 1.5 * 2^23 rounds to the nearest integer (ties to even) without a
    // library call. From 2^22 up every float is a multiple of 0.5, whose sine is 0.
    const float nearest = std::abs (cycles) < 4194304.0f ? (cycles + 12582912.0f) - 12582912.0f : cycles;
    float r = cycles - nearest; // [-0.5, 0.5]
    if (r > 0.25f)
        r = 0.5f - r;
    else if (r < -0.25f)
        r = -0.5f - r;
    const float x = 6.28318530717958647f * r; // [-π/2, π/2]
    const float x2 = x * x;
    float p = x2 * (1.0f / 6227020800.0f) - (1.0f / 39916800.0f);
    p = x2 * p + (1.0f / 362880.0f);
    p = x2 * p - (1.0f / 5040.0f);
    p = x2 * p + (1.0f / 120.0f);
    p = x2 * p - (1.0f / 6.0f);
    return x + x * x2 * p;
}
} // namespace ks
