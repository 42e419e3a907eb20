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

    /** Loudness filters (coefficients only), block length, ring, and history interval. */
    void prepare (double sampleRate) noexcept;

    void pedalSkipped (int pedal) noexcept;
    void pedalProcessed (int pedal, float blockPeak) noexcept;

    /** The final output of a sub-block (at most 64 frames): loudness, history and the
        samples for the monitor FIFO. */
    void pushOutput (const float* left, const float* right, int numSamples) noexcept;

    /** Hands the sub-block's mono samples to the monitor FIFO in one go, dropping what does
        not fit: the same samples a per-sample write would drop, at a fraction of the cost. */
    void flushMonitor() noexcept;

    /** After the block's last sub-block: level holds, then publish them and the loudness. */
    void endBlock (int numSamples, double sampleRate, float inputPeak, float outputPeak) noexcept;
    /** Instead of everything else for a fully bypassed block. */
    void bypassedBlock (float peak) noexcept;

    float currentLoudness() const noexcept { return loudness; }
    int historyIntervalSamples() const noexcept { return historyInterval; }
    int loudnessBlockSamples() const noexcept { return loudnessBlockLength; }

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

    std::array<float, 64> pendingMonitor {};
    int pendingCount = 0;

    float historyPeak = 0.0f;
    int historyCount = 0;
    int historyInterval = 384;
};
