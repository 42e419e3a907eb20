// The LV2 entry point: the framework's LV2 plug-in, with what its wrapper leaves out for hosts
// that show parameters as properties (generic views, jalv):
// - it answers patch:Get with every value (or the one asked for);
// - it reports every value after instantiation and after a state restore;
// - switches go out as atom:Bool and choices as atom:Int, the types the bundle declares.
// The framework's descriptor is compiled under another name (CMakeLists.txt) and does the rest.
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

// The LV2 atom helpers' macros declare their loop variables in parentheses.
#if defined(__GNUC__)
 #pragma GCC diagnostic ignored "-Wparentheses"
#endif
#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/core/lv2.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include "plugin/KestoPlugin.h"

extern "C" const LV2_Descriptor* juceLv2Descriptor (uint32_t index);

namespace
{
const LV2_Descriptor& framework()
{
    return *juceLv2Descriptor (0);
}

/** Our view of one instance, found by the framework's handle. */
struct Instance
{
    LV2_Handle handle = nullptr;
    juce::AudioProcessor* processor = nullptr;
    uint32_t controlPort = 0, notifyPort = 0;
    const LV2_Atom_Sequence* control = nullptr;
    LV2_Atom_Sequence* notify = nullptr;

    LV2_URID atomObject = 0, atomBlank = 0, atomUrid = 0, atomFloat = 0, atomInt = 0, atomBool = 0;
    LV2_URID patchGet = 0, patchSet = 0, patchSubject = 0, patchProperty = 0, patchValue = 0, plugin = 0;
    std::vector<LV2_URID> parameterUrids; // by parameter index
    std::vector<LV2_URID> valueTypes;     // the atom type the bundle declares for each

    int indexOf (LV2_URID urid) const noexcept
    {
        for (size_t i = 0; i < parameterUrids.size(); ++i)
            if (parameterUrids[i] == urid)
                return (int) i;
        return -1;
    }

    bool isObject (const LV2_Atom& atom) const noexcept { return atom.type == atomObject || atom.type == atomBlank; }

    /** The framework's wrapper sends a parameter's value on its next block once told of it. */
    void report (int index) const
    {
        if (auto* parameter = processor->getParameters()[index])
            parameter->sendValueChangedMessageToListeners (parameter->getValue());
    }

    void reportAll() const
    {
        for (int i = 0; i < (int) parameterUrids.size(); ++i)
            report (i);
    }

    void answerGets() const
    {
        LV2_ATOM_SEQUENCE_FOREACH (control, event)
        {
            if (! isObject (event->body))
                continue;
            const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);
            if (object->body.otype != patchGet)
                continue;
            const LV2_Atom* subject = nullptr;
            const LV2_Atom* property = nullptr;
            lv2_atom_object_get (object, patchSubject, &subject, patchProperty, &property, 0);
            if (subject != nullptr
                && ! (subject->type == atomUrid && reinterpret_cast<const LV2_Atom_URID*> (subject)->body == plugin))
                continue; // about something else
            if (property == nullptr)
                reportAll();
            else if (property->type == atomUrid)
                if (const int index = indexOf (reinterpret_cast<const LV2_Atom_URID*> (property)->body); index >= 0)
                    report (index);
        }
    }

    /** The wrapper writes every value as atom:Float; switches and choices are declared as
        atom:Bool and atom:Int. Same size, so the value is retyped in place. */
    void retypeValues() const
    {
        LV2_ATOM_SEQUENCE_FOREACH (notify, event)
        {
            if (! isObject (event->body))
                continue;
            const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);
            if (object->body.otype != patchSet)
                continue;
            const LV2_Atom* property = nullptr;
            const LV2_Atom* value = nullptr;
            lv2_atom_object_get (object, patchProperty, &property, patchValue, &value, 0);
            if (property == nullptr || value == nullptr || property->type != atomUrid || value->type != atomFloat
                || value->size != sizeof (float))
                continue;
            const int index = indexOf (reinterpret_cast<const LV2_Atom_URID*> (property)->body);
            if (index < 0 || valueTypes[(size_t) index] == atomFloat)
                continue;
            auto* writable = const_cast<LV2_Atom*> (value);
            float real = 0.0f;
            std::memcpy (&real, writable + 1, sizeof real);
            const auto type = valueTypes[(size_t) index];
            const int32_t number = type == atomBool ? (real > 0.5f ? 1 : 0) : (int32_t) std::lround (real);
            writable->type = type;
            std::memcpy (writable + 1, &number, sizeof number);
        }
    }
};

// A fixed table, so that the audio thread finds its instance without a lock.
std::array<std::atomic<Instance*>, 256> registry {};

Instance* find (LV2_Handle handle) noexcept
{
    for (auto& slot : registry)
        if (auto* instance = slot.load (std::memory_order_acquire); instance != nullptr && instance->handle == handle)
            return instance;
    return nullptr;
}

const LV2_URID_Map* findMap (const LV2_Feature* const* features)
{
    for (auto f = features; f != nullptr && *f != nullptr; ++f)
        if (std::strcmp ((*f)->URI, LV2_URID__map) == 0)
            return static_cast<const LV2_URID_Map*> ((*f)->data);
    return nullptr;
}

