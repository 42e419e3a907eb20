// Biquad sections in series for a stereo pair, the sections side by side in vector lanes.
#pragma once

#include <cstddef>

#include "dsp/BiquadLanes.h"

namespace ks
{
/** `numSections` biquads in series on a left and right channel, all in the lanes of four-float
    vectors: section j runs in lanes 2j (left) and 2j + 1 (right), counted across the vectors
    (lanes beyond the sections rest at zero). Section j + 1 works one step behind section j, on
    what section j gave the step before, so that one step advances every section: a chunk of n
    samples takes n + numSections - 1 steps of (numSections + 1) / 2 vector sections instead of
    n * numSections half-used ones. Each lane does the arithmetic of Biquad, so the samples
    are those of the sections run one after another. Plain value; audio-thread safe. */
template <int numSections>
struct StaggeredBiquads
{
    static constexpr std::size_t numVectors = (numSections + 1) / 2;

    Biquad4 lanes[numVectors] = {};

    StaggeredBiquads() noexcept
    {
        for (auto& v : lanes)
            v.b0 = Vec4 {}; // a lane no section uses stays at zero
    }

    /** Section j (0 = first in the chain) takes the coefficients of `design`; the state stays. */
    void setSection (int j, const Biquad& design) noexcept
    {
        Biquad4& v = lanes[static_cast<std::size_t> (j / 2)];
        for (int lane = 2 * (j % 2); lane < 2 * (j % 2) + 2; ++lane)
        {
            v.b0[lane] = design.b0;
            v.b1[lane] = design.b1;
            v.b2[lane] = design.b2;
            v.a1[lane] = design.a1;
            v.a2[lane] = design.a2;
        }
    }

    void clear() noexcept
    {
        for (auto& v : lanes)
            v.clear();
    }

    /** Runs n samples given as pairs {left, right} (in[2k], in[2k + 1]) through the chain into
        out in the same layout; out may be in. */
    inline void process (const float* in, float* out, int n) noexcept
    {
        constexpr int lag = numSections - 1;
        Vec4 y[numVectors] {}; // the last step's outputs, one pair per section
        for (int step = 0; step < n + lag; ++step)
        {
            // Section 0 takes the next input pair, section j the pair section j - 1 gave.
            const Vec4 input = step < n ? Vec4 { in[2 * step], in[2 * step + 1] } : Vec4 {};
            Vec4 x[numVectors];
            x[0] = shuffle<4, 5, 0, 1> (y[0], input);
            for (std::size_t v = 1; v < numVectors; ++v)
                x[v] = shuffle<2, 3, 4, 5> (y[v - 1], y[v]);

            if (step >= lag && step < n)
            {
                for (std::size_t v = 0; v < numVectors; ++v)
                    y[v] = lanes[v].process (x[v]);
            }
            else
            {
                // Filling or draining the chain: only the sections with a sample this step move.
                for (std::size_t v = 0; v < numVectors; ++v)
                {
                    const Vec4 s1 = lanes[v].s1, s2 = lanes[v].s2;
                    y[v] = lanes[v].process (x[v]);
                    const Int4 firstSection = Int4 { 0, 0, 1, 1 } + 2 * static_cast<int> (v);
                    const Int4 moving = (step - firstSection >= 0) & (step - firstSection < n);
                    lanes[v].s1 = moving ? lanes[v].s1 : s1;
                    lanes[v].s2 = moving ? lanes[v].s2 : s2;
                }
            }
            if (step >= lag)
            {
                out[2 * (step - lag)] = y[lag / 2][2 * (lag % 2)];
                out[2 * (step - lag) + 1] = y[lag / 2][2 * (lag % 2) + 1];
            }
        }
    }
};
} // namespace ks
