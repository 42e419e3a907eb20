// The dry and wet band splitters of the processor, and when each of them may rest.
#pragma once

#include <vector>

#include "engine/StereoBandSplitter.h"

/** The band stage splits the dry and the wet signal alike, but often one split is not needed:
    - With no pedal running the wet signal is the dry one. Once it has been for forgetSamples
      (the wet splitter's memory of any difference has faded far below float rounding), the dry
      bands serve as the wet ones and the wet splitter rests; it takes the dry splitter's state
      when a pedal runs again.
    - With every band active at unity and MIX settled at 1, the output is the wet bands' sum:
      the dry splitter rests. The last forgetSamples of dry input are kept, and when a band
      control or MIX moves, the dry splitter runs over them from silence, which gives its state
      as if it had never stopped (to far below float rounding).
    Each run of samples starts with beginWetOnly or beginMixed, then the caller splits with
    `dry` and `wet` (the wet one only unless wetIsDry()), then hands the dry input to
    keepDryHistory. Audio thread only; only the constructor and prepare allocate. */
class RestingBandSplitters
{
public:
    RestingBandSplitters();

    /** Designs both splitters for the rate, sizes the kept dry input and clears everything. */
    void prepare (double sampleRate);
    /** Clears both splitters' state and the kept input; both run again. */
    void clear() noexcept;

    /** Before n samples whose output is the wet bands alone: the wet splitter runs (from the dry
        one's state if it rested), the dry one rests. */
    void beginWetOnly (int n, bool pedalsRan) noexcept;
    /** Before n samples that mix dry and wet bands: the dry splitter runs (woken if it rested);
        the wet one rests when no pedal has run for forgetSamples, decided only where a control
        cell starts (cellStart) and kept through the cell. */
    void beginMixed (int n, bool cellStart, bool pedalsRan) noexcept;
    /** In a mixed run: the wet bands are the dry ones, and `wet` is not to be run. */
    bool wetIsDry() const noexcept { return wetResting; }
    bool dryIsResting() const noexcept { return dryResting; }

    /** After each run: its dry input, kept for waking the dry splitter. */
    void keepDryHistory (const float* left, const float* right, int n) noexcept;

    /** Samples of sameness after which a splitter's memory of a difference is gone (50 ms). */
    int forgetLength() const noexcept { return forgetSamples; }

    StereoBandSplitter dry, wet;

private:
    void wakeDry() noexcept;

    int forgetSamples = 2400;
    int wetEqualsDrySamples = 0;
    bool wetResting = false;
    bool dryResting = false;
    std::vector<float> historyLeft, historyRight; // forgetSamples each, a ring
    int historyWrite = 0, historyFilled = 0;
};
