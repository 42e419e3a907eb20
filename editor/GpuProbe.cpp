// X11 check for a usable GLX config and the renderer behind it, made in a short-lived child process.
#include <cerrno>
#include <cstring>

#include <juce_core/system/juce_TargetPlatform.h>

#if JUCE_LINUX || JUCE_BSD
 #define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#endif

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX || JUCE_BSD
 #include <GL/glx.h>
 #include <fcntl.h>
 #include <poll.h>
 #include <signal.h>
 #include <stdlib.h>
 #include <sys/wait.h>
 #include <unistd.h>
#endif

#include "editor/GpuProbe.h"

namespace kui
{
#if JUCE_LINUX || JUCE_BSD
namespace
{
constexpr int probeTimeoutMs = 5000; // a driver that takes longer than this is not one to draw with

// A refused context or pbuffer is an answer, not a reason to stop.
int ignoreXError (::Display*, ::XErrorEvent*) { return 0; }

juce::String glString (GLenum name)
{
    const auto* text = reinterpret_cast<const char*> (glGetString (name));
    return text != nullptr ? juce::String (juce::CharPointer_UTF8 (text)) : juce::String();
}

GpuProbe::Report probeOn (::Display* display)
{
    GpuProbe::Report report;
    int errorBase = 0, eventBase = 0;
    if (! glXQueryExtension (display, &errorBase, &eventBase))
        return report;

    // The config the context will ask for (its default pixel format); without one the
    // context would dereference an empty config on its render thread.
    const int attributes[] = { GLX_RENDER_TYPE, GLX_RGBA_BIT,
                               GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT | GLX_PBUFFER_BIT,
                               GLX_DOUBLEBUFFER, True,
                               GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8, GLX_ALPHA_SIZE, 8,
                               GLX_DEPTH_SIZE, 16,
                               None };
    int count = 0;
    auto* configs = glXChooseFBConfig (display, juce::X11Symbols::getInstance()->xDefaultScreen (display), attributes, &count);
    if (configs == nullptr || count <= 0)
        return report;

    const int pbufferSize[] = { GLX_PBUFFER_WIDTH, 1, GLX_PBUFFER_HEIGHT, 1, None };
    const auto pbuffer = glXCreatePbuffer (display, configs[0], pbufferSize);
    const auto context = glXCreateNewContext (display, configs[0], GLX_RGBA_TYPE, nullptr, True);
    if (pbuffer != 0 && context != nullptr && glXMakeContextCurrent (display, pbuffer, pbuffer, context))
    {
        report.vendor = glString (GL_VENDOR);
        report.renderer = glString (GL_RENDERER);
        report.openGL = true;
    }
    return report; // the process ends here: nothing to tidy
}

/** The child's side: probes on a connection of its own and writes "1|0", vendor and renderer,
    one to a line. Never returns. */
[[noreturn]] void runChild (int out)
{
    // Only the answer leaves this process: a driver's complaints stay out of the host's log.
    if (const auto devNull = ::open ("/dev/null", O_WRONLY); devNull >= 0)
    {
        ::dup2 (devNull, STDOUT_FILENO);
        ::dup2 (devNull, STDERR_FILENO);
    }
    // The strings are all this asks for: no rasteriser threads and no shader cache thread for
    // Mesa's software driver. (A child of a threaded process should start no threads, and
    // a thread sanitizer ends one that does.)
    ::setenv ("LP_NUM_THREADS", "0", 1);
    ::setenv ("MESA_SHADER_CACHE_DISABLE", "true", 1);

    GpuProbe::Report report;
    auto* x11 = juce::X11Symbols::getInstance();
    if (auto* display = x11->xOpenDisplay (nullptr))
    {
        x11->xSetErrorHandler (ignoreXError);
        report = probeOn (display);
    }
    const auto text = juce::String (report.openGL ? "1" : "0") + "\n" + report.vendor + "\n" + report.renderer + "\n";
    const auto* bytes = text.toRawUTF8();
    for (auto left = std::strlen (bytes); left > 0;)
    {
        const auto written = ::write (out, bytes, left);
        if (written <= 0)
            break;
        bytes += written;
        left -= (size_t) written;
    }
    ::_exit (0); // no exit handlers: they belong to the parent
}
} // namespace
#endif

GpuProbe::Report GpuProbe::probe()
{
#if JUCE_LINUX || JUCE_BSD
    // Loading a GL driver maps tens of megabytes into a process for good (Mesa's software
    // rasteriser about 55 MB, most of which stays after its display closes), so the question
    // is asked in a child: only a renderer that will be used is ever loaded here.
    int fds[2];
    if (::pipe2 (fds, O_CLOEXEC) != 0)
        return {};
    const auto child = ::fork();
    if (child == 0)
    {
        ::close (fds[0]);
        runChild (fds[1]);
    }
    ::close (fds[1]);
    if (child < 0)
    {
        ::close (fds[0]);
        return {};
    }

    juce::MemoryOutputStream answer;
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) probeTimeoutMs;
    bool finished = false;
    for (;;)
    {
        const auto now = juce::Time::getMillisecondCounter();
        if (now >= deadline)
            break;
        pollfd waiting { fds[0], POLLIN, 0 };
        if (const auto ready = ::poll (&waiting, 1, (int) (deadline - now)); ready < 0 && errno == EINTR)
            continue;
        else if (ready <= 0)
            break;
        char buffer[512];
        const auto got = ::read (fds[0], buffer, sizeof (buffer));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
        {
            finished = got == 0;
            break;
        }
        answer.write (buffer, (size_t) got);
    }
    ::close (fds[0]);
    if (! finished)
        ::kill (child, SIGKILL);
    while (::waitpid (child, nullptr, 0) < 0 && errno == EINTR) {}

    const auto lines = juce::StringArray::fromLines (answer.toUTF8());
    if (! finished || lines.size() < 3 || lines[0] != "1")
        return {};
    return { true, lines[1], lines[2] };
#else
    return { true, {}, {} };
#endif
}
} // namespace kui
