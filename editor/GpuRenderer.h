// Whether an OpenGL renderer, as it names itself, draws on graphics hardware.
#pragma once

#include <juce_core/juce_core.h>

namespace kui
{
class GpuRenderer
{
public:
    /** Pure. vendor and renderer are the GL_VENDOR and GL_RENDERER strings of a context.
        False for the known software rasterisers, named in either string, also behind a
        layered driver that names them (zink, virgl): those cost far more processor time than
        the editor's own software painting, for the same pixels. */
    static bool isHardware (const juce::String& vendor, const juce::String& renderer);
};
} // namespace kui
