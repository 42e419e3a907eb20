// The editor in a real window on the X display: what the server shows, with and without GPU rendering.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "EditorHarness.h"
#include "editor/GpuProbe.h"
#include "editor/GpuRenderer.h"
#include "editor/HeaderActions.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <iostream>

#include <dlfcn.h>
#include <link.h>

namespace
{
using namespace editortest;

/** A rectangle of an X drawable as the server holds it (what a screenshot shows). */
juce::Image grabDrawable (::Drawable drawable, juce::Rectangle<int> area)
{
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    auto* x11 = juce::X11Symbols::getInstance();
    juce::XWindowSystemUtilities::ScopedXLock lock;
    x11->xSync (display, False);
    auto* grabbed = x11->xGetImage (display, drawable, area.getX(), area.getY(),
                                    (unsigned) area.getWidth(), (unsigned) area.getHeight(), AllPlanes, ZPixmap);
    if (grabbed == nullptr)
        return {};

    juce::Image image (juce::Image::RGB, area.getWidth(), area.getHeight(), false);
    for (int y = 0; y < area.getHeight(); ++y)
        for (int x = 0; x < area.getWidth(); ++x)
        {
            const auto pixel = XGetPixel (grabbed, x, y);
            image.setPixelAt (x, y, juce::Colour ((juce::uint8) (pixel >> 16), (juce::uint8) (pixel >> 8), (juce::uint8) pixel));
        }
    x11->xDestroyImage (grabbed);
    return image;
}

/** The component's pixels as the X server holds them. */
juce::Image grabFromServer (juce::Component& component)
{
    auto* peer = component.getPeer();
    if (peer == nullptr)
        return {};
    const auto area = component.getTopLevelComponent()->getLocalArea (&component, component.getLocalBounds());
    return grabDrawable ((::Window) peer->getNativeHandle(), area);
}

/** A rectangle of the whole screen as the X server holds it, menus and all. */
juce::Image grabScreen (juce::Rectangle<int> area)
{
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    return grabDrawable (juce::X11Symbols::getInstance()->xDefaultRootWindow (display), area);
}

/** Pixels in which two pictures of the same size differ by more than the rounding of the
    software renderer's partial repaints (one level in a channel at an antialiased edge). */
int differingPixels (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return a.getWidth() * a.getHeight() + 1;
    int differing = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            differing += near (a.getPixelAt (x, y), b.getPixelAt (x, y), 2) ? 0 : 1;
    return differing;
}

using kui::utf8;

/** Whether the X server offers GLX at all (asked without loading any GL driver). */
bool serverOffersGlx()
{
    int opcode = 0, event = 0, error = 0;
    juce::XWindowSystemUtilities::ScopedXLock lock;
    return juce::X11Symbols::getInstance()->xQueryExtension (juce::XWindowSystem::getInstance()->getDisplay(),
                                                             "GLX", &opcode, &event, &error);
}

/** The real probe on this display; where the server offers GLX it must find an OpenGL. */
kui::GpuProbe::Report probeThisDisplay()
{
    const auto report = kui::GpuProbe::probe();
    EXPECT_EQ (report.openGL, serverOffersGlx()) << report.vendor << " / " << report.renderer;
    return report;
}

/** The probe's answer on this display, with the renderer let through as hardware: the
    OpenGL path is tested on Mesa's software rasteriser, which draws as a GPU would. */
kui::GpuProbe::Report asHardware()
{
    auto report = probeThisDisplay();
    report.vendor = "Test";
    report.renderer = "hardware";
    return report;
}

/** Keeps the GL drivers the display has loaded mapped until the process ends. The display
    unloads its driver when it closes, before the leak check at exit, and memory the driver
    still points at from its own data would then look leaked (two 56-byte blocks of Mesa's
    software driver). */
void keepGlDriversLoaded()
{
    std::vector<std::string> drivers;
    dl_iterate_phdr ([] (dl_phdr_info* info, size_t, void* names)
    {
        if (info->dlpi_name != nullptr && std::strstr (info->dlpi_name, "/dri/") != nullptr)
            static_cast<std::vector<std::string>*> (names)->push_back (info->dlpi_name);
        return 0;
    }, &drivers);
    for (const auto& driver : drivers)
        dlopen (driver.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
}

/** Share of pixels that are (nearly) black. */
double blackShare (const juce::Image& image)
{
    int black = 0, all = 0;
    for (int y = 0; y < image.getHeight(); y += 4)
        for (int x = 0; x < image.getWidth(); x += 4, ++all)
            black += image.getPixelAt (x, y).getBrightness() < 0.02f ? 1 : 0;
    return all > 0 ? (double) black / all : 1.0;
}

/** A window like the standalone app's, without its own title bar, showing an editor. */
struct EditorWindow : juce::DocumentWindow
{
    explicit EditorWindow (kui::EditorHost& host, juce::Point<int> position = {})
        : juce::DocumentWindow ("KESTO", juce::Colours::black, 0, true), editor (new KestoEditor (host))
    {
        setTitleBarHeight (0);
        setContentOwned (editor, true);
        setTopLeftPosition (position);
        setVisible (true);
    }

    KestoEditor* editor;
};

struct WindowTest : ::testing::Test
{
    WindowTest()
    {
        ignoreXErrors();
    }

    PrivateFolders folders;
    KestoPlugin processor;

    /** Shows a fresh editor on the desktop, lets it run, and returns what the server shows. */
    juce::Image show (const char* pngName, std::function<void (KestoEditor&)> whileShown = {}, int milliseconds = 2500,
                      std::function<bool (KestoEditor&)> waitFor = {}, juce::Point<int> position = {})
    {
        EditorWindow window (processor, position);
        auto* editor = window.editor;
        pumpMessages (300);
        if (whileShown)
            whileShown (*editor);
        pumpMessages (milliseconds);
        // On a busy machine, give a condition up to ten seconds more, then a few frames.
        for (int i = 0; waitFor && ! waitFor (*editor) && i < 100; ++i)
            pumpMessages (100);
        pumpMessages (waitFor ? 300 : 0);
        gpuWasActive = editor->isGpuRenderingActive();
        gpuItemShown = gpuItem (*editor);
        hoveredPedal = editor->getContent().board().hoveredPedal();
        lift2 = editor->getContent().board().pedal (2).lift;
        // A window the server has not mapped yet cannot be read back: wait for it.
        auto image = grabFromServer (*editor);
        for (int i = 0; ! image.isValid() && i < 50; ++i)
        {
            pumpMessages (100);
            image = grabFromServer (*editor);
        }
        // The frame on the screen beside the framework's software painting of the same state:
        // no message runs between the last repaint, the grab and the snapshot.
        if (auto* peer = editor->getPeer(); peer != nullptr && image.isValid())
        {
            peer->performAnyPendingRepaintsNow();
            image = grabFromServer (*editor);
        }
        softwarePainting = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
        keepGlDriversLoaded();
        keep (image, pngName);
        return image;
    }

    bool gpuWasActive = false;
    GpuItem gpuItemShown;
    juce::Image softwarePainting; // the editor painted by the software renderer as it was grabbed
    int hoveredPedal = -1;
    float lift2 = 0.0f;
};

// As a new user starts it (no switch file) on a display whose only OpenGL is Mesa's software
// rasteriser: no context, the menu says why, and the screen shows what the software renderer paints.
TEST_F (WindowTest, OnASoftwareRasteriserTheDefaultStartDrawsAsTheSoftwareRenderer)
{
    const auto report = probeThisDisplay();
    if (! report.openGL || kui::GpuRenderer::isHardware (report.vendor, report.renderer))
        GTEST_SKIP() << "this display's OpenGL is not a software rasteriser: " << report.renderer;
    std::cout << "the display's OpenGL: " << report.vendor << " / " << report.renderer << std::endl;

    // The X pointer away from the window, so that both pictures are of an editor nobody hovers.
    juce::Desktop::getInstance().getMainMouseSource().setScreenPosition ({ 1900.0f, 1190.0f });
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        juce::X11Symbols::getInstance()->xFlush (juce::XWindowSystem::getInstance()->getDisplay());
    }

    ASSERT_FALSE (folders.dataFolder.getChildFile ("gpu.txt").exists());
    const auto asStarted = show ("kesto-window-default-start.png", {}, 1500);
    EXPECT_FALSE (gpuWasActive);
    EXPECT_EQ (differingPixels (asStarted, softwarePainting), 0);
    EXPECT_EQ (gpuItemShown.text, utf8 ("Aceleraci\xc3\xb3n gr\xc3\xa1" "fica (GPU) \xe2\x80\x94 no disponible: OpenGL por software"));
    EXPECT_FALSE (gpuItemShown.enabled);
    EXPECT_FALSE (gpuItemShown.ticked);
    EXPECT_FALSE (folders.dataFolder.getChildFile ("gpu.txt").exists());

    KestoEditor::writeGpuSetting (false);
    const auto software = show ("kesto-window-software.png", {}, 1500);
    EXPECT_FALSE (gpuWasActive);
    EXPECT_EQ (differingPixels (software, softwarePainting), 0);
    ASSERT_EQ (asStarted.getWidth(), 1280);
    ASSERT_EQ (asStarted.getHeight(), 808);
    EXPECT_LT (blackShare (asStarted), 0.05);
    // The two starts differ only where the pedal screens and the magic button animate.
    EXPECT_LT (differingPixels (asStarted, software), asStarted.getWidth() * asStarted.getHeight() / 100);

    // The settings menu as the user opens it, by the gear's own handlers, on the screen.
    folders.dataFolder.getChildFile ("gpu.txt").deleteFile();
    show ("kesto-window-default-start-with-menu.png", [] (KestoEditor& editor)
    {
        Pointer pointer (editor.getContent());
        pointer.press ({ 1552.0f, 36.0f });
        pointer.release ({ 1552.0f, 36.0f });
        pumpMessages (500);
        keep (grabScreen ({ 900, 0, 1020, 200 }), "kesto-window-default-start-menu.png");
        EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus()); // a menu was showing
    }, 300);
}

