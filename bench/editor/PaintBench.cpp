// Paint cost of the editor's content per frame: idle board and a lifted, tilted pedal, at window scales 0.8 and 1.5.
#include <benchmark/benchmark.h>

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
} // namespace

// The argument is the window scale in percent.
BENCHMARK (BM_PaintIdleBoard)->Arg (80)->Arg (150)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_PaintLiftedPedal)->Arg (80)->Arg (150)->Unit (benchmark::kMillisecond)->UseRealTime();
