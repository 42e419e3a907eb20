// Rendering helpers for the pedal tests: run a pedal over a signal in host-sized blocks.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "pedals/Pedal.h"

namespace pedaltest
{
using Knobs = std::array<float, 3>;

struct Stereo
{
    std::vector<float> left, right;

    explicit Stereo (size_t n = 0) : left (n, 0.0f), right (n, 0.0f) {}
    Stereo (std::vector<float> l, std::vector<float> r) : left (std::move (l)), right (std::move (r)) {}
    size_t size() const { return left.size(); }
};

/** Processes `audio` in place in blocks of at most 64 samples, as the processor does. */
inline void run (ks::Pedal& pedal, Stereo& audio, const Knobs& knobs, double bpm = 100.0, int block = 64)
{
    for (size_t start = 0; start < audio.size(); start += (size_t) block)
    {
        const int n = (int) std::min ((size_t) block, audio.size() - start);
        pedal.process (audio.left.data() + start, audio.right.data() + start, n, knobs.data(), bpm);
    }
}

/** Runs `samples` of silence: lets smoothers and glides settle before a measurement. */
inline void settle (ks::Pedal& pedal, int samples, const Knobs& knobs, double bpm = 100.0)
{
    Stereo silence ((size_t) samples);
    run (pedal, silence, knobs, bpm);
}

/** A copy of `input` on both channels, processed. */
inline Stereo render (ks::Pedal& pedal, const std::vector<float>& input, const Knobs& knobs, double bpm = 100.0)
{
    Stereo audio (input, input);
    run (pedal, audio, knobs, bpm);
    return audio;
}

/** Index of the first sample at or after `from` whose magnitude exceeds `threshold`; -1 if none. */
inline int firstAbove (const std::vector<float>& x, float threshold, int from = 0)
{
    for (size_t i = (size_t) from; i < x.size(); ++i)
        if (std::abs (x[i]) > threshold)
            return (int) i;
    return -1;
}

/** Position of the largest magnitude in x[from, to), refined by a parabola through its neighbours. */
inline double peakPosition (const std::vector<float>& x, int from, int to)
{
    int best = from;
    for (int i = from; i < to; ++i)
        if (std::abs (x[(size_t) i]) > std::abs (x[(size_t) best]))
            best = i;
    if (best <= 0 || best + 1 >= (int) x.size())
        return best;
    const double a = std::abs (x[(size_t) best - 1]), b = std::abs (x[(size_t) best]), c = std::abs (x[(size_t) best + 1]);
    const double denominator = a - 2.0 * b + c;
    return best + (denominator != 0.0 ? 0.5 * (a - c) / denominator : 0.0);
}
} // namespace pedaltest
