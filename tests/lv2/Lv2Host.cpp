// The tests' LV2 host.
#include "Lv2Host.h"

#include <dlfcn.h>
#include <pthread.h>

#include <cmath>
#include <cstring>
#include <stdexcept>

#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/midi/midi.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>

// The allocator's and the mutexes' entry points, counted on a thread while it counts. Sanitizers
// bring their own allocator, which these would bypass: under them nothing is replaced.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define KESTO_LV2HOST_NO_COUNT 1
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
  // Clang reports sanitizers through __has_feature instead of the GCC macros, so the same switch
  // is set here, memory sanitizer included.
  #define KESTO_LV2HOST_NO_COUNT 1
 #endif
#endif

namespace
{
// Per thread, so only the thread that called allocations::start() counts; allocations and locks on
// other threads in the meantime are not seen.
thread_local bool counting = false;
thread_local int counted = 0, lockCount = 0;

// Called from each replaced allocation entry point; outside a start()/stop() window it does
// nothing.
inline void note() noexcept
{
    if (counting)
        ++counted;
}
} // namespace

#ifndef KESTO_LV2HOST_NO_COUNT
// The C library's own allocator entry points, so the replacements below forward to them instead of
// calling themselves.
extern "C" void* __libc_malloc (size_t);
extern "C" void* __libc_calloc (size_t, size_t);
extern "C" void* __libc_realloc (void*, size_t);
namespace
{
using MutexCall = int (*) (pthread_mutex_t*);

// RTLD_NEXT finds the next definition after this one, i.e. the library's mutex function rather
// than the replacement in this file.
MutexCall next (const char* name)
{
    return reinterpret_cast<MutexCall> (dlsym (RTLD_NEXT, name));
}

// Found before any test counts (the look-up itself allocates), or on first use.
MutexCall realLock = next ("pthread_mutex_lock");
MutexCall realTryLock = next ("pthread_mutex_trylock");
} // namespace

// Each call counts as one allocation; free is not replaced, so releases are never counted.
extern "C" void* malloc (size_t size)
{
    note();
    return __libc_malloc (size);
}
extern "C" void* calloc (size_t n, size_t size)
{
    note();
    return __libc_calloc (n, size);
}
extern "C" void* realloc (void* p, size_t size)
{
    note();
    return __libc_realloc (p, size);
}
// Every lock taken while counting is counted, whether or not it would block; the look-up here
// covers a call made before the static initialiser above has run.
extern "C" int pthread_mutex_lock (pthread_mutex_t* mutex) noexcept
{
    if (counting)
        ++lockCount;
    if (realLock == nullptr)
        realLock = next ("pthread_mutex_lock");
    return realLock (mutex);
}
// A trylock counts the same as a lock, even when it fails to take the mutex.
extern "C" int pthread_mutex_trylock (pthread_mutex_t* mutex) noexcept
{
    if (counting)
        ++lockCount;
    if (realTryLock == nullptr)
        realTryLock = next ("pthread_mutex_trylock");
    return realTryLock (mutex);
}
#endif

