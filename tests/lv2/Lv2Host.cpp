// The tests' LV2 host.
#include "Lv2Host.h"

#include <cstring>
#include <stdexcept>

#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/patch/patch.h>

// The allocator's entry points, counted on a thread while it counts. Sanitizers bring their own
// allocator, which these would bypass: under them nothing is replaced.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define KESTO_LV2HOST_NO_COUNT 1
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
  #define KESTO_LV2HOST_NO_COUNT 1
 #endif
#endif

namespace
{
thread_local bool counting = false;
thread_local int counted = 0;

inline void note() noexcept
{
    if (counting)
        ++counted;
}
} // namespace

#ifndef KESTO_LV2HOST_NO_COUNT
extern "C" void* __libc_malloc (size_t);
extern "C" void* __libc_calloc (size_t, size_t);
extern "C" void* __libc_realloc (void*, size_t);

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
#endif

namespace lv2host
{
namespace allocations
{
bool countable()
{
#ifdef KESTO_LV2HOST_NO_COUNT
    return false;
#else
    return true;
#endif
}

void start()
{
    counted = 0;
    counting = true;
}

int stop()
{
    counting = false;
    return counted;
}
} // namespace allocations

UridMap::UridMap()
{
    mapData.handle = this;
    mapData.map = [] (LV2_URID_Map_Handle h, const char* uri) { return static_cast<UridMap*> (h)->map (uri); };
    unmapData.handle = this;
    unmapData.unmap = [] (LV2_URID_Unmap_Handle h, LV2_URID u) { return static_cast<UridMap*> (h)->unmap (u); };
}

LV2_URID UridMap::map (const char* uri)
{
    const auto [it, added] = ids.emplace (uri, (LV2_URID) uris.size() + 1);
    if (added)
        uris.push_back (uri);
    return it->second;
}

const char* UridMap::unmap (LV2_URID urid) const
{
    return urid >= 1 && urid <= uris.size() ? uris[urid - 1].c_str() : nullptr;
}

World::World (const std::string& bundleDir, bool loadDescription)
{
    world = lilv_world_new();
    LilvNode* bundle = lilv_new_file_uri (world, nullptr, (bundleDir + "/").c_str());
    lilv_world_load_bundle (world, bundle);
    lilv_node_free (bundle);
    LilvNode* uri = lilv_new_uri (world, KESTO_LV2_URI);
    kesto = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
    lilv_node_free (uri);
    if (kesto == nullptr)
        throw std::runtime_error ("no " KESTO_LV2_URI " in " + bundleDir);
    if (loadDescription)
        lilv_world_load_resource (world, lilv_plugin_get_uri (kesto)); // its dsp.ttl
}

World::~World()
{
    lilv_world_free (world);
}

Instance::Instance (const World& w, double sampleRate) : world (w)
{
    lv2_atom_forge_init (&forge, urids.mapFeature());
    options = {
        { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), urids.map (LV2_ATOM__Int), &blockLength },
        { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__sequenceSize), sizeof (int32_t), urids.map (LV2_ATOM__Int), &sequenceSize },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };
    mapFeature = { LV2_URID__map, urids.mapFeature() };
    unmapFeature = { LV2_URID__unmap, urids.unmapFeature() };
    optionsFeature = { LV2_OPTIONS__options, options.data() };
    boundedFeature = { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    features = { &mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, nullptr };

    instance = lilv_plugin_instantiate (world.plugin(), sampleRate, features.data());
    if (instance == nullptr)
        throw std::runtime_error ("the plug-in did not instantiate");

    control.assign ((size_t) sequenceSize / 8, 0);
    notify.assign ((size_t) sequenceSize / 8, 0);
    audioIn.assign (2, std::vector<float> (maxBlock));
    audioOut.assign (2, std::vector<float> (maxBlock));
    const auto connect = [&] (const char* symbol, void* data)
    {
        LilvNode* s = lilv_new_string (world.get(), symbol);
        const LilvPort* port = lilv_plugin_get_port_by_symbol (world.plugin(), s);
        lilv_node_free (s);
        if (port == nullptr)
            throw std::runtime_error (std::string ("no port ") + symbol);
        lilv_instance_connect_port (instance, lilv_port_get_index (world.plugin(), port), data);
    };
    connect ("audio_in_1", audioIn[0].data());
    connect ("audio_in_2", audioIn[1].data());
    connect ("audio_out_1", audioOut[0].data());
    connect ("audio_out_2", audioOut[1].data());
    connect ("in", control.data());
    connect ("out", notify.data());
    connect ("enabled", &enabledPort);
    connect ("freeWheeling", &freeWheelingPort);
    connect ("latency", &latencyPort);
    lilv_instance_activate (instance);
}

