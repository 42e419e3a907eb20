// The editor shell: window scale and limits, the animation timer, the GPU switch file.
#include "editor/KestoEditor.h"

#include <cmath>

#include "editor/Content.h"
#include "editor/GpuRenderer.h"
#include "engine/KestoProcessor.h"

namespace
{
juce::File& appDataFolderOverride()
{
    static juce::File folder;
    return folder;
}

double nowSeconds() { return juce::Time::getMillisecondCounterHiRes() * 0.001; }
} // namespace

std::function<kui::GpuProbe::Report()> KestoEditor::probeOpenGL = []
{
    static const auto report = kui::GpuProbe::probe(); // a child process and a driver load: once is enough
    return report;
};
double KestoEditor::gpuStallSeconds = 1.5;

KestoEditor::KestoEditor (kui::EditorHost& host, std::shared_ptr<kui::Assets> assets)
    : juce::AudioProcessorEditor (host.getProcessor()), processor (host.getProcessor())
{
    content = std::make_unique<kui::Content> (host, std::move (assets));
    addAndMakeVisible (*content);
    content->onScale = [this] (float s) { setScale (s); };
    content->gpuSwitch.isOn = [] { return readGpuSetting(); };
    content->gpuSwitch.set = [this] (bool on)
    {
        writeGpuSetting (on);
        applyGpuSetting();
    };
    content->gpuSwitch.inUse = [this] { return isGpuRenderingActive(); };
    content->gpuSwitch.unavailableReason = [this] { return gpuUnavailableReason(); };

    float initialScale = defaultScale;
    // The stored scale comes from a session or a shared state: a huge one would ask for a
    // window larger than any image can be, so it is held to the window-size limits.
    if (const auto stored = processor.uiTree.getProperty ("scale"); ! stored.isVoid())
        if (const auto s = static_cast<double> (stored); std::isfinite (s) && s > 0.3)
            initialScale = juce::jlimit (minimumScale, maximumScale, static_cast<float> (std::min (s, 2.0)));

    // Setting the limits constrains the still empty editor and resizes it; the size
    // chosen above is applied afterwards.
    setResizable (true, true);
    setResizeLimits (960, 606, 2400, 1515);
    getConstrainer()->setFixedAspectRatio ((double) logicalWidth / (double) logicalHeight);

    const auto width = juce::roundToInt (logicalWidth * initialScale);
    setSize (width, (int) std::lround (width * (double) logicalHeight / logicalWidth));

    lastTickSeconds = nowSeconds();
    applyGpuSetting();
    startTimer (timerPeriodMs);
}

KestoEditor::~KestoEditor()
{
    stopTimer();
    openGLContext.detach();
    openGLContext.setRenderer (nullptr);
    content = nullptr;
}

void KestoEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff0e0d11));
}

void KestoEditor::resized()
{
    scale = (float) getWidth() / (float) logicalWidth;
    content->setTransform (juce::AffineTransform::scale (scale));
    content->setBounds (0, 0, logicalWidth, logicalHeight);
    processor.uiTree.setProperty ("scale", scale);
}

void KestoEditor::setScale (float newScale)
{
    scale = juce::jlimit (minimumScale, maximumScale, newScale);
    // The height follows the rounded width so that every menu size keeps the
    // 1600:1010 ratio to the pixel (115 % gives 1840 x 1162).
    const auto width = juce::roundToInt (logicalWidth * scale);
    setSize (width, (int) std::lround (width * (double) logicalHeight / logicalWidth));
}

void KestoEditor::timerCallback()
{
    advance (nowSeconds());
    takeKeysInTheApp();
}

void KestoEditor::takeKeysInTheApp()
{
    // The standalone app's window is KESTO's alone: whenever it is the active window with no
    // control of its own holding the keys, they go to the content, with no click first. In a
    // host the content takes the keys only when clicked, so that it takes none from the host;
    // and no window is ever pulled to the front.
    if (processor.wrapperType != juce::AudioProcessor::wrapperType_Standalone || ! isShowing())
        return;
    auto* peer = getPeer();
    if (peer == nullptr || ! peer->isFocused())
        return;
    if (const auto* focused = juce::Component::getCurrentlyFocusedComponent(); focused == nullptr || focused == &peer->getComponent())
        content->grabKeyboardFocus();
}

