// The standalone app's window icon: the window its editor lands in gets KESTO's icon; a host's
// window keeps its own.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <gtest/gtest.h>

#include <memory>

#include "editor/KestoEditor.h"
#include "plugin/KestoPlugin.h"
#include "plugin/StandaloneWindowIcon.h"

namespace
{
// A standalone app has the framework's X error handler, which ignores the errors of requests
// the server does not know (a window manager's atoms on a bare X server); so does this test.
int ignoreXError (::Display*, ::XErrorEvent*) { return 0; }

/** Records the icon the framework hands over whenever it draws a document window's title bar. */
struct TitleBarRecorder : juce::LookAndFeel_V4
{
    void drawDocumentWindowTitleBar (juce::DocumentWindow&, juce::Graphics&, int, int, int, int,
                                     const juce::Image* icon, bool) override
    {
        ++titleBars;
        iconWidth = icon != nullptr ? icon->getWidth() : 0;
    }

    int titleBars = 0;
    int iconWidth = -1;
};

/** The width of the icon in the title bar of a native window holding the editor of a plug-in
    made by the given wrapper (0: no icon). */
int titleBarIconWidth (juce::AudioProcessor::WrapperType wrapper)
{
    juce::XWindowSystem::getInstance(); // opens the display first
    juce::X11Symbols::getInstance()->xSetErrorHandler (ignoreXError);
    // The editor reads its GPU switch file: a scratch data folder, and no OpenGL.
    const auto data = juce::File::createTempFile ("kesto-window-icon");
    KestoEditor::setAppDataFolderOverride (data);
    const auto openGL = std::exchange (KestoEditor::probeOpenGL, [] { return kui::GpuProbe::Report {}; });

    juce::AudioProcessor::setTypeOfNextNewPlugin (wrapper);
    auto plugin = std::make_unique<KestoPlugin>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditor());

    TitleBarRecorder recorder;
    int width = -1;
    {
        juce::DocumentWindow window ("KESTO", juce::Colours::black, juce::DocumentWindow::closeButton, true);
        window.setLookAndFeel (&recorder);
        window.setContentNonOwned (editor.get(), true);
        EXPECT_NE (window.getPeer(), nullptr);
        window.createComponentSnapshot ({ 0, 0, window.getWidth(), window.getTitleBarHeight() });
        EXPECT_GT (recorder.titleBars, 0);
        width = recorder.iconWidth;
        window.clearContentComponent();
        window.setLookAndFeel (nullptr);
    }
    editor = nullptr;
    plugin = nullptr;

    KestoEditor::probeOpenGL = openGL;
    KestoEditor::setAppDataFolderOverride ({});
    data.deleteRecursively();
    return width;
}

TEST (StandaloneWindowIcon, TheStandaloneAppsWindowShowsTheIconAndAHostsWindowNone)
{
    EXPECT_EQ (titleBarIconWidth (juce::AudioProcessor::wrapperType_Standalone), 32);
    EXPECT_EQ (titleBarIconWidth (juce::AudioProcessor::wrapperType_VST3), 0);
    EXPECT_EQ (titleBarIconWidth (juce::AudioProcessor::wrapperType_LV2), 0);
}

TEST (StandaloneWindowIcon, TheCompiledInIconsAreTheLogoTileAtTheirSizes)
{
    const auto large = StandaloneWindowIcon::windowManagerIcon();
    const auto small = StandaloneWindowIcon::titleBarIcon();
    ASSERT_EQ (large.getWidth(), 128);
    ASSERT_EQ (large.getHeight(), 128);
    ASSERT_EQ (small.getWidth(), 32);
    EXPECT_EQ (large.getPixelAt (2, 2).getAlpha(), 0);                          // the free border
    EXPECT_EQ (large.getPixelAt (64, 60).getARGB(), 0xff1f1c24u);               // the tile
    EXPECT_LT (std::abs (large.getPixelAt (64, 86).getRed() - 0xd9), 24);       // the chevron's point
    EXPECT_LT (std::abs (large.getPixelAt (64, 86).getGreen() - 0xb9), 24);
}
} // namespace
