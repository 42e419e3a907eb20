// A small VST3 host for the tests: loads the built bundle through the SDK's interfaces only (no
// framework hosting layer, so no value cache of a host's own), and records what the plug-in tells
// its host.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>

namespace vst3host
{
/** The value a saved state holds for a parameter id, as written in it ("" when absent). */
inline std::string savedValue (const std::vector<char>& state, const std::string& id)
{
    const std::string text (state.begin(), state.end());
    const auto at = text.find ("id=\"" + id + "\"");
    if (at == std::string::npos)
        return {};
    const auto element = text.substr (at, text.find ('>', at) - at);
    const auto value = element.find ("value=\"");
    if (value == std::string::npos)
        return {};
    const auto start = value + 7;
    return element.substr (start, element.find ('"', start) - start);
}

/** The bytes a plug-in writes and reads, as IBStream. */
class MemoryStream final : public Steinberg::IBStream
{
public:
    MemoryStream() = default;
    explicit MemoryStream (std::vector<char> content) : bytes (std::move (content)) {}

    const std::vector<char>& data() const { return bytes; }

    Steinberg::tresult PLUGIN_API read (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesRead) override;
    Steinberg::tresult PLUGIN_API write (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesWritten) override;
    Steinberg::tresult PLUGIN_API seek (Steinberg::int64 pos, Steinberg::int32 mode, Steinberg::int64* result) override;
    Steinberg::tresult PLUGIN_API tell (Steinberg::int64* pos) override;

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override;
    // Lives on the stack of its user: counting is kept only for the interface's sake.
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    std::vector<char> bytes;
    int64_t position = 0;
};

/** What the plug-in tells its host through IComponentHandler. */
class Handler final : public Steinberg::Vst::IComponentHandler
{
public:
    struct Edit
    {
        Steinberg::Vst::ParamID id;
        double value;
    };

    /** beginEdit ('b'), performEdit ('e') and endEdit ('x') in the order they came. */
    struct Event
    {
        char kind;
        Steinberg::Vst::ParamID id;
    };

    std::vector<Edit> edits;
    std::vector<Event> events;
    std::vector<Steinberg::int32> restarts;

    Steinberg::tresult PLUGIN_API beginEdit (Steinberg::Vst::ParamID id) override;
    Steinberg::tresult PLUGIN_API performEdit (Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value) override;
    Steinberg::tresult PLUGIN_API endEdit (Steinberg::Vst::ParamID id) override;
    Steinberg::tresult PLUGIN_API restartComponent (Steinberg::int32 flags) override;

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }
};

/** One instance of the bundle's effect: its component and edit controller, initialised and
    connected to each other as hosts do. */
class Plugin
{
public:
    /** `libraryPath`: the bundle's shared library (Contents/<arch>/NAME.so). */
    explicit Plugin (const std::string& libraryPath);
    ~Plugin();
    Plugin (const Plugin&) = delete;
    Plugin& operator= (const Plugin&) = delete;

    Steinberg::Vst::IComponent& component() { return *componentPtr; }
    Steinberg::Vst::IEditController& controller() { return *controllerPtr; }
    Handler& handler() { return componentHandler; }

    /** The id of the parameter with that title; throws when there is none. */
    Steinberg::Vst::ParamID idOf (const std::string& title);

    /** The component's state, as a host saves it. */
    std::vector<char> saveState();
    /** Restores as hosts do: the component reads the state, then the controller reads it too. */
    void restoreState (const std::vector<char>& state);

private:
    Steinberg::IPluginFactory* factory = nullptr;
    Steinberg::Vst::IComponent* componentPtr = nullptr;
    Steinberg::Vst::IEditController* controllerPtr = nullptr;
    Handler componentHandler;
};
} // namespace vst3host
