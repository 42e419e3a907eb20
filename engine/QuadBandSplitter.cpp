// QuadBandSplitter coefficients, copied from a designed plain BandSplitter.
#include "engine/QuadBandSplitter.h"

#include <initializer_list>

namespace
{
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

void QuadBandSplitter::Split::set (const LR4Split& design) noexcept
{
    lowA.set (design.lowA);
    lowB.set (design.lowB);
    highA.set (design.highA);
    highB.set (design.highB);
}

void QuadBandSplitter::Split::clear() noexcept
{
    for (auto* s : { &lowA, &lowB, &highA, &highB })
        s->s1 = s->s2 = broadcast (0.0f);
}

void QuadBandSplitter::prepare (double sampleRate) noexcept
{
    // Same coefficients as the plain splitter, so every lane gives its samples exactly.
    BandSplitter design;
    design.prepare (sampleRate);
    main.set (design.mainSplit);
    lowSplit.set (design.lowSplit);
    highSplit.set (design.highSplit);
    lowBranchAp.set (design.lowBranchAp);
    highBranchAp.set (design.highBranchAp);
    clear();
}

void QuadBandSplitter::clear() noexcept
{
    for (auto* split : { &main, &lowSplit, &highSplit, &lowBranchAp, &highBranchAp })
        split->clear();
}