TEST_F (WindowTest, AHardwareRendererDrawsTheBoardThroughOpenGL)
{
    if (! serverOffersGlx())
        GTEST_SKIP() << "no GLX on this display";
    const auto saved = KestoEditor::probeOpenGL;
    KestoEditor::probeOpenGL = asHardware;
    // A software GL driver on a busy machine can take seconds for its first frame.
    const auto image = show ("kesto-window-gpu.png", {}, 1000,
                             [] (KestoEditor& editor) { return blackShare (grabFromServer (editor)) < 0.05; });
    KestoEditor::probeOpenGL = saved;
    ASSERT_EQ (image.getWidth(), 1280);
    ASSERT_EQ (image.getHeight(), 808);
    EXPECT_TRUE (gpuWasActive);
    EXPECT_TRUE (gpuItemShown.enabled);
    EXPECT_TRUE (gpuItemShown.ticked);
    EXPECT_EQ (gpuItemShown.text, utf8 ("Aceleraci\xc3\xb3n gr\xc3\xa1" "fica (GPU)"));
    EXPECT_LT (blackShare (image), 0.05);
    // Header bar and the dark spectrum well, at 0.8 scale.
    EXPECT_TRUE (near (image.getPixelAt (640, 2), juce::Colour (0xff1b191f), 4));
    EXPECT_TRUE (near (image.getPixelAt (640, 744), juce::Colour (0xff0b0a0d), 3)); // below the band gain lines
}

