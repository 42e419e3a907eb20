// Crossover design for BandSplitter.
#include "engine/BandSplitter.h"

#include "dsp/SampleRate.h"

namespace
{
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
    mainSplit.design (sampleRate, 1200.0);
    lowSplit.design (sampleRate, 120.0);
    highSplit.design (sampleRate, 6000.0);
    lowBranchAp.design (sampleRate, 6000.0);
    highBranchAp.design (sampleRate, 120.0);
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
