// Render cost of the pedal screens: one screen by pedal, and the six re-rendered by a tick.
#include <benchmark/benchmark.h>

#include "editor/PedalScreens.h"

namespace
{
void initialiseJuce()
{
    // Kept until exit: the framework must not be shut down from a static destructor.
    [[maybe_unused]] static auto* init = new juce::ScopedJuceInitialiser_GUI();
}

kui::PedalScreens::Inputs playing()
{
    kui::PedalScreens::Inputs in;
    for (auto& p : in.pedals)
    {
        p.ledLevel = 1.0f;
        p.knobs = { 0.6f, 0.5f, 0.4f };
        p.level = 0.5f;
    }
    return in;
}

void BM_PedalScreenPaint (benchmark::State& state)
{
    initialiseJuce();
    const auto assets = kui::Assets::get();
    const auto pedal = (int) state.range (0);
    kui::PedalScreens::ScreenState screen;
    screen.brightness = 1.0f;
    screen.level = 0.5f;
    const kui::PedalScreens screens { *assets };

    for (auto _ : state)
    {
        screen.time += 1.0 / 30.0;
        benchmark::DoNotOptimize (screens.renderScreen (pedal, screen));
    }
}

// Two ticks: one advances the animations only, the other also re-renders all six pictures.
void BM_PedalScreensTwoTicks (benchmark::State& state)
{
    initialiseJuce();
    const auto assets = kui::Assets::get();
    kui::PedalScreens screens { *assets };
    const auto in = playing();

    for (auto _ : state)
    {
        screens.tick (1.0 / 30.0, in);
        screens.tick (1.0 / 30.0, in);
    }
}
} // namespace

// The argument is the pedal index (0 BRASA .. 5 NIEBLA).
BENCHMARK (BM_PedalScreenPaint)->DenseRange (0, 5)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_PedalScreensTwoTicks)->Unit (benchmark::kMicrosecond);