TEST_F (WindowTest, AWorkingGpuContextStaysOnWhileTheBoardIsIdle)
{
    if (! serverOffersGlx())
        GTEST_SKIP() << "no GLX on this display";
    const auto saved = KestoEditor::probeOpenGL;
    KestoEditor::probeOpenGL = asHardware;
    // An idle board asks for no frames for far longer than the stall the watch allows.
    show ("kesto-window-gpu-idle.png", {}, 4000);
    KestoEditor::probeOpenGL = saved;
    EXPECT_TRUE (gpuWasActive);
}

TEST_F (WindowTest, AGpuContextThatNeverRendersGivesWayToTheSoftwareRenderer)
{
    // A display that offers configs but creates no working context: indirect GLX,
    // which this X server refuses, reported as hardware all the same.
    setenv ("LIBGL_ALWAYS_INDIRECT", "1", 1);
    const auto saved = KestoEditor::probeOpenGL;
    KestoEditor::probeOpenGL = [] { return kui::GpuProbe::Report { true, "Test", "hardware" }; };

    const auto image = show ("kesto-window-failing-gpu.png", {}, 1000,
                             [] (KestoEditor& editor)
                             {
                                 return ! editor.isGpuRenderingActive() && blackShare (grabFromServer (editor)) < 0.05;
                             });
    EXPECT_FALSE (gpuWasActive);
    EXPECT_LT (blackShare (image), 0.05);
    EXPECT_TRUE (near (image.getPixelAt (640, 2), juce::Colour (0xff1b191f), 4));
    EXPECT_EQ (gpuItemShown.text, utf8 ("Aceleraci\xc3\xb3n gr\xc3\xa1" "fica (GPU) \xe2\x80\x94 no disponible: OpenGL no responde"));
    EXPECT_FALSE (gpuItemShown.ticked);

    KestoEditor::probeOpenGL = saved;
    unsetenv ("LIBGL_ALWAYS_INDIRECT");
}

