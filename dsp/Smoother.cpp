// Time constant of ks::Smoother.
#include "dsp/Smoother.h"

#include <cmath>

namespace ks
{
namespace
{
// No time (or a rate that is not a positive number) means the target is reached at once.
float coefficient (double sampleRate, double milliseconds) noexcept
{
    const double samples = sampleRate * milliseconds * 0.001;
    return samples > 0.0 ? static_cast<float> (1.0 - std::exp (-1.0 / samples)) : 1.0f;
}
} // namespace

void Smoother::setTimeConstant (double sampleRate, double milliseconds) noexcept
{
    coeff = coefficient (sampleRate, milliseconds);
}

void Smoother4::setTimeConstant (double sampleRate, double milliseconds) noexcept
{
    coeff = coefficient (sampleRate, milliseconds);
}

void Smoother::recover() noexcept
{
    if (! std::isfinite (target))
        target = 0.0f;
    if (! std::isfinite (current))
        current = target;
}
} // namespace ks
