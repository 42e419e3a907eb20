// The editor's cost with the bottom row live: music through the processor, six pedals on, three LFOs
// on knobs, a band soloed; each frame is a tick and a paint of just the area the tick asked for.
#include <benchmark/benchmark.h>

#include "ProcessorHarness.h"
#include "EditorBenchSupport.h"
#include "editor/Content.h"
#include "plugin/KestoPlugin.h"

namespace
{
void initialiseJuce()
{
    // Kept until exit: the framework must not be shut down from a static destructor.
    [[maybe_unused]] static auto* init = new juce::ScopedJuceInitialiser_GUI();
}

struct LiveScene
{
    static constexpr double fs = 48000.0;
    static constexpr int perFrame = 1600; // 33 ms of audio per editor tick

    explicit LiveScene (float windowScale)
        : scale (windowScale),
          target (juce::Image::RGB, juce::roundToInt (1600.0f * windowScale), juce::roundToInt (1010.0f * windowScale), false)
    {
        processor.prepareToPlay (fs, 512);
        for (int p = 0; p < 6; ++p)
            processor.setParameterValue ("p" + juce::String (p) + "_on", 1.0f);
        for (int n = 0; n < 3; ++n)
        {
            processor.setParameterValue ("l" + juce::String (n) + "_target", (float) (1 + 6 * n + n));
            processor.setParameterValue ("l" + juce::String (n) + "_depth", 0.5f);
        }
        processor.setParameterValue ("b1_solo", 1.0f);

        // A chord with a pulse under it, long enough to loop without a seam that matters.
        juce::Random random (3);
        music.resize ((size_t) fs * 2);
        for (size_t i = 0; i < music.size(); ++i)
        {
            const auto t = (double) i / fs;
            auto v = 0.4 * std::sin (juce::MathConstants<double>::twoPi * 55.0 * t) * std::exp (-std::fmod (t, 0.5) * 8.0);
            for (const double hz : { 220.0, 277.18, 329.63 })
                v += 0.1 * std::sin (juce::MathConstants<double>::twoPi * hz * t);
            music[i] = (float) (v + 0.02 * (random.nextFloat() - 0.5f));
        }

        fullPaint();
        for (int i = 0; i < 90; ++i) // the scopes, spectrum and history filled
            frame();
    }

    void fullPaint()
    {
        juce::Graphics g (target);
        g.addTransform (juce::AffineTransform::scale (scale));
        content.paintEntireComponent (g, true);
    }

    void feedAudio()
    {
        std::vector<float> chunk (perFrame);
        for (auto& s : chunk)
        {
            s = music[position];
            position = (position + 1) % music.size();
        }
        testsig::renderThrough (processor, chunk, chunk, 400);
    }

    /** The editor's share of one frame: the tick and the repaint of what it changed. */
    void editorFrame()
    {
        content.tick (1.0 / 30.0);
        const auto pixels = editorbench::askedPixels (content, scale);
        if (pixels.isEmpty())
            return;
        juce::Graphics g (target);
        g.reduceClipRegion (pixels);
        g.addTransform (juce::AffineTransform::scale (scale));
        content.paintEntireComponent (g, true);
    }

    void frame()
    {
        feedAudio();
        editorFrame();
    }

    float scale;
    KestoPlugin processor;
    kui::Content content { processor, kui::Assets::get() };
    juce::Image target;
    std::vector<float> music;
    size_t position = 0;
};

void BM_LiveBottomRowFrame (benchmark::State& state)
{
    initialiseJuce();
    LiveScene scene ((float) state.range (0) / 100.0f);
    for (auto _ : state)
    {
        state.PauseTiming();
        scene.feedAudio(); // the audio thread's work, not the editor's
        state.ResumeTiming();
        scene.editorFrame();
    }
    // Share of one core at the editor's 30 frames a second: frame time x 30.
    state.counters["core_percent_at_30fps"] = benchmark::Counter (1.0 / 3000.0, benchmark::Counter::kIsIterationInvariantRate
                                                                                  | benchmark::Counter::kInvert);
}
} // namespace

// The argument is the window scale in percent.
BENCHMARK (BM_LiveBottomRowFrame)->Arg (80)->Arg (150)->Unit (benchmark::kMillisecond)->UseRealTime();
