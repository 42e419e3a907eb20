// Parameter layout, identifier scheme, value texts and the order code.
#include "engine/Parameters.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kesto
{
// The begin/end pair around the single set makes the host see one complete gesture. NaN takes the
// default's real value, since NaN has no normalised position to convert to.
void setAsGesture (juce::RangedAudioParameter& parameter, float realValue)
{
    if (std::isnan (realValue)) // no range holds it: the parameter's default instead
        realValue = parameter.convertFrom0to1 (parameter.getDefaultValue());
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (realValue));
    parameter.endChangeGesture();
}

juce::String paramId (int index)
{
    jassert (index >= 0 && index < paramIndex::count);
    // The view carries its own length, so the String is built from pointer and size; an identifier
    // of all 24 characters leaves no terminator in the array.
    const auto id = paramTable[(size_t) index].id.view();
    return juce::String (id.data(), id.size());
}

juce::String knobParamId (int pedal, int knob) { return paramId (paramIndex::knob (pedal, knob)); }
juce::String pedalOnParamId (int pedal) { return paramId (paramIndex::pedalOn (pedal)); }

namespace
{
// Only the host column of each ChoiceText goes into the list; the panel labels are left out.
template <size_t n>
juce::StringArray hostTexts (const std::array<ChoiceText, n>& texts)
{
    juce::StringArray list;
    for (const auto& t : texts)
        list.add (t.host);
    return list;
}
} // namespace

juce::StringArray lfoShapeChoices() { return hostTexts (lfoShapeTexts); }
juce::StringArray lfoRateChoices() { return hostTexts (lfoRateTexts); }

juce::StringArray lfoTargetChoices()
{
    // Index 0 means no target, and knob slot s sits at index s + 1 in pedal-major order: pedal 1,
    // knob 2 is slot 5, index 6, "POLVO - EDAD". That makes 19 entries, as the lfoTarget specs
    // expect.
    juce::StringArray list { "Sin asignar" };
    for (int p = 0; p < numPedals; ++p)
        for (int k = 0; k < numKnobsPerPedal; ++k)
            list.add (juce::String (pedalNames[(size_t) p]) + " - " + knobLabels[(size_t) p][(size_t) k]);
    return list;
}

// The second argument, the maximum length, is ignored. Example: 0.125 gives 12.5, which rounds to
// 12, so the text is "12 %".
juce::String percentText (float value, int)
{
    // nearbyint rounds halves to even in the default rounding mode.
    return juce::String (static_cast<int> (std::nearbyint (static_cast<double> (value) * 100.0))) + " %";
}

// Only values above zero get the sign: 3 gives "+3.0 dB", 0 gives "0.0 dB" and -6 gives "-6.0 dB".
juce::String decibelText (float value, int)
{
    char text[32];
    std::snprintf (text, sizeof (text), value > 0.0f ? "+%.1f dB" : "%.1f dB", static_cast<double> (value));
    return text;
}

namespace
{
juce::String toString (const SpecText& text) { return juce::String (text.chars.data(), (size_t) text.length); }

std::unique_ptr<juce::RangedAudioParameter> createParameter (const ParamSpec& spec)
{
    using namespace juce;
    // Every identifier gets version hint 1.
    const ParameterID id { toString (spec.id), 1 };
    const auto name = toString (spec.name);
    switch (spec.kind)
    {
        case ParamKind::toggle:
            // A toggle's default is stored as a float, so anything above 0.5 counts as on.
            return std::make_unique<AudioParameterBool> (id, name, spec.defaultValue > 0.5f);
        case ParamKind::integer:
            return std::make_unique<AudioParameterInt> (id, name, (int) spec.minimum, (int) spec.maximum, (int) spec.defaultValue);
        case ParamKind::real:
        {
            auto attributes = AudioParameterFloatAttributes();
            // ParamText::framework keeps the default attributes, with no text function of its own.
            if (spec.text == ParamText::percent)
                attributes = attributes.withStringFromValueFunction (percentText);
            else if (spec.text == ParamText::decibel)
                attributes = attributes.withStringFromValueFunction (decibelText);
            return std::make_unique<AudioParameterFloat> (id, name, NormalisableRange<float> (spec.minimum, spec.maximum, spec.step),
                                                          spec.defaultValue, attributes);
        }
        case ParamKind::choice:
        {
            const auto choices = choicesOf (spec.choices);
            // A choice spec stores its last index as its maximum, so the list must hold exactly
            // maximum + 1 texts.
            jassert (choices.size() == (int) spec.maximum + 1);
            return std::make_unique<AudioParameterChoice> (id, name, choices, (int) spec.defaultValue);
        }
    }
    return {};
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    // Specs are added in table order, and that order is the host index order.
    for (const auto& spec : paramTable)
        layout.add (createParameter (spec));
    return layout;
}

PedalOrder decodeOrder (int code) noexcept
{
    // Clamping keeps every digit below the number of pedals still left, so index never leaves
    // remaining.
    code = std::clamp (code, 0, numOrders - 1);
    // Pedals not yet placed are kept in ascending order; after each pick, the shift below closes
    // the gap.
    int remaining[numPedals] { 0, 1, 2, 3, 4, 5 };
    int count = numPedals;
    PedalOrder chain {};
    // The weights are 5! down to 1!. The last position always takes the only pedal left, at index
    // 0. Example: 719 gives digits 5, 4, 3, 2, 1, which yields the chain {5, 4, 3, 2, 1, 0}.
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

// This inverts decodeOrder. Each digit is the pedal's position among the pedals not yet placed,
// and the last weight is 0 because only one pedal remains. A pedal that is repeated or out of
// range is never found.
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

juce::StringArray choicesOf (ParamChoices list)
{
    switch (list)
    {
        case ParamChoices::lfoShape: return lfoShapeChoices();
        case ParamChoices::lfoRate: return lfoRateChoices();
        case ParamChoices::lfoTarget: return lfoTargetChoices();
        // none, and any other unlisted value, yields an empty list.
        case ParamChoices::none: break;
    }
    return {};
}

} // namespace kesto
