// Crossover design for QuadBandSplitter, from the same recipes as BandSplitter.
#include "engine/QuadBandSplitter.h"

#include <initializer_list>

namespace
{
constexpr double kButterworthQ = 0.7071;

QuadBandSplitter::Vec broadcast (float v) noexcept { return QuadBandSplitter::Vec { v, v, v, v }; }
} // namespace

void QuadBandSplitter::Section::set (const ks::Biquad& d) noexcept
{
    b0 = broadcast (d.b0);
    b1 = broadcast (d.b1);
    b2 = broadcast (d.b2);
    a1 = broadcast (d.a1);
    a2 = broadcast (d.a2);
}

void QuadBandSplitter::Split::design (double sampleRate, double frequency) noexcept
{
    ks::Biquad lp, hp;
    lp.setLowPass (sampleRate, frequency, kButterworthQ);
    hp.setHighPass (sampleRate, frequency, kButterworthQ);
    lowA.set (lp);
    lowB.set (lp);
    highA.set (hp);
    highB.set (hp);
}

void QuadBandSplitter::Split::clear() noexcept
{
    for (auto* s : { &lowA, &lowB, &highA, &highB })
        s->s1 = s->s2 = broadcast (0.0f);
}

void QuadBandSplitter::prepare (double sampleRate) noexcept
{
    main.design (sampleRate, 1200.0);
    lowSplit.design (sampleRate, 120.0);
    highSplit.design (sampleRate, 6000.0);
    lowBranchAp.design (sampleRate, 6000.0);
    highBranchAp.design (sampleRate, 120.0);
    clear();
}

void QuadBandSplitter::clear() noexcept
{
    main.clear();
    lowSplit.clear();
    highSplit.clear();
    lowBranchAp.clear();
    highBranchAp.clear();
}
