// The meters: loudness, history and monitor feed per output frame, and the block-end holds.
#include "BenchSupport.h"
#include "engine/Meters.h"

namespace
{
constexpr int frames = 512;

void meters (benchmark::State& state)
{
    const bool reader = state.range (0) != 0;
    PublishedValues published;
    Meters meters (published);
    meters.prepare (48000.0);
    const auto left = kbench::noise (frames, 0.5f, 1u), right = kbench::noise (frames, 0.5f, 2u);

    kbench::FrameClock clock;
    clock.start();
    for (auto _ : state)
    {
        float peak = 0.0f;
        for (int i = 0; i < frames; i += Meters::maxFrames)
            meters.pushOutput (left.data() + i, right.data() + i, Meters::maxFrames);
        for (float x : left)
            peak = std::max (peak, std::abs (x));
        meters.endBlock (frames, 48000.0, peak, peak);
        if (reader)
        {
            // What the editor does: take everything that is ready (read cost only, no analysis).
            auto& fifo = published.monitorFifo;
            fifo.finishedRead (fifo.getNumReady());
        }
        benchmark::ClobberMemory();
    }
    clock.stop();
    clock.report (state, frames, 48000.0);
    state.SetLabel (reader ? "monitor read" : "monitor full (no reader)");
}
} // namespace

BENCHMARK (meters)->ArgName ("reader")->Arg (0)->Arg (1);
