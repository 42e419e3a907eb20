// The plug-in's editor factory and the framework's entry point.
#include "plugin/KestoPlugin.h"

#include "editor/KestoEditor.h"

juce::AudioProcessorEditor* KestoPlugin::createEditor()
{
    auto* editor = new KestoEditor (*this);
    windowIcon = wrapperType == wrapperType_Standalone ? std::make_unique<StandaloneWindowIcon> (*editor) : nullptr;
    return editor;
}

PresetState KestoPlugin::captureSound() const
{
    return soundSession.named (captureState());
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new KestoPlugin();
}