Instance* makeInstance (LV2_Handle handle, juce::AudioProcessor& processor, const LV2_URID_Map& map)
{
    auto* instance = new Instance();
    const auto urid = [&map] (const char* uri) { return map.map (map.handle, uri); };
    instance->handle = handle;
    instance->processor = &processor;
    // The wrapper's port order: audio inputs, audio outputs, then its control and notify sequences.
    instance->controlPort = (uint32_t) (processor.getTotalNumInputChannels() + processor.getTotalNumOutputChannels());
    instance->notifyPort = instance->controlPort + 1;
    instance->atomObject = urid (LV2_ATOM__Object);
    instance->atomBlank = urid (LV2_ATOM__Blank);
    instance->atomUrid = urid (LV2_ATOM__URID);
    instance->atomFloat = urid (LV2_ATOM__Float);
    instance->atomInt = urid (LV2_ATOM__Int);
    instance->atomBool = urid (LV2_ATOM__Bool);
    instance->patchGet = urid (LV2_PATCH__Get);
    instance->patchSet = urid (LV2_PATCH__Set);
    instance->patchSubject = urid (LV2_PATCH__subject);
    instance->patchProperty = urid (LV2_PATCH__property);
    instance->patchValue = urid (LV2_PATCH__value);
    instance->plugin = urid (JucePlugin_LV2URI);
    for (auto* parameter : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        const auto id = ranged != nullptr ? ranged->getParameterID() : juce::String (parameter->getParameterIndex());
        instance->parameterUrids.push_back (urid ((juce::String (JucePlugin_LV2URI) + ":" + id).toRawUTF8()));
        // Choices, and whole-number parameters such as the pedal order, are integers.
        const bool whole = parameter->isDiscrete() || (ranged != nullptr && ranged->getNormalisableRange().interval >= 1.0f);
        instance->valueTypes.push_back (parameter->isBoolean() ? instance->atomBool
                                        : whole                ? instance->atomInt
                                                               : instance->atomFloat);
    }
    return instance;
}

LV2_Handle instantiate (const LV2_Descriptor*, double rate, const char* bundle, const LV2_Feature* const* features)
{
    KestoPlugin::takeLastCreated();
    auto* handle = framework().instantiate (&framework(), rate, bundle, features);
    auto* processor = KestoPlugin::takeLastCreated();
    const auto* map = findMap (features);
    if (handle == nullptr || processor == nullptr || map == nullptr)
        return handle;

    auto* instance = makeInstance (handle, *processor, *map);
    for (auto& slot : registry)
    {
        Instance* empty = nullptr;
        if (slot.compare_exchange_strong (empty, instance, std::memory_order_acq_rel))
        {
            // The host learns the starting values with the first block.
            instance->reportAll();
            return handle;
        }
    }
    delete instance; // table full: the instance runs as the framework's alone
    return handle;
}

void connectPort (LV2_Handle handle, uint32_t port, void* data)
{
    if (auto* instance = find (handle))
    {
        if (port == instance->controlPort)
            instance->control = static_cast<const LV2_Atom_Sequence*> (data);
        else if (port == instance->notifyPort)
            instance->notify = static_cast<LV2_Atom_Sequence*> (data);
    }
    framework().connect_port (handle, port, data);
}

void run (LV2_Handle handle, uint32_t frames)
{
    auto* instance = find (handle);
    if (instance != nullptr && instance->control != nullptr)
        instance->answerGets();
    framework().run (handle, frames);
    if (instance != nullptr && instance->notify != nullptr)
        instance->retypeValues();
}

void cleanup (LV2_Handle handle)
{
    Instance* instance = nullptr;
    for (auto& slot : registry)
        if (auto* candidate = slot.load (std::memory_order_acquire); candidate != nullptr && candidate->handle == handle)
        {
            instance = candidate;
            slot.store (nullptr, std::memory_order_release);
            break;
        }
    framework().cleanup (handle);
    delete instance;
}

const LV2_State_Interface& frameworkState()
{
    return *static_cast<const LV2_State_Interface*> (framework().extension_data (LV2_STATE__interface));
}

LV2_State_Status saveState (LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle state, uint32_t flags,
                            const LV2_Feature* const* features)
{
    return frameworkState().save (handle, store, state, flags, features);
}

LV2_State_Status restoreState (LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle state,
                               uint32_t flags, const LV2_Feature* const* features)
{
    const auto status = frameworkState().restore (handle, retrieve, state, flags, features);
    if (auto* instance = find (handle))
        instance->reportAll(); // the restored values go out with the next block
    return status;
}

const void* extensionData (const char* uri)
{
    static const LV2_State_Interface state { saveState, restoreState };
    if (std::strcmp (uri, LV2_STATE__interface) == 0)
        return &state;
    return framework().extension_data (uri);
}
} // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    if (index != 0)
        return nullptr;
    static const LV2_Descriptor descriptor { framework().URI, instantiate, connectPort,
                                             framework().activate, run, framework().deactivate,
                                             cleanup, extensionData };
    return &descriptor;
}
