// Time constant of ks::Smoother.
#include "dsp/Smoother.h"

#include <cmath>

namespace ks
{
void Smoother::setTimeConstant (double sampleRate, double milliseconds) noexcept
{
    // No time (or a rate that is not a positive number) means the target is reached at once.
    const double samples = sampleRate * milliseconds * 0.001;
    coeff = samples > 0.0 ? static_cast<float> (1.0 - std::exp (-1.0 / samples)) : 1.0f;
}
} // namespace ks
