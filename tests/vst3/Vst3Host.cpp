/*
 * Hosts a VST3 bundle for the tests using only the SDK's interfaces. The shared library is opened
 * once through a function-local static, and its factory feeds each Plugin. Each Plugin takes the
 * first audio-effect class, then creates the edit controller whose class id the component reports.
 * It connects the two through their connection points and hands the controller the component's
 * state. MemoryStream carries states both ways as an in-memory IBStream, and Handler records every
 * edit and restart request the controller sends. Teardown mirrors setup: points are disconnected,
 * the handler is cleared, then both parts are terminated and released.
 */
#include "Vst3Host.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include <dlfcn.h>

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstmessage.h>

using namespace Steinberg;

namespace vst3host
{
namespace
{
/** The module, loaded once for the whole run and never unloaded (as most hosts keep it). */
struct Module
{
    // Handle from dlopen, kept open for the whole run; nothing here ever closes it.
    void* library = nullptr;
    IPluginFactory* factory = nullptr;

    explicit Module (const std::string& path)
    {
        // RTLD_NOW resolves every symbol at load time, so a bundle with an unresolved symbol fails
        // here with dlerror's text instead of failing at a later call.
        library = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            throw std::runtime_error ("cannot load " + path + ": " + dlerror());
        using Entry = bool (*) (void*);
        using GetFactory = IPluginFactory* (*)();
        auto entry = reinterpret_cast<Entry> (dlsym (library, "ModuleEntry"));
        auto getFactory = reinterpret_cast<GetFactory> (dlsym (library, "GetPluginFactory"));
        // ModuleEntry must exist, be called and return true before the factory is fetched; a
        // missing symbol and a refusal both give the same error.
        if (entry == nullptr || getFactory == nullptr || ! entry (library))
            throw std::runtime_error ("no VST3 entry points in " + path);
        factory = getFactory();
        if (factory == nullptr)
            throw std::runtime_error ("no factory in " + path);
    }
};

Module& moduleFor (const std::string& libraryPath)
{
    // Built on the first call only, so the first path loads the library and any later path is
    // ignored; if the constructor throws, the static stays unbuilt and the next call tries again.
    static Module module (libraryPath);
    return module;
}

std::string toUtf8Ascii (const Vst::String128 text)
{
    std::string out;
    // Stops at the first zero or after 128 units; any unit outside ASCII becomes '?', so a title
    // containing an accented letter compares with '?' in its place.
    for (int i = 0; i < 128 && text[i] != 0; ++i)
        out += text[i] < 128 ? (char) text[i] : '?';
    return out;
}

template <typename Interface>
Interface* queryFrom (FUnknown* object)
{
    void* result = nullptr;
    // Gives null for a null object or any result other than kResultOk; on success the caller holds
    // the reference queryInterface added and must release it.
    if (object == nullptr || object->queryInterface (Interface::iid, &result) != kResultOk)
        return nullptr;
    return static_cast<Interface*> (result);
}
} // namespace

tresult PLUGIN_API MemoryStream::read (void* buffer, int32 numBytes, int32* numBytesRead)
{
    // Bytes left after the read position, clamped to zero when a seek went past the end.
    const auto available = std::max<int64_t> (0, (int64_t) bytes.size() - position);
    // A negative request reads nothing; with 10 bytes, position 6 and 8 requested, count is 4 and
    // position ends at 10, still returning kResultOk.
    const auto count = std::min<int64_t> (std::max (numBytes, 0), available);
    std::memcpy (buffer, bytes.data() + position, (size_t) count);
    position += count;
    if (numBytesRead != nullptr)
        *numBytesRead = (int32) count;
    return kResultOk;
}

tresult PLUGIN_API MemoryStream::write (void* buffer, int32 numBytes, int32* numBytesWritten)
{
    if (numBytes < 0)
        return kInvalidArgument;
    // Writing past the end grows the vector, and resize fills any gap left by seeking beyond the
    // end with zero bytes.
    if ((size_t) position + (size_t) numBytes > bytes.size())
        bytes.resize ((size_t) position + (size_t) numBytes);
    std::memcpy (bytes.data() + position, buffer, (size_t) numBytes);
    position += numBytes;
    if (numBytesWritten != nullptr)
        *numBytesWritten = numBytes;
    return kResultOk;
}

tresult PLUGIN_API MemoryStream::seek (int64 pos, int32 mode, int64* result)
{
    // Any mode other than set or current counts from the end, so seek -4 from the end of 10 bytes
    // lands at 6; only a negative result is refused.
    const int64_t base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? position : (int64_t) bytes.size();
    if (base + pos < 0)
        return kInvalidArgument;
    position = base + pos;
    if (result != nullptr)
        *result = position;
    return kResultOk;
}

tresult PLUGIN_API MemoryStream::tell (int64* pos)
{
    if (pos == nullptr)
        return kInvalidArgument;
    *pos = position;
    return kResultOk;
}

tresult PLUGIN_API MemoryStream::queryInterface (const TUID iid, void** obj)
{
    // Both IBStream and FUnknown get the same pointer; since addRef and release are no-ops,
    // handing it out takes no reference.
    if (FUnknownPrivate::iidEqual (iid, IBStream::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
    {
        *obj = static_cast<IBStream*> (this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

tresult PLUGIN_API Handler::beginEdit (Vst::ParamID id)
{
    // Every callback appends to events in arrival order, so a test can check that begin, perform
    // and end came in that sequence.
    events.push_back ({ 'b', id });
    return kResultOk;
}

tresult PLUGIN_API Handler::performEdit (Vst::ParamID id, Vst::ParamValue value)
{
    // Only performEdit carries a value, which goes to edits as well.
    edits.push_back ({ id, value });
    events.push_back ({ 'e', id });
    return kResultOk;
}

tresult PLUGIN_API Handler::endEdit (Vst::ParamID id)
{
    events.push_back ({ 'x', id });
    return kResultOk;
}

tresult PLUGIN_API Handler::restartComponent (int32 flags)
{
    // Flags are stored raw; tests check individual bits such as kParamValuesChanged.
    restarts.push_back (flags);
    return kResultOk;
}

tresult PLUGIN_API Handler::queryInterface (const TUID iid, void** obj)
{
    if (FUnknownPrivate::iidEqual (iid, Vst::IComponentHandler::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
    {
        *obj = static_cast<Vst::IComponentHandler*> (this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

Plugin::Plugin (const std::string& libraryPath)
{
    factory = moduleFor (libraryPath).factory;
    // Stops at the first class whose category is exactly kVstAudioEffectClass and which yields an
    // IComponent; a class failing either test is skipped.
    for (int32 i = 0; i < factory->countClasses() && componentPtr == nullptr; ++i)
    {
        PClassInfo info {};
        if (factory->getClassInfo (i, &info) != kResultOk || std::strcmp (info.category, kVstAudioEffectClass) != 0)
            continue;
        void* object = nullptr;
        if (factory->createInstance (info.cid, Vst::IComponent::iid, &object) == kResultOk)
            componentPtr = static_cast<Vst::IComponent*> (object);
    }
    // The component is initialised with no host context.
    if (componentPtr == nullptr || componentPtr->initialize (nullptr) != kResultOk)
        throw std::runtime_error ("no audio effect in the bundle");

    TUID controllerId {};
    void* object = nullptr;
    // The controller class comes from the id the component reports; failure to get that id or to
    // create it throws.
    if (componentPtr->getControllerClassId (controllerId) != kResultOk
        || factory->createInstance (controllerId, Vst::IEditController::iid, &object) != kResultOk)
        throw std::runtime_error ("no edit controller");
    controllerPtr = static_cast<Vst::IEditController*> (object);
    controllerPtr->initialize (nullptr);

    // Connected directly, as the framework's own host does.
    auto* componentPoint = queryFrom<Vst::IConnectionPoint> (componentPtr);
    auto* controllerPoint = queryFrom<Vst::IConnectionPoint> (controllerPtr);
    if (componentPoint == nullptr || controllerPoint == nullptr)
        throw std::runtime_error ("component and controller cannot be connected");
    // Each side is connected to the other so messages can flow in both directions.
    componentPoint->connect (controllerPoint);
    controllerPoint->connect (componentPoint);
    // Drops only the references queryFrom added; component and controller stay held through their
    // own pointers.
    componentPoint->release();
    controllerPoint->release();

    // The handler is a member, so it lives as long as the controller may call it, until the
    // destructor clears it.
    controllerPtr->setComponentHandler (&componentHandler);

    // Hosts give the controller the component's state once both exist.
    MemoryStream initial (saveState());
    controllerPtr->setComponentState (&initial);
    // Whatever the controller reported while taking the initial state is discarded, so a test sees
    // only what happens after construction.
    componentHandler.edits.clear();
    componentHandler.events.clear();
    componentHandler.restarts.clear();
}

Plugin::~Plugin()
{
    auto* componentPoint = queryFrom<Vst::IConnectionPoint> (componentPtr);
    auto* controllerPoint = queryFrom<Vst::IConnectionPoint> (controllerPtr);
    // Disconnected in both directions only when both points exist; each point found is released
    // either way.
    if (componentPoint != nullptr && controllerPoint != nullptr)
    {
        componentPoint->disconnect (controllerPoint);
        controllerPoint->disconnect (componentPoint);
    }
    if (componentPoint != nullptr)
        componentPoint->release();
    if (controllerPoint != nullptr)
        controllerPoint->release();
    // The handler is removed before terminate; the controller is terminated before the component,
    // then both references are dropped.
    controllerPtr->setComponentHandler (nullptr);
    controllerPtr->terminate();
    componentPtr->terminate();
    controllerPtr->release();
    componentPtr->release();
}

Vst::ParamID Plugin::idOf (const std::string& title)
{
    // Linear search by index; the first matching title wins, compared after toUtf8Ascii.
    for (int32 i = 0; i < controllerPtr->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info {};
        if (controllerPtr->getParameterInfo (i, info) == kResultOk && toUtf8Ascii (info.title) == title)
            return info.id;
    }
    throw std::runtime_error ("no parameter titled " + title);
}

std::vector<char> Plugin::saveState()
{
    MemoryStream stream;
    // A fresh stream collects what getState writes, and its bytes are returned.
    if (componentPtr->getState (&stream) != kResultOk)
        throw std::runtime_error ("getState failed");
    return stream.data();
}

void Plugin::restoreState (const std::vector<char>& state)
{
    // Each reader gets its own stream starting at position 0, because the component's read leaves
    // its stream at the end; the component reads first, then the controller.
    MemoryStream forComponent (state);
    componentPtr->setState (&forComponent);
    MemoryStream forController (state);
    controllerPtr->setComponentState (&forController);
}
} // namespace vst3host