namespace lv2host
{
namespace allocations
{
// Under sanitizers nothing calls note() and the lock functions are not replaced, so stop() and
// locks() then always give 0; this tells the caller whether a 0 means anything.
bool countable()
{
#ifdef KESTO_LV2HOST_NO_COUNT
    return false;
#else
    return true;
#endif
}

// Both counts are reset before counting starts, so a window never includes an earlier one.
void start()
{
    counted = 0;
    lockCount = 0;
    counting = true;
}

// The lock count is left as it is, so locks() still reports this window until the next start().
int stop()
{
    counting = false;
    return counted;
}

int locks()
{
    return lockCount;
}
} // namespace allocations

namespace
{
// The position of a character in this string is the six-bit value it stands for.
const std::string alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
}

// Writes the byte count in decimal, a dot, then one character per six bits, taking bits least
// significant first across the bytes. For the single byte 0x05 the groups are bits 0-5 (value 5,
// 'E') and bits 6-7 (value 0, '.'), giving "1.E.".
std::string encodeFrameworkBase64 (const std::string& bytes)
{
    std::string text = std::to_string (bytes.size()) + ".";
    // The last group may be short: 8 bits give groups at bits 0 and 6, the second holding 2 bits.
    const size_t bits = bytes.size() * 8;
    for (size_t at = 0; at < bits; at += 6)
    {
        int value = 0;
        for (size_t b = 0; b < 6 && at + b < bits; ++b)
            value |= (((unsigned char) bytes[(at + b) / 8] >> ((at + b) % 8)) & 1) << b;
        text += alphabet[(size_t) value];
    }
    return text;
}

// Text without a dot gives an empty string; a prefix with no digits makes std::stoul throw.
// Characters outside the alphabet are skipped.
std::string decodeFrameworkBase64 (const std::string& text)
{
    const auto dot = text.find ('.');
    if (dot == std::string::npos)
        return {};
    // The prefix alone sets the size: bits beyond it are dropped, and bytes the text does not
    // reach stay zero, so only set bits need OR-ing.
    std::string bytes ((size_t) std::stoul (text.substr (0, dot)), '\0');
    size_t bit = 0;
    for (size_t i = dot + 1; i < text.size(); ++i)
    {
        const auto value = alphabet.find (text[i]);
        if (value == std::string::npos)
            continue;
        // Six bits at a time, least significant first, into a little-endian bit stream.
        for (int b = 0; b < 6 && bit / 8 < bytes.size(); ++b, ++bit)
            if ((value >> b) & 1)
                bytes[bit / 8] = (char) (bytes[bit / 8] | (1 << (bit % 8)));
    }
    return bytes;
}

UridMap::UridMap()
{
    // The handles point at this object, so the feature structs are only valid while it stays at
    // this address.
    mapData.handle = this;
    mapData.map = [] (LV2_URID_Map_Handle h, const char* uri) { return static_cast<UridMap*> (h)->map (uri); };
    unmapData.handle = this;
    unmapData.unmap = [] (LV2_URID_Unmap_Handle h, LV2_URID u) { return static_cast<UridMap*> (h)->unmap (u); };
}

// Ids are handed out from 1 in first-seen order, and emplace keeps an existing entry: mapping "a",
// "b", "a" gives 1, 2, 1. LV2 reserves 0 for no id, and it is never issued.
LV2_URID UridMap::map (const char* uri)
{
    const auto [it, added] = ids.emplace (uri, (LV2_URID) uris.size() + 1);
    if (added)
        uris.push_back (uri);
    return it->second;
}

const char* UridMap::unmap (LV2_URID urid) const
{
    // Id n is stored at uris[n - 1]; 0 and ids never issued give nullptr.
    return urid >= 1 && urid <= uris.size() ? uris[urid - 1].c_str() : nullptr;
}

World::World (const std::string& bundleDir, bool loadDescription)
{
    world = lilv_world_new();
    // The bundle is given as a directory URI, hence the trailing slash.
    LilvNode* bundle = lilv_new_file_uri (world, nullptr, (bundleDir + "/").c_str());
    lilv_world_load_bundle (world, bundle);
    lilv_node_free (bundle);
    LilvNode* uri = lilv_new_uri (world, KESTO_LV2_URI);
    kesto = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
    lilv_node_free (uri);
    // Only the given bundle is loaded, so the plug-in must be in it.
    if (kesto == nullptr)
        throw std::runtime_error ("no " KESTO_LV2_URI " in " + bundleDir);
    if (loadDescription)
        lilv_world_load_resource (world, lilv_plugin_get_uri (kesto));
}

World::~World()
{
    // The plug-in pointer belongs to the world and is invalid after this.
    lilv_world_free (world);
}

Instance::Instance (const World& w, double sampleRate) : world (w)
{
    lv2_atom_forge_init (&forge, urids.mapFeature());
    // The values point at members, so they must live as long as the instance; the all-zero entry
    // ends the list.
    options = {
        { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), urids.map (LV2_ATOM__Int), &blockLength },
        { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__sequenceSize), sizeof (int32_t), urids.map (LV2_ATOM__Int), &sequenceSize },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };
    mapFeature = { LV2_URID__map, urids.mapFeature() };
    unmapFeature = { LV2_URID__unmap, urids.unmapFeature() };
    optionsFeature = { LV2_OPTIONS__options, options.data() };
    boundedFeature = { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    // The list ends with nullptr; the same features are passed again to state save and restore.
    features = { &mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, nullptr };

    instance = lilv_plugin_instantiate (world.plugin(), sampleRate, features.data());
    if (instance == nullptr)
        throw std::runtime_error ("the plug-in did not instantiate");

    // control holds sequenceSize bytes in 8-byte elements; run() gives the forge control.size() *
    // 8 bytes.
    control.assign ((size_t) sequenceSize / 8, 0);
    // Two buffers each way; a third audio port of either direction makes at() throw.
    audioIn.assign (2, std::vector<float> (maxBlock));
    audioOut.assign (2, std::vector<float> (maxBlock));
    const auto* plugin = world.plugin();
    const uint32_t numPorts = lilv_plugin_get_num_ports (plugin);
    controls.assign (numPorts, 0.0f);
    std::vector<float> defaults (numPorts, 0.0f);
    lilv_plugin_get_port_ranges_float (plugin, nullptr, nullptr, defaults.data());
    LilvNode* audio = world.uri (LV2_CORE__AudioPort);
    LilvNode* controlClass = world.uri (LV2_CORE__ControlPort);
    LilvNode* input = world.uri (LV2_CORE__InputPort);
    int audioInputs = 0, audioOutputs = 0;
    for (uint32_t i = 0; i < numPorts; ++i)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index (plugin, i);
        symbols.push_back (lilv_node_as_string (lilv_port_get_symbol (plugin, port)));
        indexBySymbol[symbols.back()] = i;
        const bool isInput = lilv_port_is_a (plugin, port, input);
        void* data = nullptr;
        if (lilv_port_is_a (plugin, port, audio))
            data = isInput ? audioIn.at ((size_t) audioInputs++).data() : audioOut.at ((size_t) audioOutputs++).data();
        else if (lilv_port_is_a (plugin, port, controlClass))
            data = &(controls[i] = std::isnan (defaults[i]) ? 0.0f : defaults[i]);
        else
            data = control.data(); // the atom input
        // Each control port is bound to its own slot in controls, so a write through port()
        // reaches the plug-in at the next run.
        lilv_instance_connect_port (instance, i, data);
    }
    // world.uri makes a new node each time, hence freed here.
    for (auto* n : { audio, controlClass, input })
        lilv_node_free (n);
    // Activated only after every port is connected.
    lilv_instance_activate (instance);
}

