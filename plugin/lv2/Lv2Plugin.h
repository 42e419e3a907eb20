// KESTO as an LV2 plug-in: one control port per parameter, the host's enabled, latency and
// time ports, and the state extension carrying the same state as every other format.
#pragma once

#include <array>
#include <atomic>
#include <cstring>
#include <memory>

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include "plugin/KestoPlugin.h"
#include "plugin/lv2/Lv2Ports.h"

namespace kesto::lv2
{
/** The data of the host's feature with that URI (the plug-in's or the window's), or nullptr. */
template <typename T>
const T* findFeature (const LV2_Feature* const* features, const char* uri)
{
    for (auto f = features; f != nullptr && *f != nullptr; ++f)
        if (std::strcmp ((*f)->URI, uri) == 0)
            return static_cast<const T*> ((*f)->data);
    return nullptr;
}

/** The host's transport as its time:Position messages tell it, carried forward between them. */
class Lv2PlayHead : public juce::AudioPlayHead
{
public:
    explicit Lv2PlayHead (const LV2_URID_Map& map);

    /** Reads the time:Position objects of a sequence (the whole block takes the last one). */
    void read (const LV2_Atom_Sequence& sequence) noexcept;
    /** Moves the position past a block played. */
    void advance (uint32_t frames, double sampleRate) noexcept;

    juce::Optional<PositionInfo> getPosition() const override;

private:
    bool known = false, playing = false;
    double bpm = 120.0, beat = 0.0, beatUnit = 4.0, beatsPerBar = 4.0, speed = 0.0;
    int64_t frame = 0, bar = 0;
    double sampleRateForTime = 48000.0;
    LV2_URID object = 0, blank = 0, position = 0, atomInt = 0, atomLong = 0, atomFloat = 0, atomDouble = 0;
    LV2_URID frameKey = 0, speedKey = 0, barKey = 0, beatKey = 0, beatUnitKey = 0, beatsPerBarKey = 0, bpmKey = 0;
};

class Lv2Plugin : private juce::Timer
{
public:
    /** Needs urid:map; reads the longest block from the options when the host gives it. */
    Lv2Plugin (double sampleRate, const LV2_URID_Map& map, const LV2_Feature* const* features);
    ~Lv2Plugin() override;

    void connect (uint32_t port, void* data) noexcept;
    void activate();
    void deactivate();
    /** The audio thread: reads each control port once, applies the ones that changed since the
        last block, plays the block. No allocation, no lock. */
    void run (uint32_t frames) noexcept;

    LV2_State_Status save (LV2_State_Store_Function store, LV2_State_Handle handle);
    LV2_State_Status restore (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle);

    KestoPlugin& getPlugin() noexcept { return *plugin; }
    /** The value a parameter's port had when the audio thread last read it (the default before). */
    float portValue (int parameter) const noexcept { return lastPortValues[(size_t) parameter].load (std::memory_order_relaxed); }

    static const LV2_Descriptor descriptor;

private:
    void applyPorts() noexcept;
    /** The sequence's MIDI channel messages into `midi`, as many as its reserved room holds. */
    void readMidi (const LV2_Atom_Sequence&) noexcept;
    /** Message thread: tells the parameters' listeners (the window) what the host changed. */
    void timerCallback() override;

    struct MessageThread; // the framework's message loop, shared by the instances
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    std::unique_ptr<MessageThread> messageThread;
    std::unique_ptr<KestoPlugin> plugin;
    std::array<juce::RangedAudioParameter*, paramIndex::count> parameters {};
    std::array<std::atomic<float>*, paramIndex::count> rawValues {};

    double sampleRate;
    int maxBlock = 8192;
    LV2_URID stateKey = 0, atomString = 0, midiEvent = 0;
    Lv2PlayHead playHead;

    std::array<const float*, port::numAudioChannels> inputs {};
    std::array<float*, port::numAudioChannels> outputs {};
    std::array<const float*, paramIndex::count> controlPorts {};
    const float* enabledPort = nullptr;
    float* latencyPort = nullptr;
    const LV2_Atom_Sequence* controlSequence = nullptr;

    std::array<std::atomic<float>, paramIndex::count> lastPortValues;
    std::atomic<juce::uint64> changedByHost { 0 }; // bit per parameter, for the message thread
    // The host may save and restore from threads of its own: one at a time (never taken on the
    // audio thread).
    juce::CriticalSection treeLock;
    juce::MidiBuffer midi; // a block's MIDI, in room reserved up front
    static constexpr int maxMidiEventsPerBlock = 512, midiBytesReserved = maxMidiEventsPerBlock * 16;

    static_assert (paramIndex::count <= 64, "one bit per parameter");
};
} // namespace kesto::lv2
