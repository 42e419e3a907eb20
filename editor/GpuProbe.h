// Whether the display can give this process an OpenGL context, asked before one is attached.
#pragma once

namespace kui
{
class GpuProbe
{
public:
    /** Message thread. On X11: the display offers GLX and a double-buffered RGBA
        config with alpha and depth; elsewhere the platform is trusted. */
    static bool openGLAvailable();
};
} // namespace kui
