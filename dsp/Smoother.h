// One-pole parameter smoother stepped once per sample, alone or four in the lanes of a vector.
#pragma once

#include "dsp/Vec4.h"

namespace ks
{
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
};
} // namespace ks