void KestoEditor::advance (double now)
{
    const auto dt = juce::jlimit (0.0, maximumTickSeconds, now - lastTickSeconds);
    content->tick (dt);
    lastTickSeconds = now;
    watchGpu (now);
}

//==============================================================================
juce::File KestoEditor::appDataFolder()
{
    auto folder = appDataFolderOverride();
    if (folder == juce::File())
        folder = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
                     .getChildFile ("ORVANE")
                     .getChildFile ("KESTO");
    folder.createDirectory();
    return folder;
}

void KestoEditor::setAppDataFolderOverride (const juce::File& folder)
{
    appDataFolderOverride() = folder;
}

bool KestoEditor::readGpuSetting()
{
    const auto file = appDataFolder().getChildFile ("gpu.txt");
    return ! (file.existsAsFile() && file.loadFileAsString().trim() == "0");
}

void KestoEditor::writeGpuSetting (bool on)
{
    const auto target = appDataFolder().getChildFile ("gpu.txt");
    juce::TemporaryFile temporary (target);
    {
        juce::FileOutputStream out (temporary.getFile());
        if (! out.openedOk() || ! out.write (on ? "1" : "0", 1))
            return;
        out.flush();
        if (out.getStatus().failed())
            return;
    }
    temporary.overwriteTargetFileWithTemporary();
}

//==============================================================================
void KestoEditor::applyGpuSetting()
{
    const bool wanted = readGpuSetting();
    if (wanted && ! openGLContext.isAttached())
    {
        if (gpuUnavailable.isNotEmpty())
            return;
        // A software rasteriser draws the same pixels as the framework's own renderer at
        // several times its processor time and memory: only hardware is worth attaching.
        const auto report = probeOpenGL();
        if (! report.openGL)
            gpuUnavailable = "no disponible: sin OpenGL";
        else if (! kui::GpuRenderer::isHardware (report.vendor, report.renderer))
            gpuUnavailable = "no disponible: OpenGL por software";
        if (gpuUnavailable.isNotEmpty())
            return;
        glFramesSeen = glFramesRendered.load();
        glWaitStart = nowSeconds();
        glFrameOwed = true;
        openGLContext.setRenderer (this);
        openGLContext.setComponentPaintingEnabled (true);
        openGLContext.attachTo (*this);
    }
    else if (! wanted && openGLContext.isAttached())
    {
        openGLContext.detach();
        repaint();
    }
}

void KestoEditor::renderOpenGL()
{
    juce::OpenGLHelpers::clear (juce::Colour (0xff0e0d11));
    glFramesRendered.fetch_add (1);
}

// A context that never renders (no driver, a failed creation) would leave the window
// black: when a frame owed to a showing editor has not come after a stall, the software
// renderer takes over. An idle editor asks for no frames, so only owed frames count.
void KestoEditor::watchGpu (double now)
{
    if (! openGLContext.isAttached())
        return;

    if (const auto frames = glFramesRendered.load(); frames != glFramesSeen)
    {
        glFramesSeen = frames;
        glFrameOwed = false;
    }
    if (! isShowing())
    {
        glFrameOwed = true; // owed from the moment it shows
        glWaitStart = now;
        return;
    }
    if (! glFrameOwed && ! content->lastRepaintArea().isEmpty())
    {
        glFrameOwed = true;
        glWaitStart = now;
    }
    if (glFrameOwed && now - glWaitStart > gpuStallSeconds)
        fallBackToSoftware();
}

void KestoEditor::fallBackToSoftware()
{
    gpuUnavailable = "no disponible: OpenGL no responde";
    openGLContext.detach();
    repaint();
}
