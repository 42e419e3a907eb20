// The plug-in's audio processor: parameters, the pedal chain, bands, LFOs, meters and state.
#pragma once

#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include <juce_audio_processors/juce_audio_processors.h>

#include "dsp/Smoother.h"
#include "engine/LfoBank.h"
#include "engine/Meters.h"
#include "engine/MidiMap.h"
#include "engine/Parameters.h"
#include "engine/PlayerTempo.h"
#include "engine/PresetState.h"
#include "engine/PublishedValues.h"
#include "engine/RestingBandSplitters.h"
#include "engine/UiSettings.h"
#include "pedals/Pedal.h"

/** Threads: processBlock runs on the audio thread and never locks or allocates. Hosts may
    save and restore the state and call prepareToPlay from threads of their own while the
    editor runs: the UI settings and the sample rate are safe to share with the editor. */
class KestoProcessor : public juce::AudioProcessor
{
public:
    KestoProcessor();
    ~KestoProcessor() override;

    // juce::AudioProcessor
    const juce::String getName() const override { return "KESTO"; }
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    /** A host without a bypass parameter (an LV2 host's "enabled" port) asks for bypassed
        blocks: the same crossfade as the "bypass" parameter. */
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;
    double getTailLengthSeconds() const override { return 9.0; }
    /** MIDI controllers move the parameters mapped to them; program changes pick sounds. */
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    bool supportsMPE() const override { return false; }
    juce::AudioProcessorParameter* getBypassParameter() const override;
    // Headless: the plug-in layer adds the editor.
    bool hasEditor() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return "KESTO"; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    /** One complete host gesture; unknown ids do nothing. Message thread. */
    void setParameterValue (const juce::String& id, float realValue);
    /** Writes the permutation's order code as one gesture. */
    void setPedalOrder (const kesto::PedalOrder& permutation);
    /** The current sound from the raw parameter values; its name and subtitle are left empty
        (the plug-in layer names the sounds it shows). */
    PresetState captureState() const;

    juce::AudioProcessorValueTreeState& getParameterTree() noexcept { return parameters; }
    const PublishedValues& getPublished() const noexcept { return published; }
    PublishedValues& getPublished() noexcept { return published; }
    ks::Pedal* getPedal (int index) noexcept { return pedals[(size_t) index].get(); }
    double getCurrentSampleRate() const noexcept { return currentSampleRate.load (std::memory_order_relaxed); }
    /** A pedal's smoothed on-switch, 0..1; exactly 1 once fully on, when the pedal runs in
        place. Audio thread (or a test driving processBlock itself). */
    float getPedalEnable (int index) const noexcept { return smoothers.pedalEnable[(size_t) index].current; }

    /** The tempo used while the host reports none, clamped to 40..240 BPM; kept in the "UI"
        tree as "tempo", so a saved state brings it back. Not a number: ignored. Message thread
        (or any thread but the audio one). */
    void setPlayerTempo (double bpm);
    double getPlayerTempo() const noexcept { return playerTempo.get(); }

    // Interface settings saved with the state, shared by the editor and the host's state calls.
    UiSettings uiTree;

    //==============================================================================
    // MIDI: mappings of controllers to parameters (host index), kept in the "UI" tree. Message thread.
    const MidiMap& getMidiMap() const noexcept { return midiMap; }
    /** The next controller heard (any channel) will drive this parameter. */
    void learnMidi (int parameter) { midiMap.arm (parameter); }
    void cancelMidiLearn() { midiMap.cancelLearning(); }
    /** Binds the controller heard while learning: returns its parameter, or -1 while none came. */
    int finishMidiLearn();
    void bindMidi (int parameter, int channel, int controller);
    void forgetMidi (int parameter);
    void setMidiSwitchMode (int parameter, MidiMap::SwitchMode);
    /** The program change received last (0..127), or -1; each is handed out once. */
    int takeProgramChange() noexcept { return midiMap.takeProgramRequest(); }
    /** Tells the host, one gesture each, of the parameters MIDI moved since the last call. */
    void notifyHostOfMidiMoves();

private:
    /** What a block reads from the parameters and the host, once; each grid cell that starts
        in the block takes it up at its start. */
    struct BlockControls
    {
        HostTime host;
        bool hostTempo = false; // the host reported the tempo; otherwise it is the player's
        float bypass = 1.0f; // the bypass smoother's target: 0 bypassed (by the parameter or the host)
        kesto::PedalOrder chain {};
        std::array<float, kesto::numKnobSlots> baseKnobs {};
        std::array<LfoSettings, kesto::numLfos> lfos {};
        // Smoother targets.
        std::array<float, kesto::numPedals> pedalEnable {};
        ks::Vec4 bandGain {}, bandActivity {};
        float mix = 1.0f, input = 1.0f, output = 1.0f;
    };

