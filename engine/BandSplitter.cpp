// Crossover design for BandSplitter.
#include "engine/BandSplitter.h"

#include "dsp/SampleRate.h"

namespace
{
// About 1/sqrt(2), the Butterworth Q; two such sections in cascade make each LR4 half.
constexpr double kButterworthQ = 0.7071;
}

void LR4Split::design (double sampleRate, double frequency) noexcept
{
    lowA.setLowPass (sampleRate, frequency, kButterworthQ);
    lowB.setLowPass (sampleRate, frequency, kButterworthQ);
    highA.setHighPass (sampleRate, frequency, kButterworthQ);
    highB.setHighPass (sampleRate, frequency, kButterworthQ);
}

void LR4Split::clear() noexcept
{
    lowA.clear();
    lowB.clear();
    highA.clear();
    highB.clear();
}

void BandSplitter::prepare (double hostRate) noexcept
{
    const double sampleRate = ks::usableSampleRate (hostRate);
    mainSplit.design (sampleRate, crossoverHz[1]);
    lowSplit.design (sampleRate, crossoverHz[0]);
    highSplit.design (sampleRate, crossoverHz[2]);
    // Each branch gets an all-pass at the other branch's crossover, matching the phase that the
    // other branch's split adds, so the four bands still sum to an all-pass.
    lowBranchAp.design (sampleRate, crossoverHz[2]);
    highBranchAp.design (sampleRate, crossoverHz[0]);
    // Filter state left from the old coefficients is dropped.
    clear();
}

void BandSplitter::clear() noexcept
{
    mainSplit.clear();
    lowSplit.clear();
    highSplit.clear();
    lowBranchAp.clear();
    highBranchAp.clear();
}
