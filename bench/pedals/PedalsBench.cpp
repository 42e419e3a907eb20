// Each pedal alone, as the processor drives it: 64-sample stereo calls at 48 kHz.
#include <array>
#include <memory>

#include "BenchSupport.h"
#include "engine/Parameters.h"
#include "pedals/PedalFactory.h"

namespace
{
constexpr double rate = 48000.0;
constexpr int subBlock = 64;
constexpr int signalLength = 48000; // one second of noise, cycled

enum class Knobs
{
    defaults, // the parameters' defaults
    heaviest, // the corner that runs the most code (every optional path switched on)
    moving    // knobs swept every call, as an LFO does: coefficient redesigns included
};

/** Knob corners that cost the most: full mix and drive everywhere; POLVO's hiss and
    crackle, REBOTE's longest echo with the most feedback, NIEBLA's largest room. */
std::array<float, 3> heaviestKnobs (int pedal)
{
    switch (pedal)
    {
        case 0: return { 1.0f, 1.0f, 1.0f };
        case 1: return { 1.0f, 1.0f, 1.0f };
        case 2: return { 1.0f, 1.0f, 1.0f };
        case 3: return { 0.0f, 1.0f, 1.0f };
        case 4: return { 1.0f, 1.0f, 1.0f };
        default: return { 1.0f, 1.0f, 1.0f };
    }
}

void pedalAlone (benchmark::State& state)
{
    const int pedalIndex = (int) state.range (0);
    const auto mode = (Knobs) state.range (1);
    auto pedal = ks::createPedal (pedalIndex);
    pedal->prepare (rate, subBlock);

    std::array<float, 3> knobs {};
    for (int k = 0; k < 3; ++k)
        knobs[(size_t) k] = kesto::defaultKnobValues[(size_t) (3 * pedalIndex + k)];
    if (mode == Knobs::heaviest)
        knobs = heaviestKnobs (pedalIndex);

    const auto inputLeft = kbench::noise (signalLength, 0.3f, 1u), inputRight = kbench::noise (signalLength, 0.3f, 2u);
    std::array<float, subBlock> left {}, right {};
    int position = 0, call = 0;

    kbench::FrameClock clock;
    clock.start();
    for (auto _ : state)
    {
        std::copy_n (inputLeft.begin() + position, subBlock, left.begin());
        std::copy_n (inputRight.begin() + position, subBlock, right.begin());
        position = (position + subBlock) % (signalLength - subBlock);
        if (mode == Knobs::moving)
        {
            // A triangle sweep over about a second, past every knob gate's threshold.
            const float t = (float) (++call % 750) / 375.0f;
            const float v = t < 1.0f ? t : 2.0f - t;
            knobs = { v, 1.0f - v, 0.25f + 0.5f * v };
        }
        pedal->process (left.data(), right.data(), subBlock, knobs.data(), 120.0);
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
        benchmark::ClobberMemory();
    }
    clock.stop();
    clock.report (state, subBlock, rate);
    state.SetLabel (juce::String (kesto::pedalNames[(size_t) pedalIndex]).toStdString()
                    + (mode == Knobs::defaults ? " default knobs" : mode == Knobs::heaviest ? " heaviest" : " knobs moving"));
}
} // namespace

BENCHMARK (pedalAlone)
    ->ArgNames ({ "pedal", "knobs" })
    ->ArgsProduct ({ { 0, 1, 2, 3, 4, 5 }, { (int) Knobs::defaults, (int) Knobs::heaviest, (int) Knobs::moving } });
