// Meter updates: K-weighted loudness ring, level history, holds and the monitor FIFO.
#include "engine/Meters.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "dsp/SampleRate.h"

namespace
{
/** A measurement that overflowed (a sample of 3e38 at +24 dB) is left out: held, it would
    show infinity for the rest of the session. */
float finiteOrZero (float x) noexcept { return std::isfinite (x) ? x : 0.0f; }
} // namespace

void Meters::prepare (double hostRate) noexcept
{
    const double sampleRate = ks::usableSampleRate (hostRate);
    ks::Biquad design;
    design.setHighShelf (sampleRate, 1500.0, 4.0);
    loudnessPreFilter.setCoefficients (design);
    // Q 0.5; the clamp keeps 38 Hz below 0.49 fs even at absurdly low rates.
    design.setHighPass (sampleRate, 38.0, 0.5);
    loudnessHighPass.setCoefficients (design);
    loudnessPreFilter.clear();
    loudnessHighPass.clear();
    loudnessBlockLength = std::max (1, static_cast<int> (sampleRate * 0.1));
    loudnessRing.fill (0.0);
    loudnessIndex = 0;
    loudnessSum = 0.0;
    loudnessCount = 0;
    loudness = -70.0f;
    // Nothing measured before survives a new start.
    inputHold = outputHold = historyPeak = 0.0f;
    historyCount = 0;
    pedalLevels.fill (0.0f);
    published.inputLevel.exchange (0.0f);
    published.outputLevel.exchange (0.0f);
    published.loudness.exchange (loudness);
    historyInterval = std::max (64, static_cast<int> (sampleRate * 4.0 / PublishedValues::historySize));
}

void Meters::pedalSkipped (int pedal) noexcept
{
    auto& level = pedalLevels[(size_t) pedal];
    level *= 0.9f;
    PublishedValues::publish (published.pedalLevel[(size_t) pedal], level);
}

void Meters::pedalProcessed (int pedal, float blockPeak) noexcept
{
    auto& level = pedalLevels[(size_t) pedal];
    level = std::max (level * 0.92f, finiteOrZero (blockPeak));
    PublishedValues::publish (published.pedalLevel[(size_t) pedal], level);
}

void Meters::closeLoudnessBlock() noexcept
{
    loudnessRing[(size_t) loudnessIndex] = loudnessSum / loudnessCount;
    loudnessIndex = (loudnessIndex + 1) % (int) loudnessRing.size();
    loudnessSum = 0.0;
    loudnessCount = 0;
    const double mean = std::accumulate (loudnessRing.begin(), loudnessRing.end(), 0.0) / (double) loudnessRing.size();
    loudness = mean > 1e-10 ? static_cast<float> (10.0 * std::log10 (mean) - 0.691) : -70.0f;
}

void Meters::closeHistorySlot() noexcept
{
    int index = published.historyWriteIndex.load();
    published.history[(size_t) index].exchange (historyPeak);
    published.historyWriteIndex.exchange ((index + 1) % PublishedValues::historySize);
    historyPeak = 0.0f;
    historyCount = 0;
}

void Meters::pushOutput (const float* left, const float* right, int n) noexcept
{
    // Filter state in locals, so that the loop keeps it in registers.
    auto pre = loudnessPreFilter, high = loudnessHighPass;
    std::array<float, maxFrames> mono;
    const int monitored = std::min (n, maxFrames);
    for (int i = 0; i < n; ++i)
    {
        const float l = left[i], r = right[i];
        const ks::Vec4 y = high.process (pre.process (ks::Vec4 { l, r, 0.0f, 0.0f }));
        const float power = y[0] * y[0] + y[1] * y[1];
        if (std::isfinite (power))
            loudnessSum += static_cast<double> (power);
        else
        {
            // An overflow would stay in the filters' state for good: start them again.
            pre.clear();
            high.clear();
        }
        if (++loudnessCount >= loudnessBlockLength)
            closeLoudnessBlock();

        historyPeak = std::max (historyPeak, std::max (std::abs (l), std::abs (r)));
        if (++historyCount >= historyInterval)
            closeHistorySlot();

        if (i < monitored)
            mono[(size_t) i] = l * 0.5f + r * 0.5f; // (l + r) could overflow
    }
    loudnessPreFilter = pre;
    loudnessHighPass = high;

    // The sub-block's mono samples go to the monitor FIFO in one go; what does not fit is
    // dropped (nobody reads fast enough).
    auto& fifo = published.monitorFifo;
    const int count = std::min (monitored, fifo.getFreeSpace());
    if (count <= 0)
        return;
    int start1, size1, start2, size2;
    fifo.prepareToWrite (count, start1, size1, start2, size2);
    std::copy (mono.begin(), mono.begin() + size1, published.monitorBuffer.begin() + start1);
    std::copy (mono.begin() + size1, mono.begin() + size1 + size2, published.monitorBuffer.begin() + start2);
    fifo.finishedWrite (size1 + size2);
}

void Meters::endBlock (int numSamples, double sampleRate, float inputPeak, float outputPeak) noexcept
{
    const auto d = static_cast<float> (std::exp (-3.0 * numSamples / ks::usableSampleRate (sampleRate)));
    inputHold = std::max (inputHold * d, finiteOrZero (inputPeak));
    outputHold = std::max (outputHold * d, finiteOrZero (outputPeak));
    published.inputLevel.exchange (inputHold);
    published.outputLevel.exchange (outputHold);
    published.loudness.exchange (loudness);
}

void Meters::bypassedBlock (float peak) noexcept
{
    const float level = std::max (finiteOrZero (published.inputLevel.load()) * 0.9f, finiteOrZero (peak));
    published.inputLevel.exchange (level);
    published.outputLevel.exchange (level);
}
