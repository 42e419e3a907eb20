// Cookbook coefficient recipes for ks::Biquad.
#include "dsp/Biquad.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ks
{
namespace
{
struct Trig
{
    double c, s;
};

Trig trigFor (double sampleRate, double frequency) noexcept
{
    // Normalised angular frequency in radians per sample: f 12000 Hz at fs 48000 Hz gives w =
    // pi/2, so c = 0 and s = 1.
    const double w = 2.0 * std::numbers::pi * frequency / sampleRate;
    return { std::cos (w), std::sin (w) };
}
} // namespace

double Biquad::clampFrequency (double sampleRate, double frequency) noexcept
{
    // The upper bound wins when the two cross: fs 48000 gives [10, 23520] Hz, but below fs ≈ 20.4
    // Hz the result is 0.49 fs, even under 10 Hz.
    return std::min (std::max (frequency, 10.0), 0.49 * sampleRate);
}

// The recipes pass the raw cookbook terms here; only the five normalised ratios are kept, so a0
// itself is never stored.
void Biquad::setCoefficients (double nb0, double nb1, double nb2, double a0, double na1, double na2) noexcept
{
    b0 = static_cast<float> (nb0 / a0);
    b1 = static_cast<float> (nb1 / a0);
    b2 = static_cast<float> (nb2 / a0);
    a1 = static_cast<float> (na1 / a0);
    a2 = static_cast<float> (na2 / a0);
}

void Biquad::setLowPassUnclamped (double sampleRate, double frequency, double q) noexcept
{
    const auto [c, s] = trigFor (sampleRate, frequency);
    // With s = 1 and q = 0.7071, alpha ≈ 0.7071.
    const double alpha = s / (2.0 * q);
    // The b terms and the a terms both sum to 2(1 − c), so the gain at DC is exactly 1. At w =
    // pi/2 this stores b ≈ 0.293, 0.586, 0.293, a1 = 0 and a2 ≈ 0.172.
    setCoefficients ((1.0 - c) / 2.0, 1.0 - c, (1.0 - c) / 2.0, 1.0 + alpha, -2.0 * c, 1.0 - alpha);
}

void Biquad::setLowPass (double sampleRate, double frequency, double q) noexcept
{
    // Shares the unclamped body, so the two low-pass paths differ only in the clamp.
    setLowPassUnclamped (sampleRate, clampFrequency (sampleRate, frequency), q);
}

void Biquad::setHighPass (double sampleRate, double frequency, double q) noexcept
{
    const auto [c, s] = trigFor (sampleRate, clampFrequency (sampleRate, frequency));
    const double alpha = s / (2.0 * q);
    // Evaluated at z = −1, both numerator and denominator give 2(1 + c), so the gain at Nyquist is
    // 1.
    setCoefficients ((1.0 + c) / 2.0, -(1.0 + c), (1.0 + c) / 2.0, 1.0 + alpha, -2.0 * c, 1.0 - alpha);
}

void Biquad::setPeaking (double sampleRate, double frequency, double q, double gainDb) noexcept
{
    const auto [c, s] = trigFor (sampleRate, clampFrequency (sampleRate, frequency));
    const double alpha = s / (2.0 * q);
    // A is the square root of the linear peak gain: 6 dB gives A ≈ 1.413, and 0 dB gives A = 1,
    // which makes b equal a so the section passes input unchanged.
    const double A = std::pow (10.0, gainDb / 40.0);
    setCoefficients (1.0 + alpha * A, -2.0 * c, 1.0 - alpha * A, 1.0 + alpha / A, -2.0 * c, 1.0 - alpha / A);
}

void Biquad::setLowShelf (double sampleRate, double frequency, double gainDb) noexcept
{
    // Held below Nyquist, where the recipe stays stable (only at rates below 6.2 kHz does a
    // shelf of this program reach it).
    const auto [c, s] = trigFor (sampleRate, std::min (frequency, 0.49 * sampleRate));
    const double A = std::pow (10.0, gainDb / 40.0);
    // Equals 2·sqrt(A)·alpha with the slope-1 alpha of s/2·sqrt(2).
    const double beta = 2.0 * std::sqrt (A) * (s / 2.0) * std::numbers::sqrt2;
    setCoefficients (A * ((A + 1.0) - (A - 1.0) * c + beta),
                     2.0 * A * ((A - 1.0) - (A + 1.0) * c),
                     A * ((A + 1.0) - (A - 1.0) * c - beta),
                     (A + 1.0) + (A - 1.0) * c + beta,
                     -2.0 * ((A - 1.0) + (A + 1.0) * c),
                     (A + 1.0) + (A - 1.0) * c - beta);
}

void Biquad::setHighShelf (double sampleRate, double frequency, double gainDb) noexcept
{
    // Held below Nyquist, where the recipe stays stable (only at rates below 6.2 kHz does a
    // shelf of this program reach it).
    const auto [c, s] = trigFor (sampleRate, std::min (frequency, 0.49 * sampleRate));
    const double A = std::pow (10.0, gainDb / 40.0);
    const double beta = 2.0 * std::sqrt (A) * (s / 2.0) * std::numbers::sqrt2;
    setCoefficients (A * ((A + 1.0) + (A - 1.0) * c + beta),
                     -2.0 * A * ((A - 1.0) + (A + 1.0) * c),
                     A * ((A + 1.0) + (A - 1.0) * c - beta),
                     (A + 1.0) - (A - 1.0) * c + beta,
                     2.0 * ((A - 1.0) - (A + 1.0) * c),
                     (A + 1.0) - (A - 1.0) * c - beta);
}
} // namespace ks
