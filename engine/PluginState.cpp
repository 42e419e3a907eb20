// XML-in-binary state with the UI tree as the last child element.
#include "engine/PluginState.h"

void PluginState::save (juce::AudioProcessorValueTreeState& parameters, const juce::ValueTree& uiTree,
                        juce::MemoryBlock& destData)
{
    auto state = parameters.copyState();
    for (int i = state.getNumChildren(); --i >= 0;)
        if (state.getChild (i).hasType ("UI"))
            state.removeChild (i, nullptr);
    state.appendChild (uiTree.createCopy(), nullptr);

    if (auto xml = state.createXml())
        juce::AudioProcessor::copyXmlToBinary (*xml, destData);
}

bool PluginState::restore (juce::AudioProcessorValueTreeState& parameters, juce::ValueTree& uiTree,
                           const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return false;

    const auto xml = juce::AudioProcessor::getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr || ! xml->hasTagName (parameters.state.getType()))
        return false;

    auto restored = juce::ValueTree::fromXml (*xml);
    if (! restored.isValid())
        return false;

    const auto ui = restored.getChildWithName ("UI");
    if (ui.isValid())
    {
        uiTree.copyPropertiesAndChildrenFrom (ui.createCopy(), nullptr);
        restored.removeChild (ui, nullptr);
    }
    parameters.replaceState (restored);
    return true;
}