Instance::~Instance()
{
    lilv_instance_deactivate (instance);
    lilv_instance_free (instance);
}

float& Instance::port (const std::string& symbol)
{
    const auto found = indexBySymbol.find (symbol);
    if (found == indexBySymbol.end())
        throw std::runtime_error ("no port " + symbol);
    // Audio ports have symbols too, but their slots in controls are not connected, so writing one
    // has no effect.
    return controls[found->second];
}

void Instance::sendPosition (double bpm, double beat, bool playing)
{
    // Only recorded; it is sent at the next run(), and a later call before then replaces it.
    positionPending = true;
    positionBpm = bpm;
    positionBeat = beat;
    positionPlaying = playing;
}

// frames must not exceed maxBlock, the size of the audio buffers. The atom sequence is rebuilt on
// each call, with every event at frame 0.
void Instance::run (const float* left, const float* right, uint32_t frames)
{
    lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (control.data()), control.size() * 8);
    LV2_Atom_Forge_Frame sequence;
    lv2_atom_forge_sequence_head (&forge, &sequence, 0);
    if (positionPending)
    {
        lv2_atom_forge_frame_time (&forge, 0);
        LV2_Atom_Forge_Frame object;
        lv2_atom_forge_object (&forge, &object, 0, urids.map (LV2_TIME__Position));
        lv2_atom_forge_key (&forge, urids.map (LV2_TIME__beatsPerMinute));
        lv2_atom_forge_float (&forge, (float) positionBpm);
        lv2_atom_forge_key (&forge, urids.map (LV2_TIME__beat));
        lv2_atom_forge_double (&forge, positionBeat);
        lv2_atom_forge_key (&forge, urids.map (LV2_TIME__beatUnit));
        // The beat unit is fixed at 4; speed is 1 when playing and 0 when stopped.
        lv2_atom_forge_int (&forge, 4);
        lv2_atom_forge_key (&forge, urids.map (LV2_TIME__speed));
        lv2_atom_forge_float (&forge, positionPlaying ? 1.0f : 0.0f);
        lv2_atom_forge_pop (&forge, &object);
        positionPending = false;
    }
    for (const auto& message : pendingMidi)
    {
        lv2_atom_forge_frame_time (&forge, 0);
        lv2_atom_forge_atom (&forge, (uint32_t) message.size(), urids.map (LV2_MIDI__MidiEvent));
        lv2_atom_forge_write (&forge, message.data(), (uint32_t) message.size());
    }
    pendingMidi.clear();
    lv2_atom_forge_pop (&forge, &sequence);

    std::memcpy (audioIn[0].data(), left, frames * sizeof (float));
    std::memcpy (audioIn[1].data(), right, frames * sizeof (float));
    // Only the plug-in's run is inside the counting window, not the forging or the copies above.
    allocations::start();
    lilv_instance_run (instance, frames);
    lastRunLocks = allocations::locks();
    lastRunAllocations = allocations::stop();
}

