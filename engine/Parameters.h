// The 53 parameters: identifiers, names, ranges, texts, and the pedal-order code.
#pragma once

#include <array>
#include <juce_audio_processors/juce_audio_processors.h>

namespace kesto
{
constexpr int numPedals = 6;
constexpr int numKnobsPerPedal = 3;
constexpr int numKnobSlots = numPedals * numKnobsPerPedal;
constexpr int numBands = 4;
constexpr int numLfos = 3;
constexpr int numOrders = 720;

using PedalOrder = std::array<int, numPedals>;

/** Pedal names by pedal index: "BRASA", "POLVO", "MAREA", "GRAVEDAD", "REBOTE", "NIEBLA". */
extern const std::array<const char*, numPedals> pedalNames;
/** Knob labels by pedal index and knob index. */
extern const std::array<std::array<const char*, numKnobsPerPedal>, numPedals> knobLabels;
/** "Graves", "Medios", "Agudos", "Agudos altos". */
extern const std::array<const char*, numBands> bandNames;
/** Default knob values by knob slot (3 * pedal + knob). */
extern const std::array<float, numKnobSlots> defaultKnobValues;

/** Host indices of the parameters (registration order). */
namespace paramIndex
{
    constexpr int pedalOn (int pedal) { return 4 * pedal; }
    constexpr int knob (int pedal, int knob) { return 4 * pedal + 1 + knob; }
    constexpr int order = 24;
    constexpr int bandGain (int band) { return 25 + 3 * band; }
    constexpr int bandMute (int band) { return 26 + 3 * band; }
    constexpr int bandSolo (int band) { return 27 + 3 * band; }
    constexpr int lfoShape (int lfo) { return 37 + 4 * lfo; }
    constexpr int lfoRate (int lfo) { return 38 + 4 * lfo; }
    constexpr int lfoDepth (int lfo) { return 39 + 4 * lfo; }
    constexpr int lfoTarget (int lfo) { return 40 + 4 * lfo; }
    constexpr int input = 49;
    constexpr int output = 50;
    constexpr int mix = 51;
    constexpr int bypass = 52;
    constexpr int count = 53;
} // namespace paramIndex

/** Sets a parameter to a real value as one complete host gesture. The value is snapped to
    the parameter's legal values, which also clamps it to the range. Message thread. */
void setAsGesture (juce::RangedAudioParameter& parameter, float realValue);

juce::String knobParamId (int pedal, int knob);
juce::String pedalOnParamId (int pedal);

/** Choice lists of the LFO parameters. */
juce::StringArray lfoShapeChoices();
juce::StringArray lfoRateChoices();
juce::StringArray lfoTargetChoices();

/** value * 100 rounded half to even, then " %". */
juce::String percentText (float value, int maximumLength = 0);
/** One decimal, "+" when positive, then " dB". */
juce::String decibelText (float value, int maximumLength = 0);

/** Every parameter in host-index order (no groups, version hint 1). */
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

/** Factorial-base code 0..719 <-> chain permutation (pedal index per chain position).
    decodeOrder clamps codes outside 0..719. */
PedalOrder decodeOrder (int code) noexcept;
int encodeOrder (const PedalOrder& permutation) noexcept;
} // namespace kesto
