// Factory presets: one compact record per sound, expanded into (identifier, value) pairs.
#include "presets/FactoryPresets.h"

#include <array>

#include "engine/Parameters.h"

using namespace kesto;

namespace
{
// One LFO's settings as stored in a record; expand writes shape, rate and target as floats of
// these integers, and depth unchanged.
struct LfoRecord
{
    int shape;  // 0 Seno, 1 Triangulo, 2 Cuadrada, 3 Aleatorio
    int rate;   // 0 1/16, 1 1/8, 2 1/4, 3 1/2, 4 1 compas, 5 2 compases
    float depth;
    int target; // knob slot + 1, 0 = none
};

// One factory sound in compact form, one field per parameter group; expand turns it into the
// (identifier, value) list, so a value's place in the initialisers below fixes which parameter it
// feeds.
struct Record
{
    // Display name, turned into a juce::String by expand.
    const char* name;
    // The chain order as pedal indices, packed into the order parameter's single value by
    // encodeOrder.
    PedalOrder order;
    // Per pedal, nonzero switches it on (written as 1).
    std::array<int, numPedals> on;
    // Three knobs per pedal, flattened pedal by pedal: slot p * numKnobsPerPedal + k.
    std::array<float, numKnobSlots> knobs;
    std::array<float, numBands> gain;
    // Per band, nonzero mutes it (written as 1).
    std::array<int, numBands> mute;
    float mix;
    std::array<LfoRecord, numLfos> lfo;
};

// LFO targets used below, as knob slot + 1.
constexpr int brasaDrive = 1, brasaTono = 2, polvoWow = 4, mareaAncho = 9, nieblaMezcla = 18;

// The LFO settings of a preset that uses none: the parameters' own defaults.
constexpr LfoRecord lfo0Off { 0, 2, 0.0f, 0 }, lfo1Off { 1, 3, 0.0f, 0 }, lfo2Off { 3, 1, 0.0f, 0 };

// clang-format off
const std::array<Record, 12> records { {
    { "Voz de fondo", { 0, 1, 2, 3, 4, 5 }, { 1, 1, 1, 1, 0, 1 },
      { 0.69f, 0.42f, 0.82f,  0.56f, 0.27f, 0.63f,  0.33f, 0.65f, 0.78f,  0.16f, 0.5f, 0.67f,  0.44f, 0.58f, 0.37f,  0.75f, 0.48f, 0.56f },
      { 0, 0, 0, 0 }, { 0, 0, 0, 0 }, 1.0f,
      { { { 0, 2, 0.35f, brasaDrive }, { 1, 3, 0.4f, mareaAncho }, lfo2Off } } },
    { "Voz radio", { 0, 1, 2, 3, 4, 5 }, { 1, 1, 0, 0, 0, 0 },
      { 0.45f, 0.75f, 0.9f,  0.15f, 0.35f, 0.8f,  0.3f, 0.4f, 0.5f,  0.5f, 0.5f, 0.0f,  0.4f, 0.3f, 0.4f,  0.3f, 0.5f, 0.2f },
      { -24, 0, 2, -6 }, { 1, 0, 0, 0 }, 1.0f,
      { { lfo0Off, lfo1Off, lfo2Off } } },
    { "Voz espacial", { 2, 4, 5, 0, 1, 3 }, { 0, 0, 1, 0, 1, 1 },
      { 0.3f, 0.5f, 0.5f,  0.2f, 0.2f, 0.2f,  0.25f, 0.55f, 0.85f,  0.5f, 0.5f, 0.5f,  0.5f, 0.45f, 0.45f,  0.8f, 0.6f, 0.45f },
      { 0, 0, 2, 1 }, { 1, 0, 0, 0 }, 1.0f,
      { { { 0, 4, 0.3f, mareaAncho }, lfo1Off, lfo2Off } } },
    { "Doblaje grave", { 3, 2, 5, 0, 1, 4 }, { 0, 0, 1, 1, 0, 1 },
      { 0.3f, 0.5f, 0.5f,  0.2f, 0.2f, 0.2f,  0.2f, 0.4f, 0.6f,  0.0f, 0.35f, 0.45f,  0.5f, 0.3f, 0.4f,  0.45f, 0.5f, 0.25f },
      { 0, 0, 0, 0 }, { 0, 0, 0, 0 }, 1.0f,
      { { lfo0Off, lfo1Off, lfo2Off } } },
    { "Melodia triste", { 1, 2, 4, 5, 0, 3 }, { 0, 1, 1, 0, 1, 1 },
      { 0.3f, 0.5f, 0.5f,  0.55f, 0.3f, 0.55f,  0.3f, 0.5f, 0.6f,  0.5f, 0.5f, 0.5f,  0.62f, 0.5f, 0.5f,  0.7f, 0.4f, 0.5f },
      { -2, 0, 0, -3 }, { 0, 0, 0, 0 }, 1.0f,
      { { { 3, 3, 0.3f, polvoWow }, { 0, 4, 0.25f, mareaAncho }, lfo2Off } } },
    { "Pluck espacial", { 2, 4, 5, 0, 1, 3 }, { 0, 0, 1, 0, 1, 1 },
      { 0.3f, 0.5f, 0.5f,  0.2f, 0.2f, 0.2f,  0.4f, 0.45f, 0.9f,  0.5f, 0.5f, 0.5f,  0.25f, 0.55f, 0.3f,  0.85f, 0.7f, 0.5f },
      { -6, 0, 1, 3 }, { 0, 0, 0, 0 }, 1.0f,
      { { { 1, 2, 0.35f, mareaAncho }, lfo1Off, lfo2Off } } },
    { "Cassette viejo", { 1, 0, 2, 3, 4, 5 }, { 1, 1, 0, 0, 0, 0 },
      { 0.35f, 0.35f, 0.6f,  0.7f, 0.55f, 0.8f,  0.3f, 0.4f, 0.5f,  0.5f, 0.5f, 0.5f,  0.4f, 0.3f, 0.4f,  0.3f, 0.5f, 0.2f },
      { 0, 0, -2, -6 }, { 0, 0, 0, 0 }, 1.0f,
      { { { 3, 1, 0.4f, polvoWow }, lfo1Off, lfo2Off } } },
    { "808 sucio", { 0, 3, 1, 2, 4, 5 }, { 1, 0, 0, 0, 0, 0 },
      { 0.72f, 0.38f, 1.0f,  0.2f, 0.2f, 0.2f,  0.3f, 0.4f, 0.5f,  0.5f, 0.5f, 0.5f,  0.4f, 0.3f, 0.4f,  0.3f, 0.5f, 0.2f },
      { 2, 0, -3, -12 }, { 0, 0, 0, 1 }, 1.0f,
      { { lfo0Off, lfo1Off, lfo2Off } } },
    { "808 octava", { 3, 0, 1, 2, 4, 5 }, { 1, 0, 0, 1, 0, 0 },
      { 0.55f, 0.4f, 0.7f,  0.2f, 0.2f, 0.2f,  0.3f, 0.4f, 0.5f,  0.0f, 0.4f, 0.4f,  0.4f, 0.3f, 0.4f,  0.3f, 0.5f, 0.2f },
      { 3, 0, -2, -8 }, { 0, 0, 0, 0 }, 1.0f,
      { { lfo0Off, lfo1Off, lfo2Off } } },
    { "Trap eco", { 0, 1, 2, 3, 4, 5 }, { 0, 0, 0, 0, 1, 1 },
      { 0.3f, 0.5f, 0.5f,  0.2f, 0.2f, 0.2f,  0.3f, 0.4f, 0.5f,  0.5f, 0.5f, 0.5f,  0.38f, 0.6f, 0.55f,  0.55f, 0.45f, 0.35f },
      { 0, 0, 0, 0 }, { 1, 0, 0, 0 }, 1.0f,
      { { { 2, 2, 0.5f, nieblaMezcla }, lfo1Off, lfo2Off } } },
    { "Sueno lejano", { 1, 3, 2, 4, 5, 0 }, { 0, 1, 1, 1, 1, 1 },
      { 0.3f, 0.5f, 0.5f,  0.45f, 0.25f, 0.6f,  0.25f, 0.6f, 0.8f,  1.0f, 0.65f, 0.3f,  0.7f, 0.6f, 0.6f,  0.95f, 0.75f, 0.6f },
      { -6, 0, 0, 2 }, { 0, 0, 0, 0 }, 1.0f,
      { { { 0, 5, 0.35f, mareaAncho }, { 3, 3, 0.3f, brasaTono }, lfo2Off } } },
    { "Limpio (todo apagado)", { 0, 1, 2, 3, 4, 5 }, { 0, 0, 0, 0, 0, 0 },
      { 0.69f, 0.42f, 0.82f,  0.56f, 0.27f, 0.63f,  0.33f, 0.65f, 0.78f,  0.16f, 0.5f, 0.67f,  0.44f, 0.58f, 0.37f,  0.75f, 0.48f, 0.56f },
      { 0, 0, 0, 0 }, { 0, 0, 0, 0 }, 1.0f,
      { { lfo0Off, lfo1Off, lfo2Off } } },
} };
// clang-format on

FactoryPreset expand (const Record& r)
{
    // The preset takes the record's name and starts with an empty value list.
    FactoryPreset preset { juce::String (r.name), {} };
    auto& v = preset.values;
    // The count the loops below write for the records' layout: 1 order, 6 pedals × (switch + 3
    // knobs) = 24, 4 bands × (gain, mute, solo) = 12, 1 mix and 3 LFOs × 4 = 12, in all 50, so the
    // vector never reallocates.
    v.reserve (50);

    v.emplace_back (paramId (paramIndex::order), (float) encodeOrder (r.order));
    for (int p = 0; p < numPedals; ++p)
    {
        // The switch comes before the pedal's knobs; with three knobs per pedal, pedal 2's knob 1
        // is read from slot 2 * 3 + 1 = 7.
        v.emplace_back (pedalOnParamId (p), r.on[(size_t) p] != 0 ? 1.0f : 0.0f);
        for (int k = 0; k < numKnobsPerPedal; ++k)
            v.emplace_back (knobParamId (p, k), r.knobs[(size_t) (p * numKnobsPerPedal + k)]);
    }
    for (int b = 0; b < numBands; ++b)
    {
        // Each band adds gain, mute and solo in that order; solo is written explicitly as 0 rather
        // than left out of the list.
        v.emplace_back (paramId (paramIndex::bandGain (b)), r.gain[(size_t) b]);
        v.emplace_back (paramId (paramIndex::bandMute (b)), r.mute[(size_t) b] != 0 ? 1.0f : 0.0f);
        v.emplace_back (paramId (paramIndex::bandSolo (b)), 0.0f); // factory presets never solo
    }
    // One mix value, taken as stored in the record.
    v.emplace_back (paramId (paramIndex::mix), r.mix);
    for (int i = 0; i < numLfos; ++i)
    {
        const auto& lfo = r.lfo[(size_t) i];
        // Shape, rate and target are integers in the record and go out as floats; target keeps its
        // knob slot + 1 coding, so 0 still means no target.
        v.emplace_back (paramId (paramIndex::lfoShape (i)), (float) lfo.shape);
        v.emplace_back (paramId (paramIndex::lfoRate (i)), (float) lfo.rate);
        v.emplace_back (paramId (paramIndex::lfoDepth (i)), lfo.depth);
        v.emplace_back (paramId (paramIndex::lfoTarget (i)), (float) lfo.target);
    }
    return preset;
}
} // namespace

// Expands every record in table order, so the result follows the table's order; reserving first
// means the twelve push_backs never reallocate.
std::vector<FactoryPreset> createFactoryPresets()
{
    std::vector<FactoryPreset> presets;
    presets.reserve (records.size());
    for (const auto& r : records)
        presets.push_back (expand (r));
    return presets;
}
