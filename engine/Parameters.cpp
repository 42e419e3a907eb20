// Parameter layout, identifier scheme, value texts and the order code.
#include "engine/Parameters.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kesto
{
const std::array<const char*, numPedals> pedalNames { "BRASA", "POLVO", "MAREA", "GRAVEDAD", "REBOTE", "NIEBLA" };

const std::array<std::array<const char*, numKnobsPerPedal>, numPedals> knobLabels { {
    { "DRIVE", "TONO", "MEZCLA" },
    { "WOW", "RUIDO", "EDAD" },
    { "VELOC.", "PROF.", "ANCHO" },
    { "TONO", "FORMA", "MEZCLA" },
    { "TIEMPO", "REPET.", "OSCURO" },
    { "TAMANO", "BRILLO", "MEZCLA" },
} };

const std::array<const char*, numBands> bandNames { "Graves", "Medios", "Agudos", "Agudos altos" };

const std::array<float, numKnobSlots> defaultKnobValues {
    0.69f, 0.42f, 0.82f, // BRASA
    0.56f, 0.27f, 0.63f, // POLVO
    0.33f, 0.65f, 0.78f, // MAREA
    0.16f, 0.50f, 0.67f, // GRAVEDAD
    0.44f, 0.58f, 0.37f, // REBOTE
    0.75f, 0.48f, 0.56f, // NIEBLA
};

void setAsGesture (juce::RangedAudioParameter& parameter, float realValue)
{
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (realValue));
    parameter.endChangeGesture();
}

juce::String knobParamId (int pedal, int knob) { return "p" + juce::String (pedal) + "_k" + juce::String (knob); }
juce::String pedalOnParamId (int pedal) { return "p" + juce::String (pedal) + "_on"; }

juce::StringArray lfoShapeChoices() { return { "Seno", "Triangulo", "Cuadrada", "Aleatorio" }; }
juce::StringArray lfoRateChoices() { return { "1/16", "1/8", "1/4", "1/2", "1 compas", "2 compases" }; }

juce::StringArray lfoTargetChoices()
{
    juce::StringArray list { "Sin asignar" };
    for (int p = 0; p < numPedals; ++p)
        for (int k = 0; k < numKnobsPerPedal; ++k)
            list.add (juce::String (pedalNames[(size_t) p]) + " - " + knobLabels[(size_t) p][(size_t) k]);
    return list;
}

juce::String percentText (float value, int)
{
    // nearbyint rounds halves to even in the default rounding mode.
    return juce::String (static_cast<int> (std::nearbyint (static_cast<double> (value) * 100.0))) + " %";
}

