// Four-band Linkwitz-Riley splitter (120 Hz, 1.2 kHz, 6 kHz) whose bands sum to an all-pass.
#pragma once

#include <array>

#include "dsp/Biquad.h"

/** One LR4 crossover: two cascaded low-passes and two cascaded high-passes at one frequency. */
struct LR4Split
{
    ks::Biquad lowA, lowB, highA, highB;

    void design (double sampleRate, double frequency) noexcept;
    void clear() noexcept;

    inline float low (float x) noexcept { return lowB.process (lowA.process (x)); }
    inline float high (float x) noexcept { return highB.process (highA.process (x)); }
    /** low + high: flat magnitude, LR4 phase. */
    inline float allPass (float x) noexcept { return low (x) + high (x); }
};

/** Splits one channel into bands 0..3. Dry and wet use identical splitters so that
    they stay phase-aligned band by band. Audio thread only; no allocation. */
struct BandSplitter
{
    /** The edges between bands 0|1, 1|2 and 2|3, in Hz. */
    static constexpr std::array<double, 3> crossoverHz { 120.0, 1200.0, 6000.0 };

    LR4Split mainSplit;      // 1200 Hz
    LR4Split lowSplit;       // 120 Hz
    LR4Split highSplit;      // 6000 Hz
    LR4Split lowBranchAp;    // 6000 Hz, all-pass on the low branch
    LR4Split highBranchAp;   // 120 Hz, all-pass on the high branch

    /** Designs all 20 sections for the rate and clears their state. */
    void prepare (double sampleRate) noexcept;
    /** Clears the state; coefficients stay. */
    void clear() noexcept;

    inline void split (float x, float* bands) noexcept
    {
        const float lo = mainSplit.low (x);
        const float hi = mainSplit.high (x);
        const float a = lowBranchAp.allPass (lo);
        bands[0] = lowSplit.low (a);
        bands[1] = lowSplit.high (a);
        const float h = highBranchAp.allPass (hi);
        bands[2] = highSplit.low (h);
        bands[3] = highSplit.high (h);
    }
};
