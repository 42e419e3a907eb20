// KESTO's window as the LV2 UI, in a small host of the tests' own: an X11 parent window, the
// idle interface, instance-access, port writes and touch recorded. The pointer is moved by
// xdotool, so the window's own event handlers see a real drag.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <regex>
#include <thread>

#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

#include "Lv2Host.h"

#include <X11/Xlib.h> // last: it defines Bool, a name the LV2 headers use

extern char** environ;

namespace
{
using lv2host::firstParameterPort;
using lv2host::numParameters;
using lv2host::savedValue;

/** What the window asked of the host, in order. */
struct Event
{
    enum Kind { write, touchOn, touchOff } kind;
    uint32_t port;
    float value;
};

class UiHost
{
public:
    explicit UiHost (lv2host::Instance& p) : plugin (p)
    {
        display = XOpenDisplay (nullptr);
        if (display == nullptr)
            return;
        // A bare X server lacks a window manager's atoms, which the window sets (a host's
        // desktop has them): those requests fail harmlessly, and Xlib's default reaction to any
        // failure ends the process. The handler is the process's, the plug-in's connection too.
        XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
        parent = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1400, 900, 0, 0, 0);
        XMapWindow (display, parent);
        XSync (display, False);

        // The window's binary, as the description names it.
        LilvUIs* uis = lilv_plugin_get_uis (world().plugin());
        LILV_FOREACH (uis, i, uis)
        {
            const LilvUI* ui = lilv_uis_get (uis, i);
            char* path = lilv_file_uri_parse (lilv_node_as_uri (lilv_ui_get_binary_uri (ui)), nullptr);
            library = dlopen (path, RTLD_NOW);
            lilv_free (path);
            uiUri = lilv_node_as_uri (lilv_ui_get_uri (ui));
        }
        lilv_uis_free (uis);
        if (library == nullptr)
            return;
        const auto entry = reinterpret_cast<LV2UI_DescriptorFunction> (dlsym (library, "lv2ui_descriptor"));
        descriptor = entry != nullptr ? entry (0) : nullptr;
        if (descriptor == nullptr)
            return;

        touch = { this, [] (LV2UI_Feature_Handle h, uint32_t port, bool grabbed)
                  { static_cast<UiHost*> (h)->events.push_back ({ grabbed ? Event::touchOn : Event::touchOff, port, 0.0f }); } };
        resize = { this, [] (LV2UI_Feature_Handle h, int width, int height)
                   {
                       static_cast<UiHost*> (h)->size = { width, height };
                       return 0;
                   } };
        featureList = { { LV2_URID__map, plugin.uridMap() },
                        { LV2_INSTANCE_ACCESS_URI, lilv_instance_get_handle (plugin.get()) },
                        { LV2_UI__parent, reinterpret_cast<void*> (parent) },
                        { LV2_UI__touch, &touch },
                        { LV2_UI__resize, &resize } };
        for (auto& f : featureList)
            features.push_back (&f);
        features.push_back (nullptr);
        handle = descriptor->instantiate (descriptor, KESTO_LV2_URI, "", &UiHost::writeFromUi, this, &widget, features.data());
        const auto* idleInterface = static_cast<const LV2UI_Idle_Interface*> (descriptor->extension_data (LV2_UI__idleInterface));
        idle = idleInterface != nullptr ? idleInterface->idle : nullptr;
    }

    ~UiHost()
    {
        if (handle != nullptr)
            descriptor->cleanup (handle);
        // The library stays loaded: the plug-in's instance shares its code.
        if (display != nullptr)
        {
            XDestroyWindow (display, parent);
            XCloseDisplay (display);
        }
    }

    static const lv2host::World& world()
    {
        static const lv2host::World w (KESTO_LV2_BUNDLE);
        return w;
    }

    bool open() const { return handle != nullptr && idle != nullptr; }

    /** The host's loop: the window's idle call, the plug-in's blocks, ~60 times a second. */
    void pump (double seconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double> (seconds);
        do
        {
            step();
        } while (std::chrono::steady_clock::now() < end);
    }

    void step()
    {
        idle (handle);
        plugin.run (silence.data(), silence.data(), 256);
        std::this_thread::sleep_for (std::chrono::milliseconds (15));
    }

