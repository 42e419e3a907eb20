// The three tempo-synced LFOs and the modulated knob array they produce per sub-block.
#pragma once

#include <array>

#include "dsp/XorShift32.h"
#include "engine/Parameters.h"

/** One LFO's running state; set only at construction and never reset. */
struct LfoState
{
    float phase = 0.0f;
    float randomCurrent = 0.0f;
    float randomPrevious = 0.0f;
    ks::XorShift32 random { 0x12345678u };
    float value = 0.0f;
};

/** The block's LFO settings, read once per block from the parameters. */
struct LfoSettings
{
    int shape = 0;
    int rate = 0;
    int target = 0;
    float depth = 0.0f;
};

/** Where the host is: tempo, position in quarter notes, and whether it plays. */
struct HostTime
{
    double bpm = 100.0;
    double positionQuarterNotes = 0.0;
    bool playing = false;
};

/** Audio thread only; no allocation. */
class LfoBank
{
public:
    /** Beats (quarter notes) per cycle for a rate index (clamped to 0..5). */
    static float beatsPerCycle (int rateIndex) noexcept;
    /** Output of a shape at a phase, given the random levels (index > 3 acts as "Aleatorio"). */
    static float shapeValue (int shape, float phase, float randomPrevious, float randomCurrent) noexcept;

    /** Advances the three LFOs for the sub-block at offset s of length n and writes the
        modulated knobs: base plus depth * 0.5 * value for each targeted slot, clamped. */
    void update (int offset, int numSamples, double sampleRate, const HostTime& host,
                 const std::array<LfoSettings, kesto::numLfos>& settings,
                 const std::array<float, kesto::numKnobSlots>& baseKnobs,
                 std::array<float, kesto::numKnobSlots>& modulatedKnobs) noexcept;

    std::array<LfoState, kesto::numLfos> lfos {};
};
