// The plug-in's editor factory and the framework's entry point.
#include "plugin/KestoPlugin.h"

#include "editor/KestoEditor.h"

juce::AudioProcessorEditor* KestoPlugin::createEditor()
{
    return new KestoEditor (*this);
}

PresetState KestoPlugin::captureSound() const
{
    auto s = captureState();
    s.name = soundSession.name;
    s.subtitle = soundSession.subtitle;
    return s;
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new KestoPlugin();
}
