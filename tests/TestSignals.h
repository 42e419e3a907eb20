// Small signal helpers shared by the DSP tests: generators and measurements.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace testsig
{
inline std::vector<float> sine (double frequency, double sampleRate, int numSamples, float amplitude = 1.0f)
{
    std::vector<float> out ((size_t) numSamples);
    for (int i = 0; i < numSamples; ++i)
        out[(size_t) i] = amplitude * (float) std::sin (2.0 * std::numbers::pi * frequency * i / sampleRate);
    return out;
}

/** Deterministic white noise in [-amplitude, amplitude). */
inline std::vector<float> noise (int numSamples, float amplitude = 1.0f, uint32_t seed = 12345u)
{
    std::vector<float> out ((size_t) numSamples);
    for (auto& v : out)
    {
        // A linear congruential step; unsigned arithmetic wraps it modulo 2^32, and the same seed
        // gives the same noise.
        seed = seed * 1664525u + 1013904223u;
        // The top 24 bits, 0..16777215, divided by 8388608 give 0 up to just under 2, so
        // subtracting 1 gives [-1, 1).
        v = amplitude * ((float) (seed >> 8) / 8388608.0f - 1.0f);
    }
    return out;
}

inline double rms (const float* x, int n)
{
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += (double) x[i] * x[i];
    // An empty or negative range gives 0 instead of dividing by zero.
    return n > 0 ? std::sqrt (sum / n) : 0.0;
}

inline double rms (const std::vector<float>& x, int from = 0)
{
    return rms (x.data() + from, (int) x.size() - from);
}

inline double peak (const std::vector<float>& x, int from = 0)
{
    double p = 0.0;
    for (size_t i = (size_t) from; i < x.size(); ++i)
        p = std::max (p, (double) std::abs (x[i]));
    return p;
}

// The floor keeps silence finite at -600 dB instead of taking the log of zero.
inline double toDb (double gain) { return 20.0 * std::log10 (std::max (gain, 1e-30)); }

/** Amplitude of the component at `frequency` over x[from..], by correlation with sin/cos. */
inline double amplitudeAt (const std::vector<float>& x, double frequency, double sampleRate, int from = 0)
{
    double s = 0.0, c = 0.0;
    const int n = (int) x.size() - from;
    for (int i = 0; i < n; ++i)
    {
        const double w = 2.0 * std::numbers::pi * frequency * i / sampleRate;
        s += x[(size_t) (from + i)] * std::sin (w);
        c += x[(size_t) (from + i)] * std::cos (w);
    }
    // Over whole cycles, a sine of amplitude A sums to about A·n/2, so the factor 2/n returns A.
    return 2.0 * std::sqrt (s * s + c * c) / n;
}

/** Frequency estimate from zero crossings (with sub-sample interpolation) over x[from..]. */
inline double zeroCrossingFrequency (const std::vector<float>& x, double sampleRate, int from = 0)
{
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (size_t i = (size_t) from + 1; i < x.size(); ++i)
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            // The linear crossing point: with x[i-1] = -0.25 and x[i] = 0.75, t = (i-1) + 0.25 = i
            // - 0.75.
            const double t = (double) (i - 1) + x[i - 1] / (double) (x[i - 1] - x[i]);
            if (first < 0.0)
                first = t;
            last = t;
            ++crossings;
        }
    // Between the first and last crossings lie crossings - 1 whole periods, so at least two
    // crossings are needed; otherwise the result is 0.
    return crossings > 1 ? (crossings - 1) * sampleRate / (last - first) : 0.0;
}
} // namespace testsig