juce::String decibelText (float value, int)
{
    char text[32];
    std::snprintf (text, sizeof (text), value > 0.0f ? "+%.1f dB" : "%.1f dB", static_cast<double> (value));
    return text;
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    using namespace juce;
    AudioProcessorValueTreeState::ParameterLayout layout;
    const auto percent = AudioParameterFloatAttributes().withStringFromValueFunction (percentText);
    const auto decibel = AudioParameterFloatAttributes().withStringFromValueFunction (decibelText);

    for (int p = 0; p < numPedals; ++p)
    {
        layout.add (std::make_unique<AudioParameterBool> (ParameterID { pedalOnParamId (p), 1 },
                                                          String (pedalNames[(size_t) p]) + " encendido", false));
        for (int k = 0; k < numKnobsPerPedal; ++k)
            layout.add (std::make_unique<AudioParameterFloat> (
                ParameterID { knobParamId (p, k), 1 },
                String (pedalNames[(size_t) p]) + " " + knobLabels[(size_t) p][(size_t) k],
                NormalisableRange<float> (0.0f, 1.0f, 0.0001f),
                defaultKnobValues[(size_t) (p * numKnobsPerPedal + k)], percent));
    }

    layout.add (std::make_unique<AudioParameterInt> (ParameterID { "order", 1 }, "Orden de pedales", 0, numOrders - 1, 0));

    for (int b = 0; b < numBands; ++b)
    {
        const String id = "b" + String (b);
        const String band = bandNames[(size_t) b];
        layout.add (std::make_unique<AudioParameterFloat> (ParameterID { id + "_gain", 1 }, "Banda " + band,
                                                           NormalisableRange<float> (-24.0f, 12.0f, 0.01f), 0.0f, decibel));
        layout.add (std::make_unique<AudioParameterBool> (ParameterID { id + "_mute", 1 }, "Mute " + band, false));
        layout.add (std::make_unique<AudioParameterBool> (ParameterID { id + "_solo", 1 }, "Solo " + band, false));
    }

    const int defaultShapes[numLfos] { 0, 1, 3 };
    const int defaultRates[numLfos] { 2, 3, 1 };
    for (int i = 0; i < numLfos; ++i)
    {
        const String id = "l" + String (i);
        const String name = "LFO " + String (i + 1) + " ";
        layout.add (std::make_unique<AudioParameterChoice> (ParameterID { id + "_shape", 1 }, name + "forma",
                                                            lfoShapeChoices(), defaultShapes[i]));
        layout.add (std::make_unique<AudioParameterChoice> (ParameterID { id + "_rate", 1 }, name + "ritmo",
                                                            lfoRateChoices(), defaultRates[i]));
        layout.add (std::make_unique<AudioParameterFloat> (ParameterID { id + "_depth", 1 }, name + "profundidad",
                                                           NormalisableRange<float> (0.0f, 1.0f, 0.001f), 0.0f, percent));
        layout.add (std::make_unique<AudioParameterChoice> (ParameterID { id + "_target", 1 }, name + "destino",
                                                            lfoTargetChoices(), 0));
    }

    layout.add (std::make_unique<AudioParameterFloat> (ParameterID { "input", 1 }, "Entrada",
                                                       NormalisableRange<float> (-24.0f, 24.0f, 0.01f), 0.0f, decibel));
    layout.add (std::make_unique<AudioParameterFloat> (ParameterID { "output", 1 }, "Salida",
                                                       NormalisableRange<float> (-24.0f, 12.0f, 0.01f), 0.0f, decibel));
    layout.add (std::make_unique<AudioParameterFloat> (ParameterID { "mix", 1 }, "Mix",
                                                       NormalisableRange<float> (0.0f, 1.0f, 0.001f), 1.0f, percent));
    layout.add (std::make_unique<AudioParameterBool> (ParameterID { "bypass", 1 }, "Bypass", false));
    return layout;
}

PedalOrder decodeOrder (int code) noexcept
{
    code = std::clamp (code, 0, numOrders - 1);
    int remaining[numPedals] { 0, 1, 2, 3, 4, 5 };
    int count = numPedals;
    PedalOrder chain {};
    const int weights[numPedals] { 120, 24, 6, 2, 1, 1 };
    for (int i = 0; i < numPedals; ++i)
    {
        const int index = (i == numPedals - 1) ? 0 : code / weights[i];
        code -= index * weights[i];
        chain[(size_t) i] = remaining[index];
        for (int j = index; j < count - 1; ++j)
            remaining[j] = remaining[j + 1];
        --count;
    }
    return chain;
}

int encodeOrder (const PedalOrder& permutation) noexcept
{
    int remaining[numPedals] { 0, 1, 2, 3, 4, 5 };
    int count = numPedals;
    int code = 0;
    const int weights[numPedals] { 120, 24, 6, 2, 1, 0 };
    for (int i = 0; i < numPedals; ++i)
    {
        int index = 0;
        while (index < count && remaining[index] != permutation[(size_t) i])
            ++index;
        if (index == count)
            return 0; // not a permutation: fall back to the identity chain
        code += index * weights[i];
        for (int j = index; j < count - 1; ++j)
            remaining[j] = remaining[j + 1];
        --count;
    }
    return code;
}
} // namespace kesto
