// The LFO step: three LFOs advanced for one 64-sample sub-block, modulating three knobs.
#include "BenchSupport.h"
#include "engine/LfoBank.h"

namespace
{
void lfoStep (benchmark::State& state)
{
    const bool playing = state.range (0) != 0;
    LfoBank bank;
    // Only the first three entries are given; if numLfos were larger, the rest would stay
    // value-initialised.
    std::array<LfoSettings, kesto::numLfos> settings { { { 0, 0, 1, 0.5f }, { 1, 1, 9, 0.7f }, { 3, 2, 18, 1.0f } } };
    std::array<float, kesto::numKnobSlots> base {}, modulated {};
    base.fill (0.5f);
    HostTime host;
    host.bpm = 120.0;
    host.playing = playing;
    int offset = 0;

    kbench::FrameClock clock;
    clock.start();
    for (auto _ : state)
    {
        bank.update (offset, 64, 48000.0, host, settings, base, modulated);
        // The offset moves through a 512-sample host block in 64-sample steps and wraps: 448 + 64
        // = 512, and 512 & 511 = 0. That gives eight sub-blocks per block.
        offset = (offset + 64) & 511;
        // At 120 bpm and 48 kHz a quarter note lasts 24000 samples, so one 64-sample step advances
        // 64/24000 quarters. When free running, the position stays fixed.
        host.positionQuarterNotes += playing ? 64.0 / 24000.0 : 0.0;
        benchmark::DoNotOptimize (modulated.data());
        benchmark::ClobberMemory();
    }
    clock.stop();
    // One sub-block of 64 frames per iteration.
    clock.report (state, 64, 48000.0);
    state.SetLabel (playing ? "host playing" : "free running");
}
} // namespace

BENCHMARK (lfoStep)->ArgName ("playing")->Arg (0)->Arg (1);
