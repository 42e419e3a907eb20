// Which OpenGL renderers the editor draws with: hardware yes, software rasterisers no.
#include <gtest/gtest.h>

#include "editor/GpuRenderer.h"

namespace
{
struct Case
{
    const char* vendor;
    const char* renderer;
    bool hardware;
};

TEST (GpuRendererTest, SoftwareRasterisersAreToldFromHardwareByTheirStrings)
{
    const Case cases[] = {
        // Software: Mesa's rasterisers under their vendors old and new, and others'.
        { "Mesa", "llvmpipe (LLVM 15.0.6, 256 bits)", false },
        { "VMware, Inc.", "llvmpipe (LLVM 11.0.1, 256 bits)", false },
        { "Mesa/X.org", "LLVMPIPE (LLVM 3.4, 128 BITS)", false },
        { "VMware, Inc.", "softpipe", false },
        { "Mesa Project", "Software Rasterizer", false },
        { "Mesa", "swrast", false },
        { "Collabora Ltd", "zink Vulkan 1.3(llvmpipe (LLVM 15.0.7, 256 bits) (MESA_LLVMPIPE))", false },
        { "Mesa", "zink Vulkan 1.3(lavapipe)", false },
        { "Red Hat", "virgl (llvmpipe (LLVM 15.0.6, 256 bits))", false },
        { "Google Inc.", "Google SwiftShader", false },
        { "Google Inc. (Google)", "ANGLE (Google, Vulkan 1.3.0 (SwiftShader Device (Subzero) (0x0000C0DE)), SwiftShader driver)", false },
        { "Microsoft Corporation", "GDI Generic", false },
        { "Microsoft Corporation", "D3D12 (Microsoft Basic Render Driver)", false },
        { "Apple Computer, Inc.", "Apple Software Renderer", false },
        { "llvmpipe", "", false }, // named only by its vendor

        // Hardware, some with the words a careless match would take for software.
        { "NVIDIA Corporation", "NVIDIA GeForce RTX 3060/PCIe/SSE2", true },
        { "AMD", "AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", true },
        { "Intel", "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", true },
        { "Intel Open Source Technology Center", "Mesa DRI Intel(R) HD Graphics 4000 (IVB GT2)", true },
        { "VMware, Inc.", "SVGA3D; build: RELEASE;  LLVM;", true },
        { "Red Hat", "virgl", true },
        { "Apple", "Apple M1", true },
        { "Broadcom", "V3D 4.2", true },
        { "Microsoft Corporation", "D3D12 (NVIDIA GeForce GTX 1660)", true },
        { "", "", true }, // a platform that names nothing is trusted, as before
    };
    for (const auto& c : cases)
        EXPECT_EQ (kui::GpuRenderer::isHardware (c.vendor, c.renderer), c.hardware) << c.vendor << " / " << c.renderer;
}
} // namespace