// The test runs itself again on a second X server started without GLX.
TEST_F (WindowTest, OnADisplayWithoutOpenGLTheWindowDrawsInSoftware)
{
    if (std::getenv ("KESTO_TEST_DISPLAY_WITHOUT_GLX") != nullptr)
    {
        EXPECT_FALSE (serverOffersGlx());
        EXPECT_FALSE (kui::GpuProbe::probe().openGL);
        const auto image = show ("kesto-window-no-glx.png", {}, 1500);
        EXPECT_FALSE (gpuWasActive);
        EXPECT_EQ (gpuItemShown.text, utf8 ("Aceleraci\xc3\xb3n gr\xc3\xa1" "fica (GPU) \xe2\x80\x94 no disponible: sin OpenGL"));
        EXPECT_LT (blackShare (image), 0.05);
        EXPECT_TRUE (near (image.getPixelAt (640, 2), juce::Colour (0xff1b191f), 4));
        return;
    }

    // A display is taken while a live server holds its lock; a lock left by a killed server
    // does not count (the new server replaces it).
    const auto lockFile = [] (int n) { return juce::File ("/tmp/.X" + juce::String (n) + "-lock"); };
    const auto taken = [] (const juce::File& lock)
    {
        const auto pid = lock.loadFileAsString().trim().getIntValue();
        return lock.exists() && (pid <= 0 || ::kill (pid, 0) == 0 || errno != ESRCH);
    };

    /** One run of the child on a fresh server; its output, or an empty string when it passed. */
    const auto runOnFreshServer = [&]() -> juce::String
    {
        int number = 91;
        while (number < 400 && taken (lockFile (number)))
            ++number;
        if (number >= 400)
            return "no free display number";
        const auto socket = juce::File ("/tmp/.X11-unix/X" + juce::String (number));
        socket.deleteFile(); // a stale socket would pass for the new server's before it listens

        juce::ChildProcess server;
        // -noreset: the probe's short connection must not make the server reset under the window.
        if (! server.start (juce::StringArray { "Xvfb", ":" + juce::String (number), "-noreset", "-extension", "GLX",
                                                "-screen", "0", "1920x1200x24", "-nolisten", "tcp" }, 0))
            return "Xvfb did not start";
        for (int i = 0; i < 100 && ! socket.exists(); ++i)
            juce::Thread::sleep (50);

        const juce::String previousDisplay (std::getenv ("DISPLAY"));
        setenv ("DISPLAY", (":" + juce::String (number)).toRawUTF8(), 1);
        setenv ("KESTO_TEST_DISPLAY_WITHOUT_GLX", "1", 1);
        juce::ChildProcess child;
        const bool started = socket.exists() && child.start (juce::StringArray {
            juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(),
            "--gtest_filter=WindowTest.OnADisplayWithoutOpenGLTheWindowDrawsInSoftware" });
        setenv ("DISPLAY", previousDisplay.toRawUTF8(), 1);
        unsetenv ("KESTO_TEST_DISPLAY_WITHOUT_GLX");

        const bool finished = started && child.waitForProcessToFinish (120000);
        if (started && ! finished)
            child.kill();
        const auto output = started ? child.readAllProcessOutput() : juce::String ("the child did not start");
        server.kill();
        server.waitForProcessToFinish (5000);
        lockFile (number).deleteFile();
        socket.deleteFile();
        const bool passed = finished && child.getExitCode() == 0 && output.contains ("[  PASSED  ] 1 test");
        return passed ? juce::String() : output;
    };

    // A fresh bare server now and then loses the child's window before it is read back on a
    // loaded machine; a second server gets the same verdict on the renderer.
    juce::String failure;
    for (int attempt = 0; attempt < 3; ++attempt)
        if ((failure = runOnFreshServer()).isEmpty())
            break;
    EXPECT_TRUE (failure.isEmpty()) << failure;
}

