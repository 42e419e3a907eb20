// The 53 parameters: one table of specs (identifiers, names, ranges, texts) in host order, the
// index of each family in it, and the pedal-order code.
#pragma once

#include <array>
#include <string_view>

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
inline constexpr std::array<const char*, numPedals> pedalNames { "BRASA", "POLVO", "MAREA", "GRAVEDAD", "REBOTE", "NIEBLA" };

/** Knob labels by pedal index and knob index. */
inline constexpr std::array<std::array<const char*, numKnobsPerPedal>, numPedals> knobLabels { {
    { "DRIVE", "TONO", "MEZCLA" },
    { "WOW", "RUIDO", "EDAD" },
    { "VELOC.", "PROF.", "ANCHO" },
    { "TONO", "FORMA", "MEZCLA" },
    { "TIEMPO", "REPET.", "OSCURO" },
    { "TAMANO", "BRILLO", "MEZCLA" },
} };

/** An LFO choice: its text as hosts list it and the label the LFO panel shows (UTF-8). */
struct ChoiceText
{
    const char* host;
    const char* panel;
};
inline constexpr std::array<ChoiceText, 4> lfoShapeTexts { {
    { "Seno", "SENO" }, { "Triangulo", "TRI\xc3\x81NGULO" }, { "Cuadrada", "CUADRADA" }, { "Aleatorio", "ALEATORIO" },
} };
inline constexpr std::array<ChoiceText, 6> lfoRateTexts { {
    { "1/16", "1/16" }, { "1/8", "1/8" }, { "1/4", "1/4" }, { "1/2", "1/2" }, { "1 compas", "1 BAR" }, { "2 compases", "2 BAR" },
} };

inline constexpr std::array<const char*, numBands> bandNames { "Graves", "Medios", "Agudos", "Agudos altos" };

/** Default knob values by knob slot (3 * pedal + knob). */
inline constexpr std::array<float, numKnobSlots> defaultKnobValues {
    0.69f, 0.42f, 0.82f, // BRASA
    0.56f, 0.27f, 0.63f, // POLVO
    0.33f, 0.65f, 0.78f, // MAREA
    0.16f, 0.50f, 0.67f, // GRAVEDAD
    0.44f, 0.58f, 0.37f, // REBOTE
    0.75f, 0.48f, 0.56f, // NIEBLA
};

/** Host indices (registration order). The families follow each other in this order: per pedal
    its switch then its knobs, "order", per band gain, mute and solo, per LFO shape, rate, depth
    and target, then the four globals. The table below is filled through these functions, so
    they cannot drift from it. */
namespace paramIndex
{
    constexpr int perPedal = 1 + numKnobsPerPedal;
    constexpr int perBand = 3;
    constexpr int perLfo = 4;

    constexpr int pedalOn (int pedal) { return perPedal * pedal; }
    constexpr int knob (int pedal, int knob) { return pedalOn (pedal) + 1 + knob; }
    constexpr int order = pedalOn (numPedals);
    constexpr int bandGain (int band) { return order + 1 + perBand * band; }
    constexpr int bandMute (int band) { return bandGain (band) + 1; }
    constexpr int bandSolo (int band) { return bandGain (band) + 2; }
    constexpr int lfoShape (int lfo) { return bandGain (numBands) + perLfo * lfo; }
    constexpr int lfoRate (int lfo) { return lfoShape (lfo) + 1; }
    constexpr int lfoDepth (int lfo) { return lfoShape (lfo) + 2; }
    constexpr int lfoTarget (int lfo) { return lfoShape (lfo) + 3; }
    constexpr int input = lfoShape (numLfos);
    constexpr int output = input + 1;
    constexpr int mix = input + 2;
    constexpr int bypass = input + 3;
    constexpr int count = input + 4;
} // namespace paramIndex

/** A short text composed at compile time (identifiers and display names). */
struct SpecText
{
    std::array<char, 24> chars {};
    int length = 0;

    constexpr SpecText& operator+= (const char* text)
    {
        while (*text != 0)
            chars[(size_t) length++] = *text++; // too long a text fails to compile
        return *this;
    }
    constexpr SpecText& operator+= (int number) // 0..99
    {
        if (number >= 10)
            chars[(size_t) length++] = (char) ('0' + number / 10);
        chars[(size_t) length++] = (char) ('0' + number % 10);
        return *this;
    }
    constexpr std::string_view view() const { return { chars.data(), (size_t) length }; }
};