LilvState* Instance::saveState()
{
    // The caller owns the returned state and frees it with lilv_state_free.
    return lilv_state_new_from_instance (world.plugin(), instance, urids.mapFeature(), nullptr, nullptr, nullptr,
                                         nullptr, nullptr, nullptr, 0, features.data());
}

void Instance::restoreState (LilvState* state)
{
    lilv_state_restore (state, instance, nullptr, nullptr, 0, features.data());
}

LilvState* Instance::stateFromString (const char* text)
{
    return lilv_state_new_from_string (world.get(), urids.mapFeature(), text);
}

bool Instance::restoreStateFile (const std::string& blob)
{
    // The encoded blob uses only digits, a dot and alphabet characters, none of which need
    // escaping inside the Turtle string literal.
    const auto text = std::string (R"(@prefix atom: <http://lv2plug.in/ns/ext/atom#> .
@prefix lv2: <http://lv2plug.in/ns/lv2core#> .
@prefix pset: <http://lv2plug.in/ns/ext/presets#> .
@prefix state: <http://lv2plug.in/ns/ext/state#> .
<urn:test:state> a pset:Preset ; lv2:appliesTo <)" KESTO_LV2_URI R"(> ;
  state:state [ <)" KESTO_LV2_URI R"(:StateString> ")")
                      + encodeFrameworkBase64 (blob) + "\" ] .\n";
    LilvState* state = stateFromString (text.c_str());
    // False when lilv could not parse the text into a state.
    if (state == nullptr)
        return false;
    restoreState (state);
    lilv_state_free (state);
    return true;
}

std::string Instance::savedBlob()
{
    // Calls the plug-in's own state save, without lilv, to get the raw property value.
    const auto* state = static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (instance, LV2_STATE__interface));
    if (state == nullptr)
        return {};
    struct Found
    {
        UridMap* urids;
        std::string text;
    } found { &urids, {} };
    state->save (lilv_instance_get_handle (instance),
                 [] (LV2_State_Handle handle, uint32_t key, const void* value, size_t size, uint32_t type, uint32_t)
                 {
                     auto& f = *static_cast<Found*> (handle);
                     // Only the StateString property stored as a string is kept, up to its first
                     // NUL; a second store of it replaces the first.
                     if (std::strcmp (f.urids->unmap (key), KESTO_LV2_URI ":StateString") == 0
                         && std::strcmp (f.urids->unmap (type), LV2_ATOM__String) == 0)
                         f.text.assign (static_cast<const char*> (value), strnlen (static_cast<const char*> (value), size));
                     return LV2_STATE_SUCCESS;
                 },
                 &found, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features.data());
    // If nothing was stored the text is empty, has no dot, and the result is empty too.
    return decodeFrameworkBase64 (found.text);
}
} // namespace lv2host
