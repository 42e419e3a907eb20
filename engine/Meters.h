// Input/output peak holds, pedal levels, 3-second loudness, level history and monitor feed.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>

#include "dsp/BiquadLanes.h"
#include "engine/PublishedValues.h"

/** Audio thread only: writes the published values; never allocates or blocks. */
class Meters
{
public:
    explicit Meters (PublishedValues& out) : published (out) {}

    /** Loudness filters, block length, ring, and history interval; clears the loudness state. */
    void prepare (double sampleRate) noexcept;

    void pedalSkipped (int pedal) noexcept;
    void pedalProcessed (int pedal, float blockPeak) noexcept;

    /** The final output of a sub-block: loudness, history, and its mono samples (the first
        maxFrames of them) for the monitor FIFO. */
    void pushOutput (const float* left, const float* right, int numSamples) noexcept;
    static constexpr int maxFrames = 64;

    /** After the block's last sub-block: level holds, then publish them and the loudness. */
    void endBlock (int numSamples, double sampleRate, float inputPeak, float outputPeak) noexcept;
    /** Instead of everything else for a fully bypassed block. */
    void bypassedBlock (float peak) noexcept;

private:
    void closeLoudnessBlock() noexcept;
    void closeHistorySlot() noexcept;

    PublishedValues& published;

    float inputHold = 0.0f, outputHold = 0.0f;
    std::array<float, kesto::numPedals> pedalLevels {};

    ks::Biquad4 loudnessPreFilter {}, loudnessHighPass {}; // lanes 0 and 1: left and right
    double loudnessSum = 0.0;
    int loudnessCount = 0;
    int loudnessBlockLength = 4800;
    std::array<double, 30> loudnessRing {};
    int loudnessIndex = 0;
    float loudness = -70.0f;

    float historyPeak = 0.0f;
    int historyCount = 0;
    int historyInterval = 384;
};
