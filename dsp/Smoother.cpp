// Time constant of ks::Smoother.
#include "dsp/Smoother.h"

#include <cmath>

namespace ks
{
void Smoother::setTimeConstant (double sampleRate, double milliseconds) noexcept
{
    coeff = static_cast<float> (1.0 - std::exp (-1.0 / (sampleRate * milliseconds * 0.001)));
}
} // namespace ks
