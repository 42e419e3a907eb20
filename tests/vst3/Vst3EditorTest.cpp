// The VST3 plug-in's editor opened in a window of the test's own, as a Linux host opens it (the
// host's run loop serves the plug-in's file descriptors and timers), and dragged with the X
// server's pointer: each drag reaches the host as one beginEdit ... endEdit around its edits.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <poll.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <pluginterfaces/gui/iplugview.h>

#include "Vst3Host.h"

using namespace Steinberg;
using vst3host::Plugin;

namespace Steinberg
{
DEF_CLASS_IID (IPlugView)
DEF_CLASS_IID (IPlugFrame)
DEF_CLASS_IID (Linux::IRunLoop)
DEF_CLASS_IID (Linux::IEventHandler)
DEF_CLASS_IID (Linux::ITimerHandler)
} // namespace Steinberg

namespace
{
/** The host's side of a plug-in window: resizes on request and runs the plug-in's descriptors
    and timers on the test's thread. */
class HostFrame final : public IPlugFrame, public Linux::IRunLoop
{
public:
    tresult PLUGIN_API resizeView (IPlugView* view, ViewRect* rect) override
    {
        return view->onSize (rect);
    }

    tresult PLUGIN_API registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd) override
    {
        fds.push_back ({ handler, fd });
        return kResultOk;
    }
    tresult PLUGIN_API unregisterEventHandler (Linux::IEventHandler* handler) override
    {
        fds.erase (std::remove_if (fds.begin(), fds.end(), [handler] (const Fd& f) { return f.handler == handler; }), fds.end());
        return kResultOk;
    }
    tresult PLUGIN_API registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval ms) override
    {
        timers.push_back ({ handler, std::chrono::milliseconds (ms), Clock::now() });
        return kResultOk;
    }
    tresult PLUGIN_API unregisterTimer (Linux::ITimerHandler* handler) override
    {
        timers.erase (std::remove_if (timers.begin(), timers.end(), [handler] (const Timer& t) { return t.handler == handler; }), timers.end());
        return kResultOk;
    }

    /** Serves descriptors and timers for a while. */
    void run (int milliseconds)
    {
        const auto until = Clock::now() + std::chrono::milliseconds (milliseconds);
        while (Clock::now() < until)
        {
            std::vector<pollfd> polled;
            for (const auto& f : fds)
                polled.push_back ({ f.fd, POLLIN, 0 });
            ::poll (polled.data(), polled.size(), 2);
            const auto served = fds;
            for (size_t i = 0; i < polled.size(); ++i)
                if ((polled[i].revents & POLLIN) != 0)
                    served[i].handler->onFDIsSet (served[i].fd);
            for (auto& t : timers)
                if (Clock::now() >= t.next)
                {
                    t.next = Clock::now() + t.interval;
                    t.handler->onTimer();
                }
        }
    }

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (FUnknownPrivate::iidEqual (iid, IPlugFrame::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
        {
            *obj = static_cast<IPlugFrame*> (this);
            return kResultOk;
        }
        if (FUnknownPrivate::iidEqual (iid, Linux::IRunLoop::iid))
        {
            *obj = static_cast<Linux::IRunLoop*> (this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

private:
    using Clock = std::chrono::steady_clock;
    struct Fd
    {
        Linux::IEventHandler* handler;
        Linux::FileDescriptor fd;
    };
    struct Timer
    {
        Linux::ITimerHandler* handler;
        std::chrono::milliseconds interval;
        Clock::time_point next;
    };
    std::vector<Fd> fds;
    std::vector<Timer> timers;
};

/** Hosts keep X errors from ending the process, as this one does: the framework's window
    names window-manager atoms that a bare X server without a window manager does not have. */
int ignoreXError (Display*, XErrorEvent*) { return 0; }

/** What the handler saw of one parameter, in order: 'b' begin, 'e' edit, 'x' end. */
std::string editsOf (const vst3host::Handler& handler, Vst::ParamID id)
{
    std::string seen;
    for (const auto& event : handler.events)
        if (event.id == id)
            seen += event.kind;
    return seen;
}
} // namespace

TEST (Vst3Editor, EachDragThroughTheEditorIsOneEditGesture)
{
    XSetErrorHandler (ignoreXError);
    auto* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr) << "no X display";
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    ASSERT_TRUE (XTestQueryExtension (display, &eventBase, &errorBase, &major, &minor)) << "no XTEST extension";

    {
        Plugin plugin (KESTO_VST3_BINARY);
        auto* view = plugin.controller().createView (Vst::ViewType::kEditor);
        ASSERT_NE (view, nullptr) << "the plug-in offers no editor";
        ASSERT_EQ (view->isPlatformTypeSupported (kPlatformTypeX11EmbedWindowID), kResultTrue);

        HostFrame frame;
        view->setFrame (&frame);
        ViewRect size {};
        ASSERT_EQ (view->getSize (&size), kResultOk);
        const auto width = size.right - size.left, height = size.bottom - size.top;
        ASSERT_GT (width, 0);

        const auto parent = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, (unsigned) width, (unsigned) height, 0, 0, 0);
        XMapRaised (display, parent);
        XSync (display, False);
        ASSERT_EQ (view->attached (reinterpret_cast<void*> (parent), kPlatformTypeX11EmbedWindowID), kResultOk);
        frame.run (1500);
        ASSERT_EQ (view->getSize (&size), kResultOk);
        const auto scale = (float) (size.right - size.left) / 1600.0f; // the editor's logical width

        // A content point to the screen (the parent window sits at the screen's origin).
        const auto screen = [scale] (float x, float y) { return std::pair<int, int> { (int) (x * scale), (int) (y * scale) }; };
        const auto moveTo = [&] (float x, float y)
        {
            const auto [sx, sy] = screen (x, y);
            XTestFakeMotionEvent (display, DefaultScreen (display), sx, sy, 0);
            XFlush (display);
            frame.run (60);
        };
        const auto button = [&] (bool down)
        {
            XTestFakeButtonEvent (display, 1, down ? True : False, 0);
            XFlush (display);
            frame.run (60);
        };

        // Press, four steps, release. The band's fourth step lies past +12 dB and sends nothing;
        // the depth slider also writes at the press.
        struct Drag
        {
            const char* title;
            float x, y, dx, dy; // press point and one step, in editor units
            const char* expected;
        };
        for (const auto& d : { Drag { "Mix", 1360.0f, 36.0f, 0.0f, 40.0f, "beeeex" },
                               Drag { "Banda Agudos", 970.0f, 850.0f, 0.0f, -30.0f, "beeex" },
                               Drag { "LFO 2 profundidad", 186.0f, 870.0f, 30.0f, 0.0f, "beeeeex" } })
        {
            SCOPED_TRACE (d.title);
            Vst::ParamID id = 0;
            try { id = plugin.idOf (d.title); }
            catch (const std::exception& e) { FAIL() << e.what(); }
            plugin.handler().events.clear();

            moveTo (d.x, d.y);
            button (true);
            for (int step = 1; step <= 4; ++step)
                moveTo (d.x + d.dx * (float) step, d.y + d.dy * (float) step);
            button (false);
            frame.run (200);

            EXPECT_EQ (editsOf (plugin.handler(), id), d.expected);
        }

        view->removed();
        view->setFrame (nullptr);
        view->release();
        XDestroyWindow (display, parent);
        XSync (display, False);
    }
    XCloseDisplay (display);
}
