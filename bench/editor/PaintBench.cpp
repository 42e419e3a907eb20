// Paint cost of the editor's content per frame: idle board and a lifted, tilted pedal, at window scales 0.8 and 1.5;
// and the idle window's frames as the app has them: a tick, then a paint of only what it asked for.
#include <benchmark/benchmark.h>

#include "EditorBenchSupport.h"
#include "editor/Content.h"
#include "editor/KestoEditor.h"
#include "plugin/KestoPlugin.h"

namespace
{
struct PaintScene
{
    explicit PaintScene (float windowScale)
        : scale (windowScale),
          target (juce::Image::RGB, juce::roundToInt (1600.0f * windowScale), juce::roundToInt (1010.0f * windowScale), false)
    {
        paint(); // builds the background, the composite and the first pictures
    }

    void paint()
    {
        juce::Graphics g (target);
        g.addTransform (juce::AffineTransform::scale (scale));
        content.paintEntireComponent (g, true);
    }

    /** One tick, then a paint of the area it asked for, onto the window's ARGB picture
        cleared there first, as the window's repaint does. */
    void tickAndPaintAsked()
    {
        content.tick (1.0 / 30.0);
        const auto pixels = editorbench::askedPixels (content, scale);
        if (pixels.isEmpty())
            return;
        for (const auto& r : pixels)
            window.clear (r);
        juce::Graphics g (window);
        g.reduceClipRegion (pixels);
        g.addTransform (juce::AffineTransform::scale (scale));
        content.paintEntireComponent (g, true);
    }

    /** The bench script's busy sound: all six pedals on, three LFOs on knobs at depth 0.5. */
    void makeBusy()
    {
        for (int p = 0; p < 6; ++p)
            processor.setParameterValue ("p" + juce::String (p) + "_on", 1.0f);
        const int knobs[] { 1, 7, 16 };
        for (int n = 0; n < 3; ++n)
        {
            processor.setParameterValue ("l" + juce::String (n) + "_target", (float) (knobs[n] + 1));
            processor.setParameterValue ("l" + juce::String (n) + "_depth", 0.5f);
        }
    }

    void hover (int pedal, float tiltX, float tiltY)
    {
        const auto b = kui::pedalBounds (content.getAssets(), (float) pedal);
        const juce::Point<float> at { b.getCentreX() + tiltX * b.getWidth() / 2.0f, b.getCentreY() + tiltY * b.getHeight() / 2.0f };
        const auto now = juce::Time::getCurrentTime();
        content.mouseMove (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, {},
                                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                                             &content, &content, now, at, now, 0, false));
        for (int i = 0; i < 60; ++i) // two seconds: fully lifted, the nearby poses decoded
            content.tick (1.0 / 30.0);
    }

    float scale;
    KestoPlugin processor;
    kui::Content content { processor, kui::Assets::get() };
    juce::Image target;
    juce::Image window { juce::Image::ARGB, target.getWidth(), target.getHeight(), true };
};

void initialiseJuce()
{
    // Kept until exit: the framework must not be shut down from a static destructor.
    [[maybe_unused]] static auto* init = new juce::ScopedJuceInitialiser_GUI();
}

void runFrames (benchmark::State& state, PaintScene& scene)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        scene.content.tick (1.0 / 30.0);
        state.ResumeTiming();
        scene.paint();
    }
}

void BM_PaintIdleBoard (benchmark::State& state)
{
    initialiseJuce();
    PaintScene scene ((float) state.range (0) / 100.0f);
    runFrames (state, scene);
}

void BM_PaintLiftedPedal (benchmark::State& state)
{
    initialiseJuce();
    PaintScene scene ((float) state.range (0) / 100.0f);
    scene.hover (2, 0.3f, -0.2f); // between grid poses: four pictures blend
    runFrames (state, scene);
}
/** Idle frames: the argument's sound settles for two seconds, then each iteration is one tick
    (33 ms of the app's timer) and its paint; the time per tick times 30 is the share of a core. */
void BM_IdleTicks (benchmark::State& state, bool busy)
{
    initialiseJuce();
    PaintScene scene ((float) state.range (0) / 100.0f);
    if (busy)
        scene.makeBusy();
    for (int i = 0; i < 60; ++i)
        scene.tickAndPaintAsked();
    for (auto _ : state)
        scene.tickAndPaintAsked();
}
} // namespace

// The argument is the window scale in percent.
BENCHMARK (BM_PaintIdleBoard)->Arg (80)->Arg (150)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_PaintLiftedPedal)->Arg (80)->Arg (150)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE (BM_IdleTicks, default, false)->Arg (80)->Arg (150)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (BM_IdleTicks, busy, true)->Arg (80)->Arg (150)->Unit (benchmark::kMillisecond);
