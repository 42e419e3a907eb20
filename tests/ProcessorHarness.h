// Runs signals through a KestoProcessor in host-sized blocks, as a host would.
#pragma once

#include <algorithm>
#include <vector>

#include "engine/KestoProcessor.h"

namespace testsig
{
struct Stereo
{
    std::vector<float> left, right;
};

/** The processor's output for left/right fed in blocks of `block` samples. */
inline Stereo renderThrough (KestoProcessor& proc, const std::vector<float>& left, const std::vector<float>& right,
                             int block = 512)
{
    Stereo out { left, right };
    juce::MidiBuffer midi;
    for (size_t start = 0; start < left.size(); start += (size_t) block)
    {
        const int n = (int) std::min ((size_t) block, left.size() - start);
        float* channels[2] { out.left.data() + start, out.right.data() + start };
        juce::AudioBuffer<float> buffer (channels, 2, n);
        proc.processBlock (buffer, midi);
    }
    return out;
}
} // namespace testsig
