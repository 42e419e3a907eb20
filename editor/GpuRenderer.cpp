// The known software OpenGL rasterisers, by the names their renderer strings carry.
#include "editor/GpuRenderer.h"

namespace kui
{
namespace
{
// Case-insensitive parts of GL_RENDERER (or GL_VENDOR). "software" covers the plain-spoken
// ones ("Software Rasterizer", "Apple Software Renderer").
constexpr const char* softwareRenderers[] = {
    "llvmpipe", "softpipe", "swrast", "lavapipe", "software", "swiftshader",
    "mesa offscreen",                 // OSMesa
    "gdi generic",                    // the system's own OpenGL 1.1 on Windows
    "microsoft basic render driver",  // WARP, also behind the D3D12 layer
};
} // namespace

bool GpuRenderer::isHardware (const juce::String& vendor, const juce::String& renderer)
{
    for (const auto* software : softwareRenderers)
        if (renderer.containsIgnoreCase (software) || vendor.containsIgnoreCase (software))
            return false;
    return true;
}
} // namespace kui
