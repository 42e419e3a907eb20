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

    /** The same network with each pair of sections that take the same input (the two
        all-passes of a branch, the two halves of a final split) as one eight-lane section:
        six sections instead of ten, where the machine has eight-lane vectors. Taken from a
        splitter before a loop and stored back after it; each lane does the same arithmetic,
        so the samples are the same. */
    struct Wide
    {
        ks::Biquad4 mainA, mainB;
        ks::Biquad8 allPassA, allPassB, splitA, splitB; // lanes 0-3 the low, 4-7 the high half

        explicit Wide (const StereoBandSplitter& s) noexcept
            : mainA (s.mainA), mainB (s.mainB), allPassA (join (s.allPassLowA, s.allPassHighA)),
              allPassB (join (s.allPassLowB, s.allPassHighB)), splitA (join (s.splitLowA, s.splitHighA)),
              splitB (join (s.splitLowB, s.splitHighB))
        {
        }

        void storeTo (StereoBandSplitter& s) const noexcept
        {
            s.mainA = mainA;
            s.mainB = mainB;
            unjoin (allPassA, s.allPassLowA, s.allPassHighA);
            unjoin (allPassB, s.allPassLowB, s.allPassHighB);
            unjoin (splitA, s.splitLowA, s.splitHighA);
            unjoin (splitB, s.splitLowB, s.splitHighB);
        }

        /** StereoBandSplitter::split. */
        inline void split (Vec lrlr, Vec& evenBands, Vec& oddBands) noexcept
        {
            const Vec branches = mainB.process (mainA.process (lrlr));
            const ks::Vec8 allPasses = allPassB.process (allPassA.process (ks::twice (branches)));
            const Vec allPassed = ks::lowHalf (allPasses) + ks::highHalf (allPasses);
            const ks::Vec8 bands = splitB.process (splitA.process (ks::twice (allPassed)));
            evenBands = ks::lowHalf (bands);
            oddBands = ks::highHalf (bands);
        }

    private:
        static ks::Biquad8 join (const ks::Biquad4& low, const ks::Biquad4& high) noexcept
        {
            ks::Biquad8 w;
            w.b0 = ks::join (low.b0, high.b0);
            w.b1 = ks::join (low.b1, high.b1);
            w.b2 = ks::join (low.b2, high.b2);
            w.a1 = ks::join (low.a1, high.a1);
            w.a2 = ks::join (low.a2, high.a2);
            w.s1 = ks::join (low.s1, high.s1);
            w.s2 = ks::join (low.s2, high.s2);
            return w;
        }

        static void unjoin (const ks::Biquad8& w, ks::Biquad4& low, ks::Biquad4& high) noexcept
        {
            low.s1 = ks::lowHalf (w.s1);
            low.s2 = ks::lowHalf (w.s2);
            high.s1 = ks::highHalf (w.s1);
            high.s2 = ks::highHalf (w.s2);
        }
    };

private:
    // main: low-pass (lanes 0-1) or high-pass (lanes 2-3) at 1200 Hz; allPass: the branch
    // all-passes (6000 Hz on the low branch, 120 Hz on the high one); split: the final splits
    // (120 Hz on the low branch, 6000 Hz on the high one).
    ks::Biquad4 mainA {}, mainB {}, allPassLowA {}, allPassLowB {}, allPassHighA {}, allPassHighB {};
    ks::Biquad4 splitLowA {}, splitLowB {}, splitHighA {}, splitHighB {};
};