// The window sits in the screen's lower right corner at the smallest size, where
// no other test's window (top left, default size) reaches under the pointer.
TEST_F (WindowTest, TheWindowShowsBypassAndALiftedPedalInSoftware)
{
    KestoEditor::writeGpuSetting (false);
    processor.setParameterValue ("bypass", 1.0f);
    processor.uiTree.setProperty ("scale", 0.6f);
    const auto image = show ("kesto-window-bypass.png", [] (KestoEditor& editor)
    {
        // The X pointer itself moves over MAREA's upper right corner.
        auto& content = editor.getContent();
        const auto at = kui::boardPoint (content.getAssets(), { 1250.0f, 300.0f }, 2.0f);
        juce::Desktop::getInstance().getMainMouseSource().setScreenPosition (content.localPointToGlobal (at));
        // The warp waits in the client's buffer until something flushes it; an idle editor
        // paints nothing that would.
        juce::XWindowSystemUtilities::ScopedXLock lock;
        juce::X11Symbols::getInstance()->xFlush (juce::XWindowSystem::getInstance()->getDisplay());
    }, 1000, [] (KestoEditor& editor) { return editor.getContent().board().pedal (2).lift > 0.995f; }, { 956, 590 });
    ASSERT_EQ (image.getWidth(), 960);
    EXPECT_FALSE (gpuWasActive);
    EXPECT_EQ (hoveredPedal, 2);
    EXPECT_GT (lift2, 0.99f);
    // The BYPASS box fill at content (700, 405) -> window (420, 243).
    EXPECT_TRUE (near (image.getPixelAt (420, 243), juce::Colour (0xff140f12), 8));
}

TEST_F (WindowTest, AKnobMenuOpensOnTheScreenAndItsDismissalChangesNothing)
{
    KestoEditor::writeGpuSetting (false);
    EditorWindow window (processor);
    auto* editor = window.editor;
    pumpMessages (300);

    auto& content = editor->getContent();
    const auto knob = content.board().pose (0).knob (content.getAssets(), 0).c;
    Pointer (content).press (knob, juce::ModifierKeys::rightButtonModifier);
    pumpMessages (300);
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus()); // a menu was showing
    pumpMessages (300);
    EXPECT_FLOAT_EQ (processor.getParameterTree().getRawParameterValue ("l0_target")->load(), 0.0f);
    EXPECT_FLOAT_EQ (processor.getParameterTree().getRawParameterValue ("p0_k0")->load(), kesto::defaultKnobValues[0]);

    // Closing the editor while a menu is open: its late answer goes nowhere.
    Pointer (content).press (knob, juce::ModifierKeys::rightButtonModifier);
    pumpMessages (300);
    window.clearContentComponent();
    juce::PopupMenu::dismissAllActiveMenus();
    pumpMessages (300);
}

TEST_F (WindowTest, KeysReachTheEditorAtOnceInTheStandaloneAppAndAfterAClickInAHost)
{
    KestoEditor::writeGpuSetting (false);
    const juce::KeyPress undo ('z', juce::ModifierKeys::commandModifier, 0), space (juce::KeyPress::spaceKey);
    for (const bool standalone : { true, false })
    {
        SCOPED_TRACE (standalone ? "standalone" : "host");
        // As the standalone app's and the VST3's wrappers make the plug-in.
        juce::AudioProcessor::setTypeOfNextNewPlugin (standalone ? juce::AudioProcessor::wrapperType_Standalone
                                                                 : juce::AudioProcessor::wrapperType_VST3);
        KestoPlugin plugin;
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        EditorWindow window (plugin);
        auto* editor = window.editor;
        pumpMessages (300);
        auto* peer = window.getPeer();
        ASSERT_NE (peer, nullptr);
        window.toFront (true); // what a window manager does with a new window
        pumpUntil ([&] { return peer->isFocused(); }, 5000);
        pumpMessages (200);

        // Keys as the window system delivers them: to the focused component, else to the window.
        EXPECT_EQ (peer->handleKeyPress (undo), standalone);
        // A click anywhere on the editor gives it the keys, which it uses or passes on.
        const auto at = editor->getContent().localPointToGlobal (juce::Point<float> (60.0f, 120.0f)) - window.getScreenPosition().toFloat();
        const auto now = juce::Time::currentTimeMillis();
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys::leftButtonModifier,
                                juce::MouseInputSource::defaultPressure, 0.0f, now);
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, {}, juce::MouseInputSource::defaultPressure, 0.0f, now + 50);
        EXPECT_TRUE (editor->getContent().hasKeyboardFocus (false));
        EXPECT_TRUE (peer->handleKeyPress (undo));
        EXPECT_FALSE (peer->handleKeyPress (space));
        window.clearContentComponent();
    }
}
} // namespace