Instance::~Instance()
{
    lilv_instance_deactivate (instance);
    lilv_instance_free (instance);
}

std::string Instance::propertyUri (const std::string& id) const
{
    return std::string (KESTO_LV2_URI) + ":" + id;
}

void Instance::set (const std::string& id, const std::string& type, double value)
{
    pending.push_back ({ false, id, type, value });
}

void Instance::get (const std::optional<std::string>& id)
{
    pending.push_back ({ true, id.value_or (""), "", 0.0 });
}

void Instance::writeControl()
{
    lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (control.data()), control.size() * 8);
    LV2_Atom_Forge_Frame sequence;
    lv2_atom_forge_sequence_head (&forge, &sequence, 0);
    for (const auto& p : pending)
    {
        lv2_atom_forge_frame_time (&forge, 0);
        LV2_Atom_Forge_Frame object;
        lv2_atom_forge_object (&forge, &object, 0, urids.map (p.isGet ? LV2_PATCH__Get : LV2_PATCH__Set));
        if (! p.id.empty())
        {
            lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__property));
            lv2_atom_forge_urid (&forge, urids.map (propertyUri (p.id).c_str()));
        }
        if (! p.isGet)
        {
            lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__value));
            if (p.type == "Bool")
                lv2_atom_forge_bool (&forge, p.value > 0.5);
            else if (p.type == "Int")
                lv2_atom_forge_int (&forge, (int32_t) p.value);
            else
                lv2_atom_forge_float (&forge, (float) p.value);
        }
        lv2_atom_forge_pop (&forge, &object);
    }
    lv2_atom_forge_pop (&forge, &sequence);
    pending.clear();
}

std::vector<Message> Instance::readNotify()
{
    std::vector<Message> messages;
    const auto* sequence = reinterpret_cast<const LV2_Atom_Sequence*> (notify.data());
    if (sequence->atom.type != urids.map (LV2_ATOM__Sequence))
        return messages;
    const std::string prefix = propertyUri ("");
    LV2_ATOM_SEQUENCE_FOREACH (sequence, event)
    {
        if (event->body.type != urids.map (LV2_ATOM__Object))
            continue;
        const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);
        if (object->body.otype != urids.map (LV2_PATCH__Set))
            continue;
        const LV2_Atom* property = nullptr;
        const LV2_Atom* value = nullptr;
        lv2_atom_object_get (object, urids.map (LV2_PATCH__property), &property, urids.map (LV2_PATCH__value), &value, 0);
        if (property == nullptr || value == nullptr || property->type != urids.map (LV2_ATOM__URID))
            continue;
        Message m;
        m.id = urids.unmap (reinterpret_cast<const LV2_Atom_URID*> (property)->body);
        if (m.id.rfind (prefix, 0) == 0)
            m.id = m.id.substr (prefix.size());
        const std::string type = urids.unmap (value->type);
        m.type = type.substr (type.find ('#') + 1);
        if (m.type == "Float")
            m.value = reinterpret_cast<const LV2_Atom_Float*> (value)->body;
        else if (m.type == "Int" || m.type == "Bool")
            m.value = reinterpret_cast<const LV2_Atom_Int*> (value)->body;
        messages.push_back (m);
    }
    return messages;
}

std::vector<Message> Instance::run (const float* left, const float* right, uint32_t frames)
{
    writeControl();
    auto* out = reinterpret_cast<LV2_Atom*> (notify.data());
    out->type = urids.map (LV2_ATOM__Chunk);
    out->size = (uint32_t) (notify.size() * 8 - sizeof (LV2_Atom));
    std::memcpy (audioIn[0].data(), left, frames * sizeof (float));
    std::memcpy (audioIn[1].data(), right, frames * sizeof (float));
    allocations::start();
    lilv_instance_run (instance, frames);
    lastRunAllocations = allocations::stop();
    return readNotify();
}

LilvState* Instance::saveState()
{
    return lilv_state_new_from_instance (world.plugin(), instance, urids.mapFeature(), nullptr, nullptr, nullptr,
                                         nullptr, nullptr, nullptr, 0, features.data());
}

void Instance::restoreState (LilvState* state)
{
    lilv_state_restore (state, instance, nullptr, nullptr, 0, features.data());
}
} // namespace lv2host
