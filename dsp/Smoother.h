// One-pole parameter smoother stepped once per sample, alone or four in the lanes of a vector.
#pragma once

#include <cmath>

#include "dsp/Vec4.h"

namespace ks
{
/** How close a settling smoother must come before it takes its target: the step that
    remains is below -100 dB of the controlled value's full scale. */
constexpr float settleDistance = 1e-5f;

struct Smoother
{
    float current = 0.0f;
    float target = 0.0f;
    float coeff = 0.001f;

    /** coeff = 1 - exp(-1 / (fs * ms / 1000)), computed in double. */
    void setTimeConstant (double sampleRate, double milliseconds) noexcept;

    inline float next() noexcept
    {
        current = current + (target - current) * coeff;
        return current;
    }

    /** next(), landing exactly on the target once within settleDistance of it, or once float
        rounding stops the approach: a float one-pole stalls short of its target by about
        half an ulp of the target over coeff (3.6e-5 for a 25 ms fade to 1 at 48 kHz, more at
        higher rates), and code that waits for a fade to end needs the target exactly. */
    inline float nextSettling() noexcept
    {
        const float next = current + (target - current) * coeff;
        current = (next == current || std::abs (target - next) <= settleDistance) ? target : next;
        return current;
    }

    bool settled() const noexcept { return current == target; }

    /** After a fault: a value that is not finite would never leave a one-pole, so it is
        replaced (the target by 0, the current value by the target). */
    void recover() noexcept;
};

/** Four smoothers with one time constant, stepped together: each lane gives exactly the values
    of a Smoother with the same target. */
struct Smoother4
{
    Vec4 current {};
    Vec4 target {};
    float coeff = 0.001f;

    void setTimeConstant (double sampleRate, double milliseconds) noexcept;

    inline Vec4 next() noexcept
    {
        current = current + (target - current) * coeff;
        return current;
    }

    /** Smoother::nextSettling in each lane. */
    inline Vec4 nextSettling() noexcept
    {
        const Vec4 next = current + (target - current) * coeff;
        const Int4 land = (next == current) | (magnitude (target - next) <= settleDistance);
        current = land ? target : next;
        return current;
    }

    bool settled() const noexcept
    {
        const Int4 same = current == target;
        return same[0] && same[1] && same[2] && same[3];
    }
};
} // namespace ks
