// The band splitter for one stereo signal, packed into the lanes of one vector.
#pragma once

#include "dsp/BiquadLanes.h"
#include "engine/BandSplitter.h"

/** The crossover network of BandSplitter for left and right at once. The input is {L, R, L, R};
    the main split leaves the low branch in lanes 0-1 and the high branch in lanes 2-3, and
    from there both branches run through sections of the same shape (an all-pass pair, then a
    split), each lane with its own coefficients. So ten vector sections do the work of forty
    plain ones, and each lane gives exactly the samples a BandSplitter would: same
    coefficients, same order of operations. Audio thread only; no allocation. */
class StereoBandSplitter
{
public:
    using Vec = ks::Vec4;

    /** Designs all sections for the rate and clears their state. */
    void prepare (double sampleRate) noexcept;
    /** Clears the state; coefficients stay. */
    void clear() noexcept;
    /** Takes over another splitter's state (the coefficients are the same). */
    void copyStateFrom (const StereoBandSplitter& other) noexcept;
    /** Runs n stereo samples through, for the state only. */
    void advance (const float* left, const float* right, int n) noexcept;

    /** One stereo sample, as {L, R, L, R}, in; out: bands 0 and 2 as {b0 L, b0 R, b2 L, b2 R}
        and bands 1 and 3 as {b1 L, b1 R, b3 L, b3 R}. */
    inline void split (Vec lrlr, Vec& evenBands, Vec& oddBands) noexcept
    {
        const Vec branches = mainB.process (mainA.process (lrlr)); // low L, low R, high L, high R
        const Vec allPassed = allPassLowB.process (allPassLowA.process (branches))
                              + allPassHighB.process (allPassHighA.process (branches));
        evenBands = splitLowB.process (splitLowA.process (allPassed));
        oddBands = splitHighB.process (splitHighA.process (allPassed));
    }

private:
    // main: low-pass (lanes 0-1) or high-pass (lanes 2-3) at 1200 Hz; allPass: the branch
    // all-passes (6000 Hz on the low branch, 120 Hz on the high one); split: the final splits
    // (120 Hz on the low branch, 6000 Hz on the high one).
    ks::Biquad4 mainA {}, mainB {}, allPassLowA {}, allPassLowB {}, allPassHighA {}, allPassHighB {};
    ks::Biquad4 splitLowA {}, splitLowB {}, splitHighA {}, splitHighB {};
};
