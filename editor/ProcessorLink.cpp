// The editor's one door into the processor.
#include "editor/ProcessorLink.h"

#include <cmath>

#include "engine/KestoProcessor.h"
#include "presets/SoundSession.h"

namespace kui
{

// Sets up one gesture-holder counter per processor parameter, indexed by host index. The recorder
// is given a reader that returns a parameter's real value by index.
ProcessorLink::ProcessorLink (EditorHost& host)
    : processor (host.getProcessor()), library (host.getPresetLibrary()), sounds (host.getSoundSession()),
      gestureHolders ((size_t) processor.getParameters().size()),
      recorder (host.getEditHistory(), [this] (int index) { return value (index); })
{
}

ProcessorLink::~ProcessorLink()
{
    // Any parameter whose counter is still above zero gets exactly one endChangeGesture, however
    // many holders it had. This keeps the host from being left with an unmatched begin.
    for (size_t i = 0; i < gestureHolders.size(); ++i)
        if (gestureHolders[i] > 0)
            processor.getParameters()[(int) i]->endChangeGesture();
}

float ProcessorLink::value (const juce::String& id) const
{
    // An unknown id has no raw value, so it reads as 0 rather than failing.
    const auto* v = rawValue (id);
    return v != nullptr ? v->load() : 0.0f;
}

const std::atomic<float>* ProcessorLink::rawValue (const juce::String& id) const
{
    return processor.getParameterTree().getRawParameterValue (id);
}

MidiMap::Binding ProcessorLink::midiBinding (int index) const { return processor.getMidiMap().bindingOf (index); }
void ProcessorLink::learnMidi (int index) { processor.learnMidi (index); }
void ProcessorLink::cancelMidiLearn() { processor.cancelMidiLearn(); }
int ProcessorLink::midiLearning() const { return processor.getMidiMap().armedParameter(); }
int ProcessorLink::finishMidiLearn() { return processor.finishMidiLearn(); }
void ProcessorLink::forgetMidi (int index) { processor.forgetMidi (index); }
void ProcessorLink::setMidiSwitchMode (int index, MidiMap::SwitchMode mode) { processor.setMidiSwitchMode (index, mode); }

juce::RangedAudioParameter* ProcessorLink::parameter (const juce::String& id) const
{
    return processor.getParameterTree().getParameter (id);
}

void ProcessorLink::setValue (const juce::String& id, float realValue)
{
    auto* p = parameter (id);
    if (p == nullptr)
        return;
    const auto index = p->getParameterIndex();
    // The recorder brackets every write: willWrite before it and didWrite after it, on every path
    // through this method.
    recorder.willWrite (index);
    // While a hold is open on this parameter, the write goes straight to setValueNotifyingHost
    // with no begin or end of its own, so it joins the open gesture instead of nesting a new one.
    if (gestureHolders[(size_t) index] > 0)
        writeWithoutGesture (*p, realValue);
    else
        processor.setParameterValue (id, realValue);
    recorder.didWrite (index);
}

bool ProcessorLink::holdGesture (int index)
{
    auto* p = parameter (kesto::paramId (index));
    if (p == nullptr)
        return false;
    // The post-increment means only the 0 to 1 step begins a host gesture. Example: a drag holds
    // (0→1, begin), a wheel burst holds (1→2, nothing), the drag lets go (2→1), the wheel lets go
    // (1→0, end).
    if (gestureHolders[(size_t) p->getParameterIndex()]++ == 0)
        p->beginChangeGesture();
    return recorder.holdOpened();
}

void ProcessorLink::releaseGesture (int index, bool edit)
{
    // A release on a counter already at zero neither goes negative nor ends a gesture.
    if (auto* p = parameter (kesto::paramId (index)))
        if (auto& holders = gestureHolders[(size_t) p->getParameterIndex()]; holders > 0 && --holders == 0)
            p->endChangeGesture();
    // holdClosed is reached even for an unknown index, so every hold's release reaches the
    // recorder.
    recorder.holdClosed (edit);
}

bool ProcessorLink::holdsValue (int index, float realValue) const
{
    const auto id = kesto::paramId (index);
    const auto* p = parameter (id);
    // Converting to 0..1 and back snaps the value to what the parameter can actually hold, and
    // that is compared with the current value. A NaN or an unknown parameter reports true.
    return p == nullptr || std::isnan (realValue) || p->convertFrom0to1 (p->convertTo0to1 (realValue)) == value (id);
}

void ProcessorLink::writeHeld (int index, float realValue)
{
    if (auto* p = parameter (kesto::paramId (index)))
    {
        recorder.willWrite (index);
        writeWithoutGesture (*p, realValue);
        recorder.didWrite (index);
    }
}

void ProcessorLink::writeWithoutGesture (juce::RangedAudioParameter& p, float realValue)
{
    // A NaN value writes nothing and notifies no one.
    if (! std::isnan (realValue))
        p.setValueNotifyingHost (p.convertTo0to1 (realValue));
}

void ProcessorLink::setPedalOrder (const kesto::PedalOrder& order)
{
    // The order is recorded under the single order parameter's index, like any other write.
    recorder.willWrite (kesto::paramIndex::order);
    processor.setPedalOrder (order);
    recorder.didWrite (kesto::paramIndex::order);
}

float ProcessorLink::modulatedKnob (int knobSlot) const
{
    return processor.getPublished().modulatedKnob[(size_t) knobSlot].load();
}

float ProcessorLink::pedalLevel (int pedal) const
{
    return processor.getPublished().pedalLevel[(size_t) pedal].load();
}

// When the host reports a tempo, its published atomic is read. Otherwise the processor's player
// tempo is read directly, so a newly set value shows even with no audio running.
float ProcessorLink::tempo() const
{
    // The player's own tempo is shown as soon as it is set, whether or not audio runs.
    return hostSetsTempo() ? processor.getPublished().tempo.load() : (float) processor.getPlayerTempo();
}

bool ProcessorLink::hostSetsTempo() const
{
    return processor.getPublished().hostTempo.load();
}

void ProcessorLink::setPlayerTempo (double bpm)
{
    processor.setPlayerTempo (bpm);
}

double ProcessorLink::sampleRate() const
{
    const auto rate = processor.getCurrentSampleRate();
    // Before the processor has a sample rate (0), callers get 48000.
    return rate > 0.0 ? rate : 48000.0;
}

float ProcessorLink::lfoValue (int lfo) const
{
    return processor.getPublished().lfoValue[(size_t) lfo].load();
}

float ProcessorLink::loudness() const
{
    return processor.getPublished().loudness.load();
}

float ProcessorLink::historyEntry (int index) const
{
    // Masking with historySize - 1 wraps any index into the ring. With 512 entries, 515 reads
    // entry 3 and -1 reads entry 511.
    return processor.getPublished().history[(size_t) (index & (PublishedValues::historySize - 1))].load();
}

int ProcessorLink::historyWriteIndex() const
{
    return processor.getPublished().historyWriteIndex.load();
}

int ProcessorLink::readMonitor (const std::function<void (const float*, int)>& reader)
{
    auto& published = processor.getPublished();
    // The count is taken once, so samples pushed while reading wait for the next call.
    const auto waiting = published.monitorFifo.getNumReady();
    if (waiting < 1)
        return 0;
    // The ring may wrap, giving a second run from its start. When the scoped read is released, the
    // samples are marked read.
    const auto scope = published.monitorFifo.read (waiting);
    if (scope.blockSize1 > 0)
        reader (published.monitorBuffer.data() + scope.startIndex1, scope.blockSize1);
    if (scope.blockSize2 > 0)
        reader (published.monitorBuffer.data() + scope.startIndex2, scope.blockSize2);
    return waiting;
}

UiSettings& ProcessorLink::uiTree()
{
    return processor.uiTree;
}

const UiSettings& ProcessorLink::uiTree() const
{
    return processor.uiTree;
}

PresetLibrary& ProcessorLink::presets() { return library; }
SoundSession& ProcessorLink::session() { return sounds; }
const SoundSession& ProcessorLink::session() const { return sounds; }
// The processor's captured state gets the header's name and subtitle from the sound session.
PresetState ProcessorLink::captureSound() const { return sounds.named (processor.captureState()); }

float ProcessorLink::inputLevel() const
{
    return processor.getPublished().inputLevel.load();
}

float ProcessorLink::outputLevel() const
{
    return processor.getPublished().outputLevel.load();
}

} // namespace kui
