// The editor's one door into the processor and the plug-in: parameters, the published values it shows,
// the "UI" tree, the preset library and the header's sound session.
#pragma once

#include <atomic>
#include <functional>
#include <vector>

#include <juce_audio_processors/juce_audio_processors.h>

#include "editor/EditRecorder.h"
#include "editor/EditorHost.h"
#include "engine/MidiMap.h"
#include "engine/Parameters.h"
#include "engine/UiSettings.h"
#include "engine/PresetState.h"

namespace kui
{

/** Message thread only. The content's areas read and write the processor, the preset library
    and the sound session through this object (the editor shell itself only sizes itself from
    the processor's "UI" tree). Values are real (plain) values; writes are complete host
    gestures unless stated. */
class ProcessorLink
{
public:
    explicit ProcessorLink (EditorHost&);
    /** Ends every host gesture still held (the editor closes mid-drag). */
    ~ProcessorLink();

    /** The parameter's real value; 0 for an unknown id. */
    float value (const juce::String& id) const;
    /** The same by host index (kesto::paramIndex). */
    float value (int index) const { return value (kesto::paramId (index)); }
    /** Lock-free reference to the raw value, nullptr for an unknown id. */
    const std::atomic<float>* rawValue (const juce::String& id) const;
    juce::RangedAudioParameter* parameter (const juce::String& id) const;

    /** One complete change gesture; unknown ids do nothing. Inside a held gesture on the
        parameter the write is part of that gesture. */
    void setValue (const juce::String& id, float realValue);
    void setValue (int index, float realValue) { setValue (kesto::paramId (index), realValue); }
    /** Writes the permutation's order code as one gesture. */
    void setPedalOrder (const kesto::PedalOrder&);

    /** Held gestures (see HeldGesture), by host index: the host is told of the begin when the
        first holder takes a parameter and of the end when the last lets go, so a drag, a wheel
        burst and a knob's spin on one parameter never nest gestures. holdGesture says whether
        the hold is an edit (see EditRecorder), which its release hands back. */
    bool holdGesture (int index);
    void releaseGesture (int index, bool edit);
    /** Whether the parameter already holds this real value once snapped to its legal values. */
    bool holdsValue (int index, float realValue) const;
    /** Sets the value with host notification and no gesture calls of its own. */
    void writeHeld (int index, float realValue);

    /** Every write above is reported here, which makes the undo steps of the editor's edits. */
    EditRecorder& edits() noexcept { return recorder; }

    /** The knob values the audio thread publishes after LFO modulation (may be a block old). */
    float modulatedKnob (int knobSlot) const;
    /** The level of a pedal's output the audio thread publishes. */
    float pedalLevel (int pedal) const;
    /** The tempo REBOTE and the LFOs follow, in BPM: the host's as the audio thread last saw
        it when the host reports one, otherwise the player's own. */
    float tempo() const;
    /** Whether the host reports the tempo (the player's own is then not used). */
    bool hostSetsTempo() const;
    /** The player's own tempo, clamped to its range and saved with the state. */
    void setPlayerTempo (double bpm);
    double sampleRate() const;

    /** LFO n's current output (-1..1) as the audio thread last published it. */
    float lfoValue (int lfo) const;
    /** Output loudness in LUFS; -70 is the silence floor. */
    float loudness() const;
    /** The output peak history: 512 entries and the index of the next one to be written. */
    float historyEntry (int index) const;
    int historyWriteIndex() const;
    /** Hands every waiting monitor sample (mono output) to the reader in order, in at most
        two runs, and marks them read. Returns how many there were. */
    int readMonitor (const std::function<void (const float*, int)>& reader);

    /** Interface settings saved with the plug-in state ("scale", "lock<p>", ...). */
    UiSettings& uiTree();
    const UiSettings& uiTree() const;

    /** MIDI mappings by host index (see KestoProcessor's MIDI section). */
    MidiMap::Binding midiBinding (int index) const;
    void learnMidi (int index);
    void cancelMidiLearn();
    /** The parameter waiting for a controller, or -1. */
    int midiLearning() const;
    /** Binds a controller heard while learning: returns its parameter, or -1. */
    int finishMidiLearn();
    void forgetMidi (int index);
    void setMidiSwitchMode (int index, MidiMap::SwitchMode);

    PresetLibrary& presets();
    /** The sound name and subtitle the header shows, and the sound history. */
    SoundSession& session();
    const SoundSession& session() const;
    /** The live sound, named as the header shows it. */
    PresetState captureSound() const;
    /** The input and output peak levels (linear) the audio thread publishes. */
    float inputLevel() const;
    float outputLevel() const;

private:
    static void writeWithoutGesture (juce::RangedAudioParameter&, float realValue);

    KestoProcessor& processor;
    PresetLibrary& library;
    SoundSession& sounds;
    std::vector<int> gestureHolders; // by the processor's parameter index
    EditRecorder recorder;

    JUCE_DECLARE_NON_COPYABLE (ProcessorLink)
};

} // namespace kui
