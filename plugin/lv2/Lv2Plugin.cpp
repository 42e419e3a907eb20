// KESTO as an LV2 plug-in.
// The framework's X11 declarations, for its plug-in message thread.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "plugin/lv2/Lv2Plugin.h"

#include <cmath>
#include <cstring>
#include <limits>

// The LV2 atom helpers' macros declare their loop variables in parentheses.
#if defined(__GNUC__)
 #pragma GCC diagnostic ignored "-Wparentheses"
#endif
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/time/time.h>

#include <juce_audio_plugin_client/utility/juce_LinuxMessageThread.h>

namespace kesto::lv2
{
// ---------------------------------------------------------------------------------------------
Lv2PlayHead::Lv2PlayHead (const LV2_URID_Map& map)
{
    // Every URID is mapped once here, so read only compares integers while the audio runs.
    const auto urid = [&map] (const char* uri) { return map.map (map.handle, uri); };
    object = urid (LV2_ATOM__Object);
    blank = urid (LV2_ATOM__Blank);
    position = urid (LV2_TIME__Position);
    atomInt = urid (LV2_ATOM__Int);
    atomLong = urid (LV2_ATOM__Long);
    atomFloat = urid (LV2_ATOM__Float);
    atomDouble = urid (LV2_ATOM__Double);
    frameKey = urid (LV2_TIME__frame);
    speedKey = urid (LV2_TIME__speed);
    barKey = urid (LV2_TIME__bar);
    beatKey = urid (LV2_TIME__beat);
    beatUnitKey = urid (LV2_TIME__beatUnit);
    beatsPerBarKey = urid (LV2_TIME__beatsPerBar);
    bpmKey = urid (LV2_TIME__beatsPerMinute);
}

void Lv2PlayHead::read (const LV2_Atom_Sequence& sequence) noexcept
{
    // Reads an Int, Long, Float or Double atom whose size covers its body and converts it to the
    // field's type; any other type, a short atom, a non-finite value or a magnitude of 1e15 or
    // more leaves the field unchanged, e.g. a Float bpm of 120 sets bpm to 120.0 while a String
    // bpm is ignored.
    const auto numeric = [this] (const LV2_Atom* atom, auto& into)
    {
        using T = std::remove_reference_t<decltype (into)>;
        if (atom == nullptr)
            return;
        double value = std::numeric_limits<double>::quiet_NaN();
        if (atom->type == atomInt && atom->size >= sizeof (int32_t))
            value = reinterpret_cast<const LV2_Atom_Int*> (atom)->body;
        else if (atom->type == atomLong && atom->size >= sizeof (int64_t))
            value = (double) reinterpret_cast<const LV2_Atom_Long*> (atom)->body;
        else if (atom->type == atomFloat && atom->size >= sizeof (float))
            value = reinterpret_cast<const LV2_Atom_Float*> (atom)->body;
        else if (atom->type == atomDouble && atom->size >= sizeof (double))
            value = reinterpret_cast<const LV2_Atom_Double*> (atom)->body;
        if (std::isfinite (value) && std::abs (value) < 1.0e15)
            into = (T) value;
    };

    // Every Position object in the sequence is applied in order, so the last one wins for each key
    // it carries, and keys a message lacks keep their earlier values.
    LV2_ATOM_SEQUENCE_FOREACH (&sequence, event)
    {
        // Objects may come typed as Object or as Blank; both have the same body.
        if (event->body.type != object && event->body.type != blank)
            continue;
        const auto* message = reinterpret_cast<const LV2_Atom_Object*> (&event->body);
        if (message->body.otype != position)
            continue;
        const LV2_Atom *atomFrame = nullptr, *atomSpeed = nullptr, *atomBar = nullptr, *atomBeat = nullptr,
                       *atomBeatUnit = nullptr, *atomBeatsPerBar = nullptr, *atomBpm = nullptr;
        lv2_atom_object_get (message, frameKey, &atomFrame, speedKey, &atomSpeed, barKey, &atomBar, beatKey, &atomBeat,
                             beatUnitKey, &atomBeatUnit, beatsPerBarKey, &atomBeatsPerBar, bpmKey, &atomBpm, 0);
        numeric (atomFrame, frame);
        numeric (atomSpeed, speed);
        numeric (atomBar, bar);
        numeric (atomBeat, beat);
        numeric (atomBeatUnit, beatUnit);
        numeric (atomBeatsPerBar, beatsPerBar);
        numeric (atomBpm, bpm);
        // Any non-zero speed, negative included, counts as playing, and the first Position
        // received makes the play head report at all.
        playing = speed != 0.0;
        known = true;
    }
}

void Lv2PlayHead::advance (uint32_t frames, double sampleRate) noexcept
{
    // The rate is kept even while stopped, so getPosition can turn frames into seconds.
    sampleRateForTime = sampleRate;
    if (! known || ! playing)
        return;
    // Hosts send a position when the transport jumps or changes speed; between those it runs on.
    frame += (int64_t) std::llround (frames * speed);
    // E.g. 512 frames at speed 1, 120 bpm and 48000 Hz add 512 frames and 512 * 120 / 2880000 =
    // 0.0213 beats.
    beat += frames * speed * bpm / (60.0 * sampleRate);
}

juce::Optional<juce::AudioPlayHead::PositionInfo> Lv2PlayHead::getPosition() const
{
    // Until a Position has arrived the play head reports nothing rather than zeros.
    if (! known)
        return {};
    PositionInfo info;
    if (bpm > 0.0)
        info.setBpm (bpm);
    // time:beat counts beats of the time signature's unit; the processor reads quarter notes.
    info.setPpqPosition (beatUnit > 0.0 ? beat * 4.0 / beatUnit : beat);
    info.setIsPlaying (playing);
    info.setBarCount (bar);
    info.setTimeInSamples (frame);
    info.setTimeInSeconds ((double) frame / sampleRateForTime);
    // The signature is reported only when both parts are at least 1; fractions are truncated.
    if (beatsPerBar >= 1.0 && beatUnit >= 1.0)
        info.setTimeSignature (TimeSignature { (int) beatsPerBar, (int) beatUnit });
    return info;
}

// ---------------------------------------------------------------------------------------------
struct Lv2Plugin::MessageThread
{
    // SharedResourcePointer gives all instances alive at once one MessageThread, created with the
    // first and released with the last.
    juce::SharedResourcePointer<juce::MessageThread> thread;
};

namespace
{
// Takes the host's maxBlockLength option only when it is a positive 32-bit Int; otherwise, or when
// no options come, it returns fallback. The option list ends at a zero key.
int maxBlockFrom (const LV2_Feature* const* features, const LV2_URID_Map& map, int fallback)
{
    const auto* options = findFeature<LV2_Options_Option> (features, LV2_OPTIONS__options);
    if (options == nullptr)
        return fallback;
    const auto maxKey = map.map (map.handle, LV2_BUF_SIZE__maxBlockLength);
    const auto intType = map.map (map.handle, LV2_ATOM__Int);
    for (auto* o = options; o->key != 0; ++o)
        if (o->key == maxKey && o->type == intType && o->size == sizeof (int32_t) && o->value != nullptr)
            if (const auto value = *static_cast<const int32_t*> (o->value); value > 0)
                return value;
    return fallback;
}
} // namespace

Lv2Plugin::Lv2Plugin (double rate, const LV2_URID_Map& map, const LV2_Feature* const* features)
    : messageThread (std::make_unique<MessageThread>()),
      sampleRate (rate),
      maxBlock (maxBlockFrom (features, map, 8192)),
      stateKey (map.map (map.handle, (juce::String (KESTO_LV2_URI) + stateKeySuffix).toRawUTF8())),
      atomString (map.map (map.handle, LV2_ATOM__String)),
      midiEvent (map.map (map.handle, LV2_MIDI__MidiEvent)),
      playHead (map)
{
    // The wrapper type is set only around this construction, so the processor reports LV2 (its
    // createEditor then makes no window icon) and later creations are not marked so.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_LV2);
    plugin = std::make_unique<KestoPlugin>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

    const auto& all = plugin->getParameters();
    // Port n drives the n-th entry of getParameters, so that list must have paramIndex's order and
    // length.
    jassert (all.size() == paramIndex::count);
    for (int i = 0; i < paramIndex::count; ++i)
    {
        // Pointers to the parameter and its raw value are cached so run reaches them without
        // lookups by ID.
        parameters[(size_t) i] = dynamic_cast<juce::RangedAudioParameter*> (all[i]);
        rawValues[(size_t) i] = plugin->getParameterTree().getRawParameterValue (paramId (i));
        // Ports the host leaves at their defaults do not override a state it restores first.
        lastPortValues[(size_t) i].store (rawValues[(size_t) i]->load());
    }
    // Reserving room once lets readMidi add its bounded number of short events during run without
    // the buffer growing.
    midi.ensureSize ((size_t) midiBytesReserved);
    // The processor reads the transport from playHead, which run updates before and during
    // processing.
    plugin->setPlayHead (&playHead);
    plugin->setRateAndBufferSizeDetails (sampleRate, maxBlock);
    // 30 times a second, timerCallback passes the host's port changes on to the parameters'
    // listeners on the message thread.
    startTimerHz (30);
}

Lv2Plugin::~Lv2Plugin()
{
    // The timer stops before the processor goes, so no tick touches a destroyed parameter.
    stopTimer();
    plugin.reset();
}

void Lv2Plugin::connect (uint32_t index, void* data) noexcept
{
    for (int c = 0; c < port::numAudioChannels; ++c)
    {
        if (index == port::audioIn (c))
            inputs[(size_t) c] = static_cast<const float*> (data);
        else if (index == port::audioOut (c))
            outputs[(size_t) c] = static_cast<float*> (data);
    }
    // parameterOf is negative for ports that are not parameters, which then fall through to the
    // fixed ports; any other index is ignored.
    if (const int parameter = port::parameterOf (index); parameter >= 0)
        controlPorts[(size_t) parameter] = static_cast<const float*> (data);
    else if (index == port::enabled)
        enabledPort = static_cast<const float*> (data);
    else if (index == port::latency)
        latencyPort = static_cast<float*> (data);
    else if (index == port::control)
        controlSequence = static_cast<const LV2_Atom_Sequence*> (data);
}

void Lv2Plugin::activate()
{
    // The processor gets the constructor's rate and maxBlock, and run never hands it more than
    // maxBlock frames at once.
    plugin->prepareToPlay (sampleRate, maxBlock);
}

void Lv2Plugin::deactivate()
{
    plugin->releaseResources();
}

void Lv2Plugin::applyPorts() noexcept
{
    // One bit per parameter, indexed by its position in the table.
    juce::uint64 changed = 0;
    for (size_t i = 0; i < controlPorts.size(); ++i)
    {
        if (controlPorts[i] == nullptr)
            continue;
        const float value = *controlPorts[i];
        // A value the parameter cannot hold leaves it as it is.
        if (! std::isfinite (value) || value == lastPortValues[i].load (std::memory_order_relaxed))
            continue;
        lastPortValues[i].store (value, std::memory_order_relaxed);
        // The parameter clamps and snaps; the processor reads the raw value, which its tree
        // would otherwise take from the parameter's listener calls (with a lock). A port that
        // only echoes what the parameter holds (the window's own writes coming back through
        // the host) changes nothing and tells nobody.
        auto* parameter = parameters[i];
        const float normalised = parameter->convertTo0to1 (value);
        // E.g. if the parameter snaps 2.4 to 2 and already holds 2, nothing is written and no
        // listener is told.
        if (parameter->convertFrom0to1 (normalised) == rawValues[i]->load (std::memory_order_relaxed))
            continue;
        parameter->setValue (normalised);
        // Read back through getValue so the raw value is the clamped, snapped value the parameter
        // keeps.
        rawValues[i]->store (parameter->convertFrom0to1 (parameter->getValue()), std::memory_order_relaxed);
        changed |= juce::uint64 { 1 } << i;
    }
    if (changed != 0)
        changedByHost.fetch_or (changed, std::memory_order_release);
}

void Lv2Plugin::readMidi (const LV2_Atom_Sequence& sequence) noexcept
{
    int events = 0;
    LV2_ATOM_SEQUENCE_FOREACH (&sequence, event)
    {
        // Channel messages only (at most three bytes): the processor reads no other, and the
        // reserved room never has to grow.
        if (event->body.type != midiEvent || event->body.size == 0 || event->body.size > 3)
            continue;
        // Events beyond maxMidiEventsPerBlock are dropped, together with the rest of the sequence.
        if (++events > maxMidiEventsPerBlock)
            break;
        // The processor acts on a block's MIDI at its start.
        midi.addEvent (LV2_ATOM_BODY_CONST (&event->body), (int) event->body.size, 0);
    }
}

void Lv2Plugin::run (uint32_t frames) noexcept
{
    // Cleared only here, so when a run is longer than maxBlock each slice receives the same
    // events.
    midi.clear();
    if (controlSequence != nullptr)
    {
        // The host's position for this block goes in before processing, so the first slice sees
        // it.
        playHead.read (*controlSequence);
        readMidi (*controlSequence);
    }
    applyPorts();

    for (uint32_t done = 0; done < frames;)
    {
        // E.g. 10000 frames with maxBlock 8192 are processed as 8192 and then 1808.
        const auto n = std::min<uint32_t> (frames - done, (uint32_t) maxBlock);
        float* channels[port::numAudioChannels] {};
        bool connected = true;
        for (size_t c = 0; c < (size_t) port::numAudioChannels; ++c)
        {
            // Processing works in place on the output buffers; if any output is unconnected, the
            // rest of the call is left unprocessed.
            connected = connected && outputs[c] != nullptr;
            if (! connected)
                break;
            channels[c] = outputs[c] + done;
            // An unconnected input is processed as silence; otherwise it is copied into the output
            // unless the host passed the same buffer for both.
            if (inputs[c] == nullptr)
                std::memset (channels[c], 0, n * sizeof (float));
            else if (inputs[c] + done != channels[c])
                std::memmove (channels[c], inputs[c] + done, n * sizeof (float)); // the host may overlap them
        }
        if (! connected)
            break;
        juce::AudioBuffer<float> buffer (channels, port::numAudioChannels, (int) n);
        // Below 0.5 means bypassed; without an enabled port the block is always processed.
        if (enabledPort != nullptr && *enabledPort < 0.5f)
            plugin->processBlockBypassed (buffer, midi);
        else
            plugin->processBlock (buffer, midi);
        // The play head moves on by the frames of this slice only, so the next slice sees a later
        // position.
        playHead.advance (n, sampleRate);
        done += n;
    }
    // Written after processing, so the port reports the latency of the blocks just run.
    if (latencyPort != nullptr)
        *latencyPort = (float) plugin->getLatencySamples();
}

void Lv2Plugin::timerCallback()
{
    // The exchange takes and clears all bits in one step, so a bit that run sets afterwards waits
    // for the next tick.
    const auto changed = changedByHost.exchange (0, std::memory_order_acquire);
    for (int i = 0; i < paramIndex::count; ++i)
        if ((changed & (juce::uint64 { 1 } << i)) != 0)
            parameters[(size_t) i]->sendValueChangedMessageToListeners (parameters[(size_t) i]->getValue());
}

LV2_State_Status Lv2Plugin::save (LV2_State_Store_Function store, LV2_State_Handle handle)
{
    juce::MemoryBlock block;
    {
        // The state takes the values the ports set from the raw values, not from the tree.
        const juce::ScopedLock lock (treeLock);
        // Restore takes the same lock, so a save never reads a state that is only partly restored.
        plugin->getStateInformation (block);
    }
    // Stored as base64 text in an atom String whose size counts the terminating null, flagged as
    // plain data that may move between machines.
    const auto text = block.toBase64Encoding();
    return store (handle, stateKey, text.toRawUTF8(), text.getNumBytesAsUTF8() + 1, atomString,
                  LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
}

LV2_State_Status Lv2Plugin::restore (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle)
{
    size_t size = 0;
    uint32_t type = 0, flags = 0;
    const auto* data = static_cast<const char*> (retrieve (handle, stateKey, &size, &type, &flags));
    // Each failure returns its own LV2 status, and the processor's state stays untouched.
    if (data == nullptr)
        return LV2_STATE_ERR_NO_PROPERTY;
    if (type != atomString)
        return LV2_STATE_ERR_BAD_TYPE;
    juce::MemoryBlock block;
    // strnlen keeps the read within size, whether or not the host's text is null-terminated.
    if (! block.fromBase64Encoding (juce::String::fromUTF8 (data, (int) ::strnlen (data, size))))
        return LV2_STATE_ERR_UNKNOWN;
    const juce::ScopedLock lock (treeLock);
    plugin->setStateInformation (block.getData(), (int) block.getSize());
    return LV2_STATE_SUCCESS;
}

// ---------------------------------------------------------------------------------------------
namespace
{
Lv2Plugin& self (LV2_Handle handle) { return *static_cast<Lv2Plugin*> (handle); }

LV2_State_Status saveState (LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle state, uint32_t,
                            const LV2_Feature* const*)
{
    return self (handle).save (store, state);
}

LV2_State_Status restoreState (LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle state,
                               uint32_t, const LV2_Feature* const*)
{
    return self (handle).restore (retrieve, state);
}
} // namespace

// The entries follow LV2_Descriptor's order: URI, instantiate, connect_port, activate, run,
// deactivate, cleanup and extension_data.
const LV2_Descriptor Lv2Plugin::descriptor {
    KESTO_LV2_URI,
    [] (const LV2_Descriptor*, double rate, const char*, const LV2_Feature* const* features) -> LV2_Handle
    {
        const auto* map = findFeature<LV2_URID_Map> (features, LV2_URID__map);
        // Without urid:map there is nothing to map the URIs with; the negated test rejects a NaN
        // rate as well as a non-positive one.
        if (map == nullptr || ! (rate > 0.0))
            return nullptr;
        return new Lv2Plugin (rate, *map, features);
    },
    [] (LV2_Handle handle, uint32_t index, void* data) { self (handle).connect (index, data); },
    [] (LV2_Handle handle) { self (handle).activate(); },
    [] (LV2_Handle handle, uint32_t frames) { self (handle).run (frames); },
    [] (LV2_Handle handle) { self (handle).deactivate(); },
    [] (LV2_Handle handle) { delete static_cast<Lv2Plugin*> (handle); },
    [] (const char* uri) -> const void*
    {
        // Only the state interface is offered; its function table is static and lives as long as
        // the library.
        static const LV2_State_Interface state { saveState, restoreState };
        return std::strcmp (uri, LV2_STATE__interface) == 0 ? &state : nullptr;
    },
};
} // namespace kesto::lv2

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    // The library holds a single plug-in at index 0; every other index returns null, which ends
    // the host's listing.
    return index == 0 ? &kesto::lv2::Lv2Plugin::descriptor : nullptr;
}
