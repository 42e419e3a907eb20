// Four band splitters run side by side: dry L, dry R, wet L, wet R in the lanes of one vector.
#pragma once

#include "dsp/BiquadLanes.h"
#include "engine/BandSplitter.h"

/** The same crossover network as BandSplitter, processing four independent signals at once.
    Each lane gives exactly the samples a BandSplitter would: same coefficients, same order of
    operations. Audio thread only; no allocation. */
class QuadBandSplitter
{
public:
    using Vec = ks::Vec4;

    /** Designs all sections for the rate and clears their state. */
    void prepare (double sampleRate) noexcept;
    /** Clears the state of every lane; coefficients stay. */
    void clear() noexcept;

    /** One sample per lane in, the four bands (each a vector of lanes) out. */
    inline void split (Vec x, Vec* bands) noexcept
    {
        const Vec lo = low (main, x);
        const Vec hi = high (main, x);
        const Vec a = low (lowBranchAp, lo) + high (lowBranchAp, lo);
        bands[0] = low (lowSplit, a);
        bands[1] = high (lowSplit, a);
        const Vec h = low (highBranchAp, hi) + high (highBranchAp, hi);
        bands[2] = low (highSplit, h);
        bands[3] = high (highSplit, h);
    }

private:
    struct Split
    {
        ks::Biquad4 lowA, lowB, highA, highB;
        void set (const LR4Split& design) noexcept;
        void clear() noexcept;
    };

    static inline Vec low (Split& s, Vec x) noexcept { return s.lowB.process (s.lowA.process (x)); }
    static inline Vec high (Split& s, Vec x) noexcept { return s.highB.process (s.highA.process (x)); }

    Split main {}, lowSplit {}, highSplit {}, lowBranchAp {}, highBranchAp {};
};
