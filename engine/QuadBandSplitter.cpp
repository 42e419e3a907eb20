// QuadBandSplitter coefficients, copied from a designed plain BandSplitter.
#include "engine/QuadBandSplitter.h"

#include <initializer_list>

void QuadBandSplitter::Split::set (const LR4Split& design) noexcept
{
    lowA.setCoefficients (design.lowA);
    lowB.setCoefficients (design.lowB);
    highA.setCoefficients (design.highA);
    highB.setCoefficients (design.highB);
}

void QuadBandSplitter::Split::clear() noexcept
{
    for (auto* s : { &lowA, &lowB, &highA, &highB })
        s->clear();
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