enum class ParamKind
{
    toggle,  // juce::AudioParameterBool
    integer, // juce::AudioParameterInt
    real,    // juce::AudioParameterFloat, linear range with a step
    choice,  // juce::AudioParameterChoice
};

/** The value-to-text function of a float parameter. */
enum class ParamText
{
    framework,
    percent,
    decibel,
};

enum class ParamChoices
{
    none,
    lfoShape,
    lfoRate,
    lfoTarget,
};

/** One parameter: everything the layout needs. For toggles the default is 0 or 1, for
    choices the default index; minimum and maximum of a choice are 0 and its last index. */
struct ParamSpec
{
    SpecText id, name;
    ParamKind kind = ParamKind::toggle;
    float minimum = 0.0f, maximum = 1.0f, step = 1.0f, defaultValue = 0.0f;
    ParamText text = ParamText::framework;
    ParamChoices choices = ParamChoices::none;
};

namespace detail
{
    template <typename... Parts>
    constexpr SpecText compose (Parts... parts)
    {
        SpecText t;
        (t += ... += parts);
        return t;
    }

    constexpr ParamSpec toggle (SpecText id, SpecText name) { return { id, name, ParamKind::toggle }; }

    constexpr ParamSpec real (SpecText id, SpecText name, float minimum, float maximum, float step,
                              float defaultValue, ParamText text)
    {
        return { id, name, ParamKind::real, minimum, maximum, step, defaultValue, text };
    }

    constexpr ParamSpec choice (SpecText id, SpecText name, ParamChoices list, int count, int defaultIndex)
    {
        return { id, name, ParamKind::choice, 0.0f, (float) (count - 1), 1.0f, (float) defaultIndex,
                 ParamText::framework, list };
    }

    constexpr int numLfoShapes = (int) lfoShapeTexts.size();
    constexpr int numLfoRates = (int) lfoRateTexts.size();
    constexpr int numLfoTargets = 1 + numKnobSlots; // "Sin asignar", then the knob slots

    constexpr std::array<ParamSpec, paramIndex::count> makeParamTable()
    {
        namespace ix = paramIndex;
        std::array<ParamSpec, ix::count> t {};
        for (int p = 0; p < numPedals; ++p)
        {
            const auto* pedal = pedalNames[(size_t) p];
            t[(size_t) ix::pedalOn (p)] = toggle (compose ("p", p, "_on"), compose (pedal, " encendido"));
            for (int k = 0; k < numKnobsPerPedal; ++k)
                t[(size_t) ix::knob (p, k)] = real (compose ("p", p, "_k", k), compose (pedal, " ", knobLabels[(size_t) p][(size_t) k]),
                                                    0.0f, 1.0f, 0.0001f, defaultKnobValues[(size_t) (p * numKnobsPerPedal + k)],
                                                    ParamText::percent);
        }

        t[(size_t) ix::order] = { compose ("order"), compose ("Orden de pedales"), ParamKind::integer, 0.0f, (float) (numOrders - 1), 1.0f, 0.0f };

        for (int b = 0; b < numBands; ++b)
        {
            const auto* band = bandNames[(size_t) b];
            t[(size_t) ix::bandGain (b)] = real (compose ("b", b, "_gain"), compose ("Banda ", band), -24.0f, 12.0f, 0.01f, 0.0f, ParamText::decibel);
            t[(size_t) ix::bandMute (b)] = toggle (compose ("b", b, "_mute"), compose ("Mute ", band));
            t[(size_t) ix::bandSolo (b)] = toggle (compose ("b", b, "_solo"), compose ("Solo ", band));
        }

        constexpr int defaultShapes[numLfos] { 0, 1, 3 }; // Seno, Triangulo, Aleatorio
        constexpr int defaultRates[numLfos] { 2, 3, 1 };  // 1/4, 1/2, 1/8
        for (int i = 0; i < numLfos; ++i)
        {
            t[(size_t) ix::lfoShape (i)] = choice (compose ("l", i, "_shape"), compose ("LFO ", i + 1, " forma"),
                                                   ParamChoices::lfoShape, numLfoShapes, defaultShapes[i]);
            t[(size_t) ix::lfoRate (i)] = choice (compose ("l", i, "_rate"), compose ("LFO ", i + 1, " ritmo"),
                                                  ParamChoices::lfoRate, numLfoRates, defaultRates[i]);
            t[(size_t) ix::lfoDepth (i)] = real (compose ("l", i, "_depth"), compose ("LFO ", i + 1, " profundidad"),
                                                 0.0f, 1.0f, 0.001f, 0.0f, ParamText::percent);
            t[(size_t) ix::lfoTarget (i)] = choice (compose ("l", i, "_target"), compose ("LFO ", i + 1, " destino"),
                                                    ParamChoices::lfoTarget, numLfoTargets, 0);
        }

        t[(size_t) ix::input] = real (compose ("input"), compose ("Entrada"), -24.0f, 24.0f, 0.01f, 0.0f, ParamText::decibel);
        t[(size_t) ix::output] = real (compose ("output"), compose ("Salida"), -24.0f, 12.0f, 0.01f, 0.0f, ParamText::decibel);
        t[(size_t) ix::mix] = real (compose ("mix"), compose ("Mix"), 0.0f, 1.0f, 0.001f, 1.0f, ParamText::percent);
        t[(size_t) ix::bypass] = toggle (compose ("bypass"), compose ("Bypass"));
        return t;
    }

