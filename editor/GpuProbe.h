// What OpenGL the display can give this process, asked before a context is attached.
#pragma once

#include <juce_core/juce_core.h>

namespace kui
{
class GpuProbe
{
public:
    struct Report
    {
        bool openGL = false;           // a context of the editor's pixel format could be made current
        juce::String vendor, renderer; // its GL_VENDOR and GL_RENDERER
    };

    /** Message thread; blocks for as long as a driver load (at most 5 s). On X11: in a
        child process, on a display connection of its own, looks for a double-buffered RGBA
        config with alpha and depth, makes a context current on a 1 x 1 pbuffer and reads its
        strings; the driver goes with the child. Elsewhere the platform is trusted and the
        strings stay empty. */
    static Report probe();
};
} // namespace kui
