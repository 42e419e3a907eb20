// The plug-in editor: scales the single content component to the window, drives its timer, switches GPU rendering.
#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_opengl/juce_opengl.h>

#include "editor/Assets.h"
#include "editor/EditorHost.h"
#include "editor/GpuProbe.h"
#include "editor/Layout.h"

class KestoProcessor;

namespace kui
{
class Content;
}

/** Message thread only. The content draws in 1600 x 1010 logical units; the editor
    scales it to the window, keeps the window's aspect ratio and stores the scale in
    the processor's "UI" tree so the next editor opens at the same size. */
class KestoEditor : public juce::AudioProcessorEditor,
                    private juce::Timer,
                    private juce::OpenGLRenderer
{
public:
    static constexpr int logicalWidth = kui::layout::contentWidth;
    static constexpr int logicalHeight = kui::layout::contentHeight;
    static constexpr float minimumScale = kui::layout::minimumScale;
    static constexpr float maximumScale = kui::layout::maximumScale;
    static constexpr float defaultScale = kui::layout::defaultScale;
    static constexpr int timerPeriodMs = 33;
    static constexpr double maximumTickSeconds = 0.1;

    explicit KestoEditor (kui::EditorHost&, std::shared_ptr<kui::Assets> assets = kui::Assets::get());
    ~KestoEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Clamps to 0.6..1.5 and resizes the window to that scale of the logical size. */
    void setScale (float newScale);
    float getScale() const noexcept { return scale; }

    /** Attaches or detaches the OpenGL context to follow "gpu.txt". When OpenGL cannot
        be used here (none, or a software rasteriser), or a context never renders, the
        default software renderer stays. */
    void applyGpuSetting();
    bool isGpuRenderingActive() const noexcept { return openGLContext.isAttached(); }
    /** Why GPU rendering is not available to this editor, in a few Spanish words for the
        settings menu; empty while it is, or while the switch has kept it from being asked. */
    const juce::String& gpuUnavailableReason() const noexcept { return gpuUnavailable; }

    /** One timer step: dt from the previous step, at most 0.1 s, handed to the content. */
    void advance (double nowSeconds);

    kui::Content& getContent() noexcept { return *content; }

    /** "KESTO" in "ORVANE" in the user's documents folder, created on every call. */
    static juce::File appDataFolder();
    /** Tests point the data folder elsewhere; an empty file restores the default. */
    static void setAppDataFolderOverride (const juce::File& folder);

    /** GPU rendering is on unless "gpu.txt" holds only "0" (white space aside). */
    static bool readGpuSetting();
    /** Writes "1" or "0" through a temporary file; failures are ignored. */
    static void writeGpuSetting (bool on);

    /** The display's OpenGL: the real probe runs once per process, when the switch first
        asks for it; replaceable by tests. */
    static std::function<kui::GpuProbe::Report()> probeOpenGL;

    /** Seconds a GPU context may go without rendering a frame while the editor is showing. */
    static double gpuStallSeconds;

private:
    void timerCallback() override;
    void takeKeysInTheApp();
    void watchGpu (double nowSeconds);
    void fallBackToSoftware();

    void newOpenGLContextCreated() override {}
    void renderOpenGL() override;
    void openGLContextClosing() override {}

    KestoProcessor& processor;
    std::unique_ptr<kui::Content> content;
    float scale = defaultScale;
    double lastTickSeconds = 0.0;

    juce::OpenGLContext openGLContext;
    juce::String gpuUnavailable;
    std::atomic<std::uint64_t> glFramesRendered { 0 };
    std::uint64_t glFramesSeen = 0;
    double glWaitStart = 0.0;
    bool glFrameOwed = false; // a frame was asked for (or the window shown) and has not come yet

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KestoEditor)
};