    /** The per-sample smoothed controls. */
    struct Smoothers
    {
        std::array<ks::Smoother, kesto::numPedals> pedalEnable {}; // by pedal index
        ks::Smoother4 bandGain {};     // linear, by band
        ks::Smoother4 bandActivity {}; // 1: the band carries the effect
        ks::Smoother mix {}, input {}, output {}; // input and output linear
        ks::Smoother bypass {};                   // 1: processing, 0: bypassed
    };

    void process (juce::AudioBuffer<float>&, bool hostBypassed) noexcept;
    /** Applies the block's controller changes (at its start) and hands program changes over. */
    void handleMidi (juce::MidiBuffer&) noexcept;
    void controllerMoved (int channel, int controller, int value) noexcept;
    void storeMidiMap();
    BlockControls readControls() const noexcept;
    void setTargets (const BlockControls& controls) noexcept;

    // The grid: control-rate work at the start and end of each cell of subBlockSize samples.
    void startCell (int offset) noexcept;
    void endCell() noexcept;
    void passThrough (float* left, float* right, int n, float& peak) noexcept;

    // The sub-block (a cell, or the part of one that falls in this block), step by step.
    void processSubBlock (float* left, float* right, int offset, int n, float& inputPeak, float& outputPeak) noexcept;
    void modulateKnobs (int offset) noexcept;
    void applyInputGain (const float* L, const float* R, int n, float& inputPeak) noexcept;
    /** True when a pedal ran: otherwise the wet buffer is the dry one. */
    bool runChain (int n) noexcept;
    void mixBands (int n, bool cellStart, bool pedalsRan, ks::Vec4* mixed) noexcept;
    bool bandsAtDefaults() const noexcept;
    void mixWetOnly (int n, ks::Vec4* mixed) noexcept;
    void guardAndBypass (const ks::Vec4* mixed, float* L, float* outRight, int n, float& outputPeak) noexcept;
    void resetPedals() noexcept;

    /** A host can set a parameter to NaN (nothing on its way clamps one): the audio thread
        reads the parameter's default instead. */
    float rawValue (int parameterIndex) const noexcept
    {
        const float v = rawParameters[(size_t) parameterIndex]->load();
        return std::isfinite (v) ? v : rawDefaults[(size_t) parameterIndex];
    }
    bool rawSwitch (int parameterIndex) const noexcept { return rawValue (parameterIndex) > 0.5f; }

    juce::AudioProcessorValueTreeState parameters;
    std::vector<std::atomic<float>*> rawParameters; // by host index
    std::vector<float> rawDefaults;                  // the same parameters' default values
    std::vector<juce::RangedAudioParameter*> parameterObjects; // by host index
    MidiMap midiMap;
    std::array<std::atomic<bool>, kesto::paramIndex::count> movedByMidi {}; // waiting to be told to the host
    PublishedValues published;
    PlayerTempo playerTempo;

    // Written by prepareToPlay, read by the audio thread and by the editor's timer.
    std::atomic<double> currentSampleRate { 48000.0 };

    std::array<std::unique_ptr<ks::Pedal>, kesto::numPedals> pedals;
    BlockControls pending;  // read at the start of the current block
    BlockControls controls; // the current cell's, taken from `pending` where the cell started
    Smoothers smoothers;
    bool wasBypassed = false;
    std::array<bool, kesto::numPedals> needsReset {};

    // The control grid follows the stream, not the host's blocks: a cell of subBlockSize samples
    // starts every subBlockSize samples since prepareToPlay, wherever the blocks begin. Every
    // decision and control-rate step is taken where a cell starts (or ends) and holds for the
    // whole cell; a block that ends inside a cell leaves the rest of it to the next block. So
    // the output is the same however the host cuts the stream.
    int cellFill = 0;                // samples of the current cell already processed
    bool cellPassesThrough = false;  // fully bypassed cell: the input passes untouched
    bool cellFaulted = false;        // a non-finite result: pedals and crossovers reset at the cell's end
    std::array<bool, kesto::numPedals> pedalRunsInCell {};
    std::array<float, kesto::numPedals> pedalCellPeak {};
    bool bandsWetOnly = false; // the band path of the current cell (see mixBands)


    RestingBandSplitters splitters;
    bool runsAvx = false; // the machine has AVX: the band loops take their build for it
    LfoBank lfoBank;
    std::array<float, kesto::numKnobSlots> modulatedKnobs {};
    Meters meters { published };

    static constexpr int subBlockSize = ks::Pedal::cellSize;
    using SubBlock = std::array<float, subBlockSize>;
    SubBlock rawLeft {}, rawRight {}, dryLeft {}, dryRight {}, wetLeft {}, wetRight {};
    SubBlock pedalInLeft {}, pedalInRight {}, monoRight {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KestoProcessor)
};
