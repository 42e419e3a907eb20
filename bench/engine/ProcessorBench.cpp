// The whole processor: every factory preset, all six pedals on, all off and each pedal alone,
// set up as a host does it (parameters arrive after prepareToPlay, so every switch fades in),
// and a pedal toggled while playing.
#include <memory>

#include "BenchSupport.h"
#include "presets/FactoryPresets.h"
#include "engine/KestoProcessor.h"
#include "presets/PresetLibrary.h"

namespace
{
constexpr int numFactoryPresets = 12;
constexpr int allSixOn = numFactoryPresets;
constexpr int allOff = allSixOn + 1;
constexpr int firstPedalAlone = allOff + 1; // + pedal index
constexpr int signalSeconds = 2;

/** The parameter tree runs a timer, which needs JUCE's message manager (no window). It is
    never shut down: benchmark_main owns main(), and shutting JUCE down from a static
    destructor, after other statics are gone, crashes at exit. */
void initialiseJuce()
{
    [[maybe_unused]] static auto* init = new juce::ScopedJuceInitialiser_GUI();
}

juce::String sceneName (int scene)
{
    if (scene < numFactoryPresets)
        return createFactoryPresets()[(size_t) scene].name;
    if (scene == allSixOn)
        return "all six pedals on";
    if (scene == allOff)
        return "all pedals off";
    return juce::String (kesto::pedalNames[(size_t) (scene - firstPedalAlone)]) + " alone";
}

/** A prepared processor; the scene's parameters are set afterwards, as a host sends them once
    playing has started, so the first blocks fade the pedals and bands in. */
std::unique_ptr<KestoProcessor> makeProcessor (int scene, double rate, int block)
{
    initialiseJuce();
    auto p = std::make_unique<KestoProcessor>();
    p->setRateAndBufferSizeDetails (rate, block);
    p->prepareToPlay (rate, block);
    if (scene < numFactoryPresets)
        PresetLibrary (p->getParameterTree()).loadFactoryPreset (scene);
    else if (scene == allSixOn)
        for (int i = 0; i < kesto::numPedals; ++i)
            p->setParameterValue (kesto::pedalOnParamId (i), 1.0f);
    else if (scene >= firstPedalAlone)
        p->setParameterValue (kesto::pedalOnParamId (scene - firstPedalAlone), 1.0f);
    return p;
}

/** One second: past every fade (a pedal's 25 ms fade lands on exactly 1 after about 0.26 s)
    and the pedals' knob smoothers. */
int warmUpBlocks (double rate, int block) { return (int) rate / block + 1; }

/** Feeds noise through the processor one host block at a time. */
struct Feed
{
    Feed (double rate, int blockSize)
        : block (blockSize),
          left (kbench::noise (signalSeconds * (int) rate, 0.3f, 1u)),
          right (kbench::noise (signalSeconds * (int) rate, 0.3f, 2u)),
          buffer (2, blockSize)
    {
    }

    void next (KestoProcessor& p)
    {
        if (position + block > (int) left.size())
            position = 0;
        buffer.copyFrom (0, 0, left.data() + position, block);
        buffer.copyFrom (1, 0, right.data() + position, block);
        position += block;
        p.processBlock (buffer, midi);
    }

    int block, position = 0;
    std::vector<float> left, right;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
};

void processor (benchmark::State& state)
{
    const int scene = (int) state.range (0);
    const double rate = (double) state.range (1);
    const int block = (int) state.range (2);
    auto p = makeProcessor (scene, rate, block);
    Feed feed (rate, block);
    // One second first: the fades have landed and the knob smoothers have settled.
    for (int i = 0; i < warmUpBlocks (rate, block); ++i)
        feed.next (*p);

    kbench::FrameClock clock;
    clock.start();
    for (auto _ : state)
        feed.next (*p);
    clock.stop();
    clock.report (state, block, rate);
    state.SetLabel (sceneName (scene).toStdString());
}

/** A pedal's own cost as the processor pays it: blocks alternate between a processor with
    only that pedal on and one with all pedals off, each timed on its own (CPU time); "ns/frame" and
    "xRT" are for the difference. 48 kHz, blocks of 512. */
void pedalInProcessor (benchmark::State& state)
{
    const int pedal = (int) state.range (0);
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    auto with = makeProcessor (firstPedalAlone + pedal, rate, block);
    auto without = makeProcessor (allOff, rate, block);
    Feed feedWith (rate, block), feedWithout (rate, block);
    for (int i = 0; i < warmUpBlocks (rate, block); ++i)
    {
        feedWith.next (*with);
        feedWithout.next (*without);
    }

    double withTime = 0.0, withoutTime = 0.0;
    for (auto _ : state)
    {
        const double a = kbench::threadCpuNanoseconds();
        feedWith.next (*with);
        const double b = kbench::threadCpuNanoseconds();
        feedWithout.next (*without);
        withTime += b - a;
        withoutTime += kbench::threadCpuNanoseconds() - b;
    }
    const double frames = (double) block * (double) state.iterations();
    const double withNs = withTime / frames;
    const double withoutNs = withoutTime / frames;
    state.counters["ns/frame"] = withNs - withoutNs;
    state.counters["xRT"] = 1e9 / rate / std::max (1e-3, withNs - withoutNs);
    state.counters["on_ns/frame"] = withNs;
    state.counters["off_ns/frame"] = withoutNs;
    state.SetLabel (juce::String (kesto::pedalNames[(size_t) pedal]).toStdString() + " minus all off");
}

/** The fading path: all six pedals on, one of them switched every 200 ms (on, then off), so
    it is always fading in or out. 48 kHz, blocks of 512. */
void pedalToggling (benchmark::State& state)
{
    const int pedal = (int) state.range (0);
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    constexpr int toggleSamples = (int) (rate * 0.2);
    auto p = makeProcessor (allSixOn, rate, block);
    Feed feed (rate, block);
    for (int i = 0; i < warmUpBlocks (rate, block); ++i)
        feed.next (*p);

    const auto id = kesto::pedalOnParamId (pedal);
    bool on = true;
    int sinceToggle = 0;
    kbench::FrameClock clock;
    clock.start();
    for (auto _ : state)
    {
        if ((sinceToggle += block) >= toggleSamples)
        {
            sinceToggle -= toggleSamples;
            on = ! on;
            p->setParameterValue (id, on ? 1.0f : 0.0f);
        }
        feed.next (*p);
    }
    clock.stop();
    clock.report (state, block, rate);
    state.SetLabel ("all six on, " + juce::String (kesto::pedalNames[(size_t) pedal]).toStdString()
                    + " switched every 200 ms");
}

void processorScenes (benchmark::internal::Benchmark* b)
{
    b->ArgNames ({ "scene", "rate", "block" });
    for (int scene = 0; scene <= allSixOn; ++scene)
        for (int rate : { 44100, 48000 })
            for (int block : { 64, 256, 512 })
                b->Args ({ scene, rate, block });
    // The references for the pedals' own costs.
    for (int scene = allOff; scene < firstPedalAlone + kesto::numPedals; ++scene)
        b->Args ({ scene, 48000, 512 });
}
} // namespace

BENCHMARK (processor)->Apply (processorScenes);
BENCHMARK (pedalInProcessor)->ArgName ("pedal")->DenseRange (0, kesto::numPedals - 1);
BENCHMARK (pedalToggling)->ArgName ("pedal")->DenseRange (0, kesto::numPedals - 1);
