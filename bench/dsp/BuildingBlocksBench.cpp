// The DSP building blocks the pedals and the engine are made of: a biquad and a delay read.
#include "BenchSupport.h"
#include "dsp/Biquad.h"
#include "dsp/DelayBuffer.h"

namespace
{
// Each iteration processes 512 mono samples; the report counts each one as a frame, summed over
// all iterations.
constexpr int frames = 512;

void biquad (benchmark::State& state)
{
    ks::Biquad filter;
    // The cutoff is designed for 48 kHz, the same rate the report uses, so xRT reads against 48
    // kHz audio.
    filter.setLowPass (48000.0, 1200.0, 0.7071);
    const auto input = kbench::noise (frames);
    // The sum runs across every iteration and goes through DoNotOptimize, so the filter calls
    // cannot be optimised away.
    float sum = 0.0f;

    kbench::FrameClock clock;
    clock.start();
    for (auto _ : state)
    {
        for (int i = 0; i < frames; ++i)
            sum += filter.process (input[(size_t) i]);
        benchmark::DoNotOptimize (sum);
    }
    clock.stop();
    clock.report (state, frames, 48000.0);
}

void delayCubicRead (benchmark::State& state)
{
    ks::DelayBuffer line;
    line.prepare (4800);
    const auto input = kbench::noise (frames);
    // The delay starts a quarter-sample past a whole sample, so every read falls between two
    // stored samples.
    float sum = 0.0f, delay = 1000.25f;

    kbench::FrameClock clock;
    clock.start();
    for (auto _ : state)
    {
        for (int i = 0; i < frames; ++i)
        {
            line.write (input[(size_t) i]);
            sum += line.read (delay);
            // The delay creeps up 0.01 samples per sample, so its fraction keeps changing. It
            // wraps back at 4000, below the 4800 prepared. From 1000.25 it takes about 300000
            // samples to reach 4000.
            delay = delay < 4000.0f ? delay + 0.01f : 1000.25f;
        }
        benchmark::DoNotOptimize (sum);
    }
    clock.stop();
    clock.report (state, frames, 48000.0);
}
} // namespace

BENCHMARK (biquad);
BENCHMARK (delayCubicRead);
