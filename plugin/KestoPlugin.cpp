// The plug-in's editor factory and the framework's entry point.
#include "plugin/KestoPlugin.h"

#include <utility>

#include "editor/KestoEditor.h"

juce::AudioProcessorEditor* KestoPlugin::createEditor()
{
    auto* editor = new KestoEditor (*this);
    windowIcon = wrapperType == wrapperType_Standalone ? std::make_unique<StandaloneWindowIcon> (*editor) : nullptr;
    return editor;
}

juce::AudioProcessorParameter* KestoPlugin::getBypassParameter() const
{
    return wrapperType == wrapperType_LV2 ? nullptr : KestoProcessor::getBypassParameter();
}

void KestoPlugin::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    KestoProcessor::processBlock (buffer, midi);
    keepLv2BufferLength (buffer);
}

void KestoPlugin::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    KestoProcessor::processBlockBypassed (buffer, midi);
    keepLv2BufferLength (buffer);
}

/** The framework's LV2 wrapper hands over its own buffer, cut to each block's length over the
    same memory; but a block longer than the one before (not only longer than prepared) makes it
    allocate new memory, on the audio thread. Set back to the full length its memory is laid out
    for (same channel stride, so no sample moves and nothing is allocated), the buffer takes the
    next block of any length up to that. */
void KestoPlugin::keepLv2BufferLength (juce::AudioBuffer<float>& buffer) const noexcept
{
    const int channels = buffer.getNumChannels();
    if (wrapperType != wrapperType_LV2 || channels < 2)
        return;
    const auto stride = buffer.getReadPointer (1) - buffer.getReadPointer (0);
    if (stride <= buffer.getNumSamples() || stride % 4 != 0)
        return;
    for (int c = 2; c < channels; ++c)
        if (buffer.getReadPointer (c) - buffer.getReadPointer (c - 1) != stride)
            return;
    buffer.setSize (channels, (int) stride, false, false, true);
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
    return soundSession.named (captureState());
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    auto* plugin = new KestoPlugin();
    lastCreated = plugin;
    return plugin;
}
