// XML-in-binary state with the UI tree as the last child element.
#include "engine/PluginState.h"

#include <cmath>
#include <limits>

#include "engine/PlayerTempo.h"
#include "engine/SafeXml.h"

namespace
{
constexpr juce::uint32 magic = 0x21324356; // "VC2!", the framework's XML-in-binary mark

/** A value the parameters cannot hold ("nan", "inf", beyond a float) becomes the default. */
void replaceUnusableValues (juce::ValueTree& state, juce::AudioProcessorValueTreeState& parameters)
{
    static const juce::Identifier valueId ("value");
    for (auto child : state)
    {
        if (! child.hasProperty (valueId))
            continue;
        // Read here, and stored back as a number, so the framework never parses the text.
        const auto value = SafeXml::readNumber (child.getProperty (valueId).toString());
        if (std::isfinite (value) && std::abs (value) <= std::numeric_limits<float>::max())
            child.setProperty (valueId, value, nullptr);
        else if (auto* parameter = parameters.getParameter (child.getProperty ("id").toString()))
            child.setProperty (valueId, parameter->convertFrom0to1 (parameter->getDefaultValue()), nullptr);
        else
            child.removeProperty (valueId, nullptr);
    }
}

/** The tree skips a parameter whose restored real value equals its current one; but a host may
    have written any normalised value (a switch at 0.157 is off, like the restored 0), and would
    go on reading that. Each parameter is brought to exactly its restored value, and the host is
    told. */
void settleNormalisedValues (juce::AudioProcessorValueTreeState& parameters)
{
    for (auto* p : parameters.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
        {
            const auto* raw = parameters.getRawParameterValue (ranged->getParameterID());
            const float normalised = ranged->convertTo0to1 (raw->load());
            if (ranged->getValue() != normalised)
                ranged->setValueNotifyingHost (normalised);
        }
}
} // namespace

void PluginState::save (juce::AudioProcessorValueTreeState& parameters, const UiSettings& ui,
                        juce::MemoryBlock& destData)
{
    auto state = parameters.copyState();
    // The raw values are the ones the audio thread plays: MIDI and the LV2's ports write them
    // without passing through the tree's own bookkeeping, which would then keep an older value.
    for (auto child : state)
        if (const auto* raw = parameters.getRawParameterValue (child.getProperty ("id").toString()))
            child.setProperty ("value", raw->load(), nullptr);
    for (int i = state.getNumChildren(); --i >= 0;)
        if (state.getChild (i).hasType ("UI"))
            state.removeChild (i, nullptr);
    state.appendChild (ui.snapshot(), nullptr);

    if (auto xml = state.createXml())
        juce::AudioProcessor::copyXmlToBinary (*xml, destData);
}

std::unique_ptr<juce::XmlElement> PluginState::parseBlob (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return nullptr;
    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != magic)
        return nullptr;

    // The stored length is a claim: the text never runs past the bytes actually given.
    const auto claimed = juce::ByteOrder::littleEndianInt (bytes + 4);
    if (claimed == 0 || claimed >= 0x80000000u)
        return nullptr;
    const auto available = (juce::uint32) sizeInBytes - 8;
    return SafeXml::parse (bytes + 8, std::min (claimed, available));
}

bool PluginState::restore (juce::AudioProcessorValueTreeState& parameters, UiSettings& uiSettings,
                           const void* data, int sizeInBytes)
{
    const auto xml = parseBlob (data, sizeInBytes);
    // The root must be this program's own, spelt exactly.
    if (xml == nullptr || xml->getTagName() != parameters.state.getType().toString())
        return false;

    auto restored = juce::ValueTree::fromXml (*xml);
    if (! restored.isValid())
        return false;

    const auto ui = restored.getChildWithName ("UI");
    if (ui.isValid())
    {
        auto copy = ui.createCopy();
        // The scale and the tempo are read as numbers later: read them here, where their text is checked.
        for (const juce::Identifier name : { "scale", PlayerTempo::uiKey })
            if (copy.hasProperty (name))
            {
                const auto number = SafeXml::readNumber (copy.getProperty (name).toString());
                if (std::isfinite (number))
                    copy.setProperty (name, number, nullptr);
                else
                    copy.removeProperty (name, nullptr);
            }
        // A state saved before the sound's name was kept leaves the name shown as it is.
        uiSettings.replaceWith (copy, { UiSettings::soundName, UiSettings::soundSubtitle });
        restored.removeChild (ui, nullptr);
    }
    replaceUnusableValues (restored, parameters);
    parameters.replaceState (restored);
    settleNormalisedValues (parameters);
    return true;
}
