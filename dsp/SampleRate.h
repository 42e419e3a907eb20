// The sample rate every rate-dependent design and buffer size is computed from.
#pragma once

#include <algorithm>
#include <cmath>

namespace ks
{
/** Hosts have been seen to prepare at 0 Hz, 1 Hz or a non-number. Below 1 kHz a 45 ms
    window or a one-sample allpass has no length left, and above 768 kHz the delay lines
    would need gigabytes, so the rate a host reports is held to that range (a non-number
    counts as 48 kHz). Inside the range it is used as it is. */
constexpr double minimumSampleRate = 1000.0;
constexpr double maximumSampleRate = 768000.0;

inline double usableSampleRate (double hostRate) noexcept
{
    if (std::isnan (hostRate))
        return 48000.0;
    return std::clamp (hostRate, minimumSampleRate, maximumSampleRate);
}
} // namespace ks
