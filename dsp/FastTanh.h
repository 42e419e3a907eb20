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
    const T x2 = x * x;
    T p = x2 * -2.76076847742355e-16f + 2.00018790482477e-13f;
    p = x2 * p + -8.60467152213735e-11f;
    p = x2 * p + 5.12229709037114e-08f;
    p = x2 * p + 1.48572235717979e-05f;
    p = x2 * p + 6.37261928875436e-04f;
    p = x2 * p + 4.89352455891786e-03f;
    p = x * p;
    T q = x2 * 1.19825839466702e-06f + 1.18534705686654e-04f;
    q = x2 * q + 2.26843463243900e-03f;
    q = x2 * q + 4.89352518554385e-03f;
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
