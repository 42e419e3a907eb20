// The band splitters: four plain ones (dry L/R, wet L/R), one alone, and the vectorised form.
#include <array>
#include <vector>

#include "BenchSupport.h"
#include "engine/BandSplitter.h"
#include "engine/StereoBandSplitter.h"

namespace
{
// Frames per iteration. Each frame feeds one sample to every splitter in the benchmark.
constexpr int frames = 512;

void fourBandSplitters (benchmark::State& state)
{
    // The argument is the sample rate. It prepares the splitters and also scales xRT in the
    // report, so 44.1 kHz and 48 kHz results are each measured against their own rate.
    const double rate = (double) state.range (0);
    std::array<BandSplitter, 4> splitters {};
    for (auto& s : splitters)
        s.prepare (rate);
    // Four different seeds give four distinct noise signals, so no two splitters see the same
    // input.
    const auto dryL = kbench::noise (frames, 0.5f, 1u), dryR = kbench::noise (frames, 0.5f, 2u);
    const auto wetL = kbench::noise (frames, 0.5f, 3u), wetR = kbench::noise (frames, 0.5f, 4u);
    // Row s holds the four band outputs that splitter s wrote for the current frame.
    float bands[4][4];
    std::vector<float> out (4 * frames);

    kbench::FrameClock clock;
    clock.start();
    for (auto _ : state)
    {
        for (int i = 0; i < frames; ++i)
        {
            splitters[0].split (dryL[(size_t) i], bands[0]);
            splitters[1].split (dryR[(size_t) i], bands[1]);
            splitters[2].split (wetL[(size_t) i], bands[2]);
            splitters[3].split (wetR[(size_t) i], bands[3]);
            // Every band is used, as the band rule uses them, with no chain from frame to frame.
            for (int s = 0; s < 4; ++s)
                out[(size_t) (4 * i + s)] = (bands[s][0] + bands[s][1]) + (bands[s][2] + bands[s][3]);
        }
        // DoNotOptimize on the buffer pointer and ClobberMemory together make the stores to out
        // observable, so the band sums cannot be dropped.
        benchmark::DoNotOptimize (out.data());
        benchmark::ClobberMemory();
    }
    clock.stop();
    clock.report (state, frames, rate);
}

void oneBandSplitter (benchmark::State& state)
{
    // A single splitter at a fixed 48 kHz: the baseline for one signal's cost, with no rate
    // argument.
    BandSplitter splitter {};
    splitter.prepare (48000.0);
    const auto input = kbench::noise (frames);
    float bands[4];
    std::vector<float> out (frames);

    kbench::FrameClock clock;
    clock.start();
    for (auto _ : state)
    {
        for (int i = 0; i < frames; ++i)
        {
            splitter.split (input[(size_t) i], bands);
            out[(size_t) i] = (bands[0] + bands[1]) + (bands[2] + bands[3]);
        }
        benchmark::DoNotOptimize (out.data());
        benchmark::ClobberMemory();
    }
    clock.stop();
    clock.report (state, frames, 48000.0);
}

/** The same four signals as two stereo splitters (dry and wet), as the processor runs them
    while a pedal plays. */
void stereoBandSplitters (benchmark::State& state)
{
    using Vec = StereoBandSplitter::Vec;
    const double rate = (double) state.range (0);
    StereoBandSplitter dry {}, wet {};
    dry.prepare (rate);
    wet.prepare (rate);
    const auto dryL = kbench::noise (frames, 0.5f, 1u), dryR = kbench::noise (frames, 0.5f, 2u);
    const auto wetL = kbench::noise (frames, 0.5f, 3u), wetR = kbench::noise (frames, 0.5f, 4u);
    std::vector<Vec> out (frames);

    kbench::FrameClock clock;
    clock.start();
    for (auto _ : state)
    {
        for (int i = 0; i < frames; ++i)
        {
            const auto k = (size_t) i;
            Vec dryEven, dryOdd, wetEven, wetOdd;
            // Each stereo sample is repeated across the four lanes as {L, R, L, R}. Each split
            // fills an even and an odd output vector.
            dry.split (Vec { dryL[k], dryR[k], dryL[k], dryR[k] }, dryEven, dryOdd);
            wet.split (Vec { wetL[k], wetR[k], wetL[k], wetR[k] }, wetEven, wetOdd);
            // Adding all four outputs per frame matches the sum of four bands in the plain
            // version, so neither form can skip work the other does.
            out[k] = (dryEven + dryOdd) + (wetEven + wetOdd);
        }
        benchmark::DoNotOptimize (out.data());
        benchmark::ClobberMemory();
    }
    clock.stop();
    clock.report (state, frames, rate);
}
} // namespace

// The plain and vectorised forms run at both rates so they can be compared side by side.
// oneBandSplitter takes no argument.
BENCHMARK (fourBandSplitters)->ArgName ("rate")->Arg (44100)->Arg (48000);
BENCHMARK (oneBandSplitter);
BENCHMARK (stereoBandSplitters)->ArgName ("rate")->Arg (44100)->Arg (48000);
