// A rational tanh for per-sample waveshaping: within 4e-7 of std::tanh, several times faster.
#pragma once

#include <algorithm>

#include "dsp/Vec4.h"

namespace ks
{
namespace detail
{
constexpr float tanhLimit = 7.90531110763549805f; // where tanh reaches 1 in float

/** Odd 13th-over-6th-order minimax rational fit of tanh on [-tanhLimit, tanhLimit]. */
template <typename T>
inline T tanhRational (T x) noexcept
{
    // Estrin's scheme: short dependency chains, so that consecutive samples overlap.
    const T x2 = x * x, x4 = x2 * x2, x8 = x4 * x4;
    const T p01 = 4.89352455891786e-03f + x2 * 6.37261928875436e-04f;
    const T p23 = 1.48572235717979e-05f + x2 * 5.12229709037114e-08f;
    const T p45 = -8.60467152213735e-11f + x2 * 2.00018790482477e-13f;
    const T p = x * ((p01 + x4 * p23) + x8 * (p45 + x4 * -2.76076847742355e-16f));
    const T q01 = 4.89352518554385e-03f + x2 * 2.26843463243900e-03f;
    const T q23 = 1.18534705686654e-04f + x2 * 1.19825839466702e-06f;
    const T q = q01 + x4 * q23;
    return p / q;
}
} // namespace detail

/** The fit, clamped outside its range. Branch-free, so it vectorises. */
inline float fastTanh (float x) noexcept
{
    return detail::tanhRational (std::clamp (x, -detail::tanhLimit, detail::tanhLimit));
}

/** fastTanh in each lane: the same samples as the scalar form. */
inline Vec4 fastTanh (Vec4 x) noexcept
{
    x = x < -detail::tanhLimit ? splat (-detail::tanhLimit) : x;
    x = detail::tanhLimit < x ? splat (detail::tanhLimit) : x;
    return detail::tanhRational (x);
}
} // namespace ks