    /** Runs the host's loop until `done` holds, for at most `seconds`. */
    template <typename Done>
    bool pumpUntil (Done done, double seconds = 10.0)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double> (seconds);
        while (! done())
        {
            if (std::chrono::steady_clock::now() > end)
                return false;
            step();
        }
        return true;
    }

    /** Runs xdotool while the host's loop goes on. */
    bool xdotool (std::vector<std::string> arguments)
    {
        arguments.insert (arguments.begin(), "xdotool");
        std::vector<char*> argv;
        for (auto& a : arguments)
            argv.push_back (a.data());
        argv.push_back (nullptr);
        pid_t pid = 0;
        if (posix_spawnp (&pid, "xdotool", nullptr, nullptr, argv.data(), environ) != 0)
            return false;
        int status = 0;
        while (waitpid (pid, &status, WNOHANG) == 0)
            step();
        return WIFEXITED (status) && WEXITSTATUS (status) == 0;
    }

    /** A host tells the window about a port it set. */
    void setPort (uint32_t index, float value)
    {
        plugin.port (index) = value;
        descriptor->port_event (handle, index, sizeof (float), 0, &value);
    }

    std::vector<Event> events;
    std::pair<int, int> size { 0, 0 };

private:
    static void writeFromUi (LV2UI_Controller controller, uint32_t port, uint32_t size, uint32_t protocol, const void* buffer)
    {
        auto& host = *static_cast<UiHost*> (controller);
        ASSERT_EQ (protocol, 0u);
        ASSERT_EQ (size, sizeof (float));
        float value = 0.0f;
        std::memcpy (&value, buffer, sizeof value);
        host.events.push_back ({ Event::write, port, value });
        host.plugin.port (port) = value; // delivered to the plug-in's port, as a host does
    }

    lv2host::Instance& plugin;
    Display* display = nullptr;
    Window parent = 0;
    void* library = nullptr;
    std::string uiUri;
    const LV2UI_Descriptor* descriptor = nullptr;
    LV2UI_Handle handle = nullptr;
    LV2UI_Widget widget = nullptr;
    int (*idle) (LV2UI_Handle) = nullptr;
    LV2UI_Touch touch {};
    LV2UI_Resize resize {};
    std::vector<LV2_Feature> featureList;
    std::vector<const LV2_Feature*> features;
    std::vector<float> silence = std::vector<float> (256, 0.0f);
};

std::string describe (const std::vector<Event>& events)
{
    std::string text;
    for (const auto& e : events)
        text += (e.kind == Event::write ? "write " : e.kind == Event::touchOn ? "touch on " : "touch off ") + std::to_string (e.port)
                + (e.kind == Event::write ? " = " + std::to_string (e.value) : "") + "; ";
    return text;
}

/** Every window point below is in the editor's layout units (1600 x 1010), scaled to its size. */
struct Layout
{
    int width;
    std::string x (float units) const { return std::to_string ((int) std::lround (units * (float) width / 1600.0f)); }
};
} // namespace

