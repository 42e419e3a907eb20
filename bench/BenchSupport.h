// Shared pieces of the benchmarks: test signals and the per-frame counters every report shows.
#pragma once

#include <benchmark/benchmark.h>

#include "TestSignals.h"

#include <cstdint>
#include <ctime>
#include <vector>

namespace kbench
{
/** Deterministic white noise in [-amplitude, amplitude): the tests' generator, quieter by default. */
inline std::vector<float> noise (int numSamples, float amplitude = 0.5f, uint32_t seed = 12345u)
{
    return testsig::noise (numSamples, amplitude, seed);
}

/** This thread's CPU time in nanoseconds. The machines are shared: CPU time leaves out the
    time other programs hold the core, which wall time would count as ours. */
inline double threadCpuNanoseconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec * 1e9 + (double) t.tv_nsec;
}

/** CPU time of the whole timed loop (start before it, stop after it: no clock reads inside,
    which would cost more than a pedal's 64-sample call can bear). */
class FrameClock
{
public:
    void start() { begin = threadCpuNanoseconds(); }
    void stop() { total += threadCpuNanoseconds() - begin; }

    /** "ns/frame": nanoseconds per stereo frame; "xRT": seconds of audio at sampleRate per
        second of processing. Frames are counted over all iterations. */
    void report (benchmark::State& state, double framesPerIteration, double sampleRate) const
    {
        const double frames = framesPerIteration * (double) state.iterations();
        const double ns = total;
        state.counters["ns/frame"] = ns / frames;
        state.counters["xRT"] = (frames / sampleRate) / (ns * 1e-9);
        state.SetItemsProcessed ((int64_t) frames);
    }

private:
    double begin = 0.0, total = 0.0;
};
} // namespace kbench
