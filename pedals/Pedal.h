// The pedal contract: every effect of the board is a small in-place stereo processor.
#pragma once

#include <algorithm>

#include "dsp/SimdDispatch.h"

namespace ks
{
/** A pedal with three knobs, owned and driven by the processor.
    - prepare(sampleRate, maxBlockSize): the only call that may allocate; sizes buffers,
      computes rate-dependent constants, then calls reset(). The processor always passes 64.
    - reset(): silences all audio history; knob-derived values are kept. Audio thread.
    - process(left, right, n, knobs, bpm): 1..maxBlockSize samples in place on two distinct
      channels; knobs points to the three (modulated) knob values in [0, 1]; bpm is the
      host tempo or 100. No allocation, lock or log. The processor calls on a grid of cells
      of cellSize samples counted from reset(): knobs and tempo change only where a cell
      starts, and a call may stop inside a cell, the next call going on with it. Work a pedal
      does per cell (BRASA's gain ramp) follows its own count of the cell, so the samples are
      the same however the calls are cut.
    - tailSamples(): how long the pedal rings after silence. */
class Pedal
{
public:
    virtual ~Pedal() = default;
    virtual void prepare (double sampleRate, int maxBlockSize) = 0;
    virtual void reset() noexcept = 0;
    virtual void process (float* left, float* right, int numSamples, const float* knobs, double bpm) noexcept = 0;
    virtual int tailSamples() const noexcept = 0;

    double sampleRate = 48000.0;

    /** The processor's control grid, in samples (see process). */
    static constexpr int cellSize = 64;

protected:
    /** Whether the machine runs AVX, asked once here: a pedal with a second build of its loop
        for it runs that one. */
    bool runsAvx = machineRunsAvx();

    /** Pedals work through a call in chunks of at most this many samples, so that per-sample
        control values computed in a first pass fit in fixed arrays on the stack. */
    static constexpr int chunkSize = 64;

    /** For a pedal with a second build of its loop: runs self.render (left, right, n, knobs, bpm)
        built for AVX where the machine runs it, else built for the baseline (the same samples
        either way). The pedal's render must be KS_ALWAYS_INLINE, defined before the call, and
        open to this class. */
    template <typename Derived>
    KS_ALWAYS_INLINE void renderForMachine (Derived& self, float* left, float* right, int n, const float* knobs,
                                            double bpm) noexcept
    {
        if (runsAvx)
            renderWithAvx (self, left, right, n, knobs, bpm);
        else
            self.render (left, right, n, knobs, bpm);
    }

    /** Calls work (left + start, right + start, start, count) for each chunk of a call. */
    template <typename Work>
    KS_ALWAYS_INLINE static void forEachChunk (float* left, float* right, int n, Work&& work) noexcept
    {
        for (int start = 0; start < n; start += chunkSize)
            work (left + start, right + start, start, std::min (chunkSize, n - start));
    }

private:
    template <typename Derived>
    KS_AVX_BUILD static void renderWithAvx (Derived& self, float* left, float* right, int n, const float* knobs,
                                            double bpm) noexcept
    {
        self.render (left, right, n, knobs, bpm);
    }
};
} // namespace ks