// The host hears a knob drag as one touch of its port with every new value inside it, no value
// twice; a roll of the "rayo mágico" and a state restore reach the ports the host holds; what the
// host sets itself is not written back; and nothing is written while nothing changes.
TEST (Lv2Ui, WritesWhatThePlugInChangesWithTouchAroundADragAndNothingElse)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "the window needs a display (run the tests under Xvfb: scripts/run-tests.sh)";
    lv2host::Instance plugin (UiHost::world());
    UiHost host (plugin);
    ASSERT_TRUE (host.open()) << "the window did not open";
    if (! host.xdotool ({ "version" }))
        GTEST_SKIP() << "xdotool is not installed (scripts/setup.sh installs it)";
    host.pump (3.0); // the board's opening animations settle
    EXPECT_GT (host.size.first, 600);
    EXPECT_NEAR ((double) host.size.first / host.size.second, 1600.0 / 1010.0, 0.01);
    EXPECT_TRUE (host.events.empty()) << host.events.size() << " writes from a window that changed nothing";
    const Layout at { host.size.first };

    // DRIVE (BRASA's first knob) dragged up past its end (220 units cover the range), then
    // released. The pedal lifts under the pointer, its knobs with it: the press goes to a point
    // of the knob in both poses.
    const uint32_t drive = firstParameterPort + 1;
    const auto knobX = at.x (231.0f), knobY = at.x (303.0f);
    ASSERT_TRUE (host.xdotool ({ "mousemove", "--sync", knobX, knobY }));
    host.pump (0.2);
    ASSERT_TRUE (host.xdotool ({ "mousedown", "1" }));
    host.pump (0.2);
    for (int step = 1; step <= 12; ++step)
    {
        ASSERT_TRUE (host.xdotool ({ "mousemove", "--sync", knobX, at.x (303.0f - 24.0f * (float) step) }));
        host.pump (0.05);
    }
    ASSERT_TRUE (host.xdotool ({ "mouseup", "1" }));
    ASSERT_TRUE (host.pumpUntil ([&] { return ! host.events.empty() && host.events.back().kind == Event::touchOff; }))
        << "no touch end after the release: " << describe (host.events);
    host.pump (0.3);

    ASSERT_GE (host.events.size(), 4u);
    EXPECT_EQ (host.events.front().kind, Event::touchOn);
    EXPECT_EQ (host.events.back().kind, Event::touchOff);
    float last = 0.69f; // DRIVE's default
    for (size_t i = 0; i < host.events.size(); ++i)
    {
        const auto& e = host.events[i];
        EXPECT_EQ (e.port, drive) << "event " << i;
        if (i > 0 && i + 1 < host.events.size())
        {
            EXPECT_EQ (e.kind, Event::write) << "event " << i << ": one unbroken touch";
            EXPECT_GT (e.value, last) << "event " << i << ": each write a new, higher value";
            last = e.value;
        }
    }
    EXPECT_EQ (last, 1.0f) << "dragged past the end";
    EXPECT_EQ (savedValue (plugin.savedBlob(), "p0_k0"), 1.0f);

    // The host moves a port (automation, its generic view): the plug-in follows, the window
    // shows it and writes nothing back.
    host.events.clear();
    host.setPort (firstParameterPort + 5, 0.123f); // POLVO WOW
    host.setPort (firstParameterPort + 44, 7.0f);  // LFO 2 target
    host.pump (0.5);
    EXPECT_TRUE (host.events.empty()) << host.events.size() << " writes of the host's own values";

    const auto blob = plugin.savedBlob();
    EXPECT_NEAR (savedValue (blob, "p1_k0"), 0.123f, 1e-6f);
    EXPECT_EQ (savedValue (blob, "l1_target"), 7.0f);
    LilvState* before = plugin.saveState();

    // A roll of the "rayo mágico" changes many values: each reaches its port.
    ASSERT_TRUE (host.xdotool ({ "mousemove", "--sync", at.x (1058.0f), at.x (130.0f) }));
    host.pump (0.3);
    ASSERT_TRUE (host.xdotool ({ "click", "1" }));
    // The recall's animations write the values as they land.
    host.pumpUntil ([&] { return host.events.size() > 30; });
    host.pump (2.0);
    const auto check = [&] (const char* when)
    {
        const auto state = plugin.savedBlob();
        int differing = 0;
        for (uint32_t i = 0; i < numParameters; ++i)
        {
            const auto port = firstParameterPort + i;
            const auto& symbol = plugin.symbolOf (port);
            EXPECT_NEAR (plugin.port (port), savedValue (state, symbol), 1e-4f) << when << ": " << symbol;
            differing += std::abs (plugin.port (port) - savedValue (blob, symbol)) > 1e-4f;
        }
        return differing;
    };
    EXPECT_GT (check ("after a roll"), 3);
    std::map<uint32_t, std::vector<float>> writes;
    for (const auto& e : host.events)
        if (e.kind == Event::write)
            writes[e.port].push_back (e.value);
    for (const auto& [port, values] : writes)
        for (size_t i = 1; i < values.size(); ++i)
            EXPECT_NE (values[i], values[i - 1]) << plugin.symbolOf (port) << " written twice with one value";

    // A state restore (here on the host's UI thread, as jalv does) reaches the ports too.
    host.events.clear();
    plugin.restoreState (before);
    lilv_state_free (before);
    host.pump (0.5);
    EXPECT_FALSE (host.events.empty());
    EXPECT_EQ (check ("after a restore"), 0);
    EXPECT_NEAR (plugin.port (firstParameterPort + 5), 0.123f, 1e-6f);

    host.events.clear();
    host.pump (0.5);
    EXPECT_TRUE (host.events.empty()) << "writes while nothing changes";
}
