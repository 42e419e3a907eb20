// StereoBandSplitter coefficients, copied from a designed plain BandSplitter.
#include "engine/StereoBandSplitter.h"

#include <initializer_list>

namespace
{
/** Lanes 0-1 take `low`'s coefficients, lanes 2-3 `high`'s. */
void setBranches (ks::Biquad4& s, const ks::Biquad& low, const ks::Biquad& high) noexcept
{
    // Only the five coefficients are written, never the state, so prepare has to clear afterwards;
    // lanes 0-1 copy `low` and lanes 2-3 copy `high`.
    s.b0 = ks::Vec4 { low.b0, low.b0, high.b0, high.b0 };
    s.b1 = ks::Vec4 { low.b1, low.b1, high.b1, high.b1 };
    s.b2 = ks::Vec4 { low.b2, low.b2, high.b2, high.b2 };
    s.a1 = ks::Vec4 { low.a1, low.a1, high.a1, high.a1 };
    s.a2 = ks::Vec4 { low.a2, low.a2, high.a2, high.a2 };
}
} // namespace

void StereoBandSplitter::prepare (double sampleRate) noexcept
{
    // Same coefficients as the plain splitter, so every lane gives its samples exactly.
    BandSplitter d;
    d.prepare (sampleRate);
    // The main split is applied to {L, R, L, R}, so lanes 0-1 get its low-pass and lanes 2-3 its
    // high-pass.
    setBranches (mainA, d.mainSplit.lowA, d.mainSplit.highA);
    setBranches (mainB, d.mainSplit.lowB, d.mainSplit.highB);
    // Each branch section takes the low-branch design in lanes 0-1 and the high-branch design in
    // lanes 2-3, matching where the main split left each branch.
    setBranches (allPassLowA, d.lowBranchAp.lowA, d.highBranchAp.lowA);
    setBranches (allPassLowB, d.lowBranchAp.lowB, d.highBranchAp.lowB);
    setBranches (allPassHighA, d.lowBranchAp.highA, d.highBranchAp.highA);
    setBranches (allPassHighB, d.lowBranchAp.highB, d.highBranchAp.highB);
    setBranches (splitLowA, d.lowSplit.lowA, d.highSplit.lowA);
    setBranches (splitLowB, d.lowSplit.lowB, d.highSplit.lowB);
    setBranches (splitHighA, d.lowSplit.highA, d.highSplit.highA);
    setBranches (splitHighB, d.lowSplit.highB, d.highSplit.highB);
    clear();
}

void StereoBandSplitter::clear() noexcept
{
    for (auto* s : { &mainA, &mainB, &allPassLowA, &allPassLowB, &allPassHighA, &allPassHighB, &splitLowA,
                     &splitLowB, &splitHighA, &splitHighB })
        s->clear();
}

// The whole object is copied, coefficients included, so this takes over only state when both
// splitters were prepared at the same rate.
void StereoBandSplitter::copyStateFrom (const StereoBandSplitter& other) noexcept
{
    *this = other;
}

void StereoBandSplitter::advance (const float* left, const float* right, int n) noexcept
{
    StereoBandSplitter s = *this; // a local copy: the reads below cannot alias it
    for (int i = 0; i < n; ++i)
    {
        // The bands are thrown away; only the state the sections keep matters here.
        Vec even, odd;
        s.split (Vec { left[i], right[i], left[i], right[i] }, even, odd);
    }
    *this = s;
}
