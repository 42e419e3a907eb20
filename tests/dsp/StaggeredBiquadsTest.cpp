// Staggered biquads against the same sections run one after another.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dsp/StaggeredBiquads.h"

namespace
{
std::vector<ks::Biquad> designs (int count)
{
    std::vector<ks::Biquad> sections ((size_t) count);
    sections[0].setLowPass (48000.0, 5000.0, 0.6);
    sections[1].setHighPass (48000.0, 120.0, 0.7);
    if (count > 2)
        sections[2].setPeaking (48000.0, 900.0, 1.2, 4.0);
    return sections;
}

/** The chain over `frames` frames of noise, in calls of the given lengths (cycled), against
    plain Biquads per channel: every sample must be identical. */
template <int numSections>
void expectSameSamples (std::vector<int> callLengths)
{
    const auto sections = designs (numSections);
    ks::StaggeredBiquads<numSections> chain;
    for (int j = 0; j < numSections; ++j)
        chain.setSection (j, sections[(size_t) j]);
    std::vector<ks::Biquad> left = sections, right = sections;

    uint32_t seed = 7;
    const auto noise = [&] { seed = seed * 1664525u + 1013904223u; return (float) (seed >> 8) / 8388608.0f - 1.0f; };
    int call = 0;
    for (int done = 0; done < 2000; ++call)
    {
        const int n = callLengths[(size_t) call % callLengths.size()];
        std::vector<float> pairs (2 * (size_t) n), expected (2 * (size_t) n);
        for (int k = 0; k < n; ++k)
        {
            float l = pairs[2 * (size_t) k] = noise();
            float r = pairs[2 * (size_t) k + 1] = noise();
            for (int j = 0; j < numSections; ++j)
            {
                l = left[(size_t) j].process (l);
                r = right[(size_t) j].process (r);
            }
            expected[2 * (size_t) k] = l;
            expected[2 * (size_t) k + 1] = r;
        }
        chain.process (pairs.data(), pairs.data(), n);
        ASSERT_EQ (pairs, expected) << "call " << call << " of " << n << " frames";
        done += n;
    }
}
} // namespace

TEST (StaggeredBiquads, GiveTheSamplesOfTheSectionsInSeriesForAnyCallLength)
{
    // Calls shorter than the chain (1 frame) and longer ones: the chain fills and drains in each.
    for (const auto& lengths : std::vector<std::vector<int>> { { 64 }, { 1 }, { 2, 1, 3 }, { 5, 64, 1, 17 } })
    {
        SCOPED_TRACE (testing::Message() << "first call length " << lengths[0]);
        expectSameSamples<2> (lengths);
        expectSameSamples<3> (lengths);
    }
}
