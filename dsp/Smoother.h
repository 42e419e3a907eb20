// One-pole parameter smoother stepped once per sample.
#pragma once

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
};
} // namespace ks