    /** Every slot of the table filled, each identifier once. */
    constexpr bool idsFilledAndUnique (const std::array<ParamSpec, paramIndex::count>& t)
    {
        for (size_t i = 0; i < t.size(); ++i)
        {
            if (t[i].id.length == 0 || t[i].name.length == 0)
                return false;
            for (size_t j = 0; j < i; ++j)
                if (t[i].id.view() == t[j].id.view())
                    return false;
        }
        return true;
    }
} // namespace detail

/** The parameters in host-index order. */
inline constexpr std::array<ParamSpec, paramIndex::count> paramTable = detail::makeParamTable();

static_assert (paramIndex::count == 53, "the host sees 53 parameters");
static_assert (detail::idsFilledAndUnique (paramTable), "the families tile the table without gaps or overlaps");
static_assert (paramIndex::knob (numPedals - 1, numKnobsPerPedal - 1) + 1 == paramIndex::order, "pedals end before order");
static_assert (paramIndex::bandSolo (numBands - 1) + 1 == paramIndex::lfoShape (0), "bands end where the LFOs start");
static_assert (paramIndex::lfoTarget (numLfos - 1) + 1 == paramIndex::input, "LFOs end before the globals");
static_assert (paramIndex::order == 24 && paramIndex::bandGain (0) == 25 && paramIndex::lfoShape (0) == 37
                   && paramIndex::input == 49 && paramIndex::bypass == 52,
               "host indices are part of saved sessions: they never move");
static_assert (paramTable[(size_t) paramIndex::knob (4, 1)].id.view() == "p4_k1");
static_assert (paramTable[(size_t) paramIndex::lfoTarget (2)].id.view() == "l2_target");
static_assert (paramTable[(size_t) paramIndex::bandSolo (3)].name.view() == "Solo Agudos altos");

/** The identifier of the parameter at a host index. */
juce::String paramId (int index);
juce::String knobParamId (int pedal, int knob);
juce::String pedalOnParamId (int pedal);

/** Sets a parameter to a real value as one complete host gesture. The value is snapped to
    the parameter's legal values, which also clamps it to the range; NaN sets the default.
    Message thread. */
void setAsGesture (juce::RangedAudioParameter& parameter, float realValue);

/** Choice lists of the LFO parameters. */
juce::StringArray lfoShapeChoices();
juce::StringArray lfoRateChoices();
juce::StringArray lfoTargetChoices();
/** The texts of a choice parameter's list (empty for none). */
juce::StringArray choicesOf (ParamChoices list);

/** value * 100 rounded half to even, then " %". */
juce::String percentText (float value, int maximumLength = 0);
/** One decimal, "+" when positive, then " dB". */
juce::String decibelText (float value, int maximumLength = 0);

/** Every parameter of paramTable in host-index order (no groups, version hint 1). */
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

/** Factorial-base code 0..719 <-> chain permutation (pedal index per chain position).
    decodeOrder clamps codes outside 0..719. */
PedalOrder decodeOrder (int code) noexcept;
int encodeOrder (const PedalOrder& permutation) noexcept;
} // namespace kesto
