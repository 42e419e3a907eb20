// When the processor's band splitters rest, and how the dry one wakes with the state it would have had.
#include "engine/RestingBandSplitters.h"

#include <algorithm>

RestingBandSplitters::RestingBandSplitters()
{
    historyLeft.assign ((size_t) forgetSamples, 0.0f);
    historyRight.assign ((size_t) forgetSamples, 0.0f);
}

void RestingBandSplitters::prepare (double sampleRate)
{
    dry.prepare (sampleRate);
    wet.prepare (sampleRate);
    // 50 ms: about 26 time constants of the slowest crossover poles (120 Hz).
    forgetSamples = std::max (1, (int) (sampleRate * 0.05));
    historyLeft.assign ((size_t) forgetSamples, 0.0f);
    historyRight.assign ((size_t) forgetSamples, 0.0f);
    clear();
}

void RestingBandSplitters::clear() noexcept
{
    dry.clear();
    wet.clear();
    wetResting = false;
    wetEqualsDrySamples = 0;
    dryResting = false;
    historyWrite = historyFilled = 0;
}

void RestingBandSplitters::beginWetOnly (int n, bool pedalsRan) noexcept
{
    // The wet splitter does the work, on the dry signal itself while no pedal runs.
    if (wetResting)
        wet.copyStateFrom (dry);
    wetResting = false;
    wetEqualsDrySamples = pedalsRan ? 0 : std::min (wetEqualsDrySamples + n, forgetSamples);
    dryResting = true;
}

void RestingBandSplitters::beginMixed (int n, bool cellStart, bool pedalsRan) noexcept
{
    if (dryResting)
        wakeDry();

    if (pedalsRan)
    {
        if (wetResting)
            wet.copyStateFrom (dry);
        wetResting = false;
        wetEqualsDrySamples = 0;
    }
    else
    {
        // Whether the wet splitter rests is decided where a control cell starts and kept through
        // it, so that the output does not depend on where the host's blocks end.
        if (cellStart)
            wetResting = wetEqualsDrySamples >= forgetSamples;
        wetEqualsDrySamples = std::min (wetEqualsDrySamples + n, forgetSamples);
    }
}

void RestingBandSplitters::keepDryHistory (const float* left, const float* right, int n) noexcept
{
    const int size = (int) historyLeft.size();
    for (int i = 0; i < n;)
    {
        const int count = std::min (n - i, size - historyWrite);
        std::copy (left + i, left + i + count, historyLeft.data() + historyWrite);
        std::copy (right + i, right + i + count, historyRight.data() + historyWrite);
        historyWrite = (historyWrite + count) % size;
        i += count;
    }
    historyFilled = std::min (historyFilled + n, size);
}

/** The dry splitter from silence over the kept dry input, oldest first. Since the last clear
    the history is whole, and the state is exactly the one it would have had. */
void RestingBandSplitters::wakeDry() noexcept
{
    const int size = (int) historyLeft.size();
    const int start = (historyWrite - historyFilled + size) % size;
    dry.clear();
    const int first = std::min (historyFilled, size - start);
    dry.advance (historyLeft.data() + start, historyRight.data() + start, first);
    dry.advance (historyLeft.data(), historyRight.data(), historyFilled - first);
    dryResting = false;
}
