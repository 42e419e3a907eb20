// The plug-in's editor factory and the framework's entry point.
#include "plugin/KestoPlugin.h"

#include <utility>

#include "editor/KestoEditor.h"

juce::AudioProcessorEditor* KestoPlugin::createEditor()
{
    return new KestoEditor (*this);
}

juce::AudioProcessorParameter* KestoPlugin::getBypassParameter() const
{
    return wrapperType == wrapperType_LV2 ? nullptr : KestoProcessor::getBypassParameter();
}

namespace
{
thread_local KestoPlugin* lastCreated = nullptr;
}

KestoPlugin* KestoPlugin::takeLastCreated() noexcept
{
    return std::exchange (lastCreated, nullptr);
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
    auto* plugin = new KestoPlugin();
    lastCreated = plugin;
    return plugin;
}
