// The editor's one door into the processor.
#include "editor/ProcessorLink.h"

#include "engine/KestoProcessor.h"

namespace kui
{

ProcessorLink::ProcessorLink (KestoProcessor& p) : processor (p) {}

float ProcessorLink::value (const juce::String& id) const
{
    const auto* v = rawValue (id);
    return v != nullptr ? v->load() : 0.0f;
}

const std::atomic<float>* ProcessorLink::rawValue (const juce::String& id) const
{
    return processor.getParameterTree().getRawParameterValue (id);
}

juce::RangedAudioParameter* ProcessorLink::parameter (const juce::String& id) const
{
    return processor.getParameterTree().getParameter (id);
}

void ProcessorLink::setValue (const juce::String& id, float realValue)
{
    processor.setParameterValue (id, realValue);
}

void ProcessorLink::setPedalOrder (const kesto::PedalOrder& order)
{
    processor.setPedalOrder (order);
}

float ProcessorLink::modulatedKnob (int knobSlot) const
{
    return processor.getPublished().modulatedKnob[(size_t) knobSlot].load();
}

float ProcessorLink::pedalLevel (int pedal) const
{
    return processor.getPublished().pedalLevel[(size_t) pedal].load();
}

float ProcessorLink::tempo() const
{
    return processor.getPublished().tempo.load();
}

double ProcessorLink::sampleRate() const
{
    const auto rate = processor.getCurrentSampleRate();
    return rate > 0.0 ? rate : 48000.0;
}

UiSettings& ProcessorLink::uiTree()
{
    return processor.uiTree;
}

const UiSettings& ProcessorLink::uiTree() const
{
    return processor.uiTree;
}

} // namespace kui
