// The editor shell: window scale and limits, stored scale, tick clamp, the GPU switch file and the software fallback.
#include "EditorHarness.h"
#include "editor/HeaderActions.h"
#include "plugin/KestoPlugin.h"

#include <cmath>
#include <limits>

namespace
{
using namespace editortest;

struct EditorTest : ::testing::Test
{
    PrivateFolders folders;
    KestoPlugin processor;
    std::shared_ptr<Assets> assets = syntheticAssets();

    std::unique_ptr<KestoEditor> open() { return std::make_unique<KestoEditor> (processor, assets); }
    float storedScale() const { return (float) processor.uiTree.getProperty ("scale"); }
    juce::File gpuFile() const { return folders.dataFolder.getChildFile ("gpu.txt"); }
};

TEST_F (EditorTest, OpensAt1280x808AndIgnoresAStoredScaleOf03OrLess)
{
    for (const auto& stored : { juce::var(), juce::var (0.25), juce::var (0.3) })
    {
        processor.uiTree.setProperty ("scale", stored);
        if (stored.isVoid())
            processor.uiTree.removeProperty ("scale");
        auto editor = open();
        EXPECT_EQ (editor->getWidth(), 1280) << stored.toString();
        EXPECT_EQ (editor->getHeight(), 808) << stored.toString();
        EXPECT_FLOAT_EQ (storedScale(), 0.8f);
    }
}

TEST_F (EditorTest, ReopensAtTheStoredScale)
{
    {
        auto editor = open();
        editor->setScale (1.0f);
    }
    EXPECT_FLOAT_EQ (storedScale(), 1.0f);
    auto editor = open();
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 1600, 1010));
    EXPECT_FLOAT_EQ (editor->getContent().getTransform().mat00, 1.0f);
}

// The scale comes from a session or a shared state: 100 asked for a 160000-pixel window that
// overflowed the image it was painted into, infinity for an empty one.
TEST_F (EditorTest, AStoredScaleIsHeldToTheWindowLimitsAndANonNumberIsIgnored)
{
    const double inf = std::numeric_limits<double>::infinity();
    const struct { juce::var stored; int width; } cases[] = {
        { 100.0, 2400 }, { 10.0, 2400 }, { 1.0e300, 2400 }, { 1.6, 2400 }, { 0.5, 960 }, { 0.31, 960 },
        { inf, 1280 }, { -inf, 1280 }, { std::nan (""), 1280 }, { "lots", 1280 }, { 1.2, 1920 },
    };
    for (const auto& c : cases)
    {
        processor.uiTree.setProperty ("scale", c.stored);
        auto editor = open();
        EXPECT_EQ (editor->getWidth(), c.width) << c.stored.toString();
        EXPECT_EQ (editor->getHeight(), juce::roundToInt (c.width * 1010.0 / 1600.0)) << c.stored.toString();
        EXPECT_FLOAT_EQ (storedScale(), (float) c.width / 1600.0f) << c.stored.toString();
    }
}

TEST_F (EditorTest, SetScaleClampsAndKeepsTheRatio)
{
    const struct { float scale; int width, height; } cases[] = {
        { 2.0f, 2400, 1515 }, { 0.1f, 960, 606 }, { 1.15f, 1840, 1162 }, { 0.7f, 1120, 707 },
        { 0.9f, 1440, 909 }, { 0.6f, 960, 606 }, { 1.5f, 2400, 1515 },
    };
    auto editor = open();
    editor->setTopLeftPosition (30, 40);
    for (const auto& c : cases)
    {
        editor->getContent().onScale (c.scale); // the window-size menu's road
        EXPECT_EQ (editor->getWidth(), c.width) << c.scale;
        EXPECT_EQ (editor->getHeight(), c.height) << c.scale;
        EXPECT_EQ (editor->getPosition(), juce::Point<int> (30, 40));
        EXPECT_FLOAT_EQ (storedScale(), (float) c.width / 1600.0f);
        EXPECT_EQ (editor->getContent().getBounds(), juce::Rectangle<int> (0, 0, 1600, 1010));
    }
}

TEST_F (EditorTest, CornerDragsStayInsideTheLimitsAtTheFixedRatioAndStoreTheScale)
{
    auto editor = open();
    const juce::Rectangle<int> drags[] = { { 0, 0, 3000, 1000 }, { 0, 0, 500, 500 }, { 0, 0, 1500, 900 }, { 0, 0, 1700, 1100 } };
    for (const auto& d : drags)
    {
        editor->setBoundsConstrained (d);
        const auto w = editor->getWidth(), h = editor->getHeight();
        EXPECT_GE (w, 960);
        EXPECT_LE (w, 2400);
        EXPECT_GE (h, 606);
        EXPECT_LE (h, 1515);
        EXPECT_NEAR ((double) w / h, 1600.0 / 1010.0, 0.002) << w << " x " << h;
        EXPECT_FLOAT_EQ (storedScale(), (float) w / 1600.0f);
        // The content fills the window whatever its size.
        EXPECT_NEAR (editor->getContent().getTransform().mat00 * 1600.0f, (float) w, 0.01f);
    }
}

TEST_F (EditorTest, ATickAdvancesTheClockByTheElapsedTimeButNeverMoreThanATenth)
{
    auto editor = open();
    auto& content = editor->getContent();
    const auto t0 = juce::Time::getMillisecondCounterHiRes() * 0.001 + 1.0;
    editor->advance (t0);
    const auto start = content.clock();

    editor->advance (t0 + 0.05);
    EXPECT_NEAR (content.clock() - start, 0.05, 1.0e-9);
    editor->advance (t0 + 5.05); // the message thread stalled for five seconds
    EXPECT_NEAR (content.clock() - start, 0.15, 1.0e-9);
    editor->advance (t0 + 4.0); // a clock running backwards moves nothing
    EXPECT_NEAR (content.clock() - start, 0.15, 1.0e-9);
}

TEST_F (EditorTest, TheTimerDrivesTheContent)
{
    auto editor = open();
    const auto start = editor->getContent().clock();
    // About a third of a second of animation, however busy the machine is.
    for (int i = 0; i < 100 && editor->getContent().clock() - start <= 0.3; ++i)
        pumpMessages (50);
    EXPECT_GT (editor->getContent().clock() - start, 0.3);
}

TEST_F (EditorTest, TheGpuSwitchIsOffOnlyForAFileHoldingJustZero)
{
    const struct { const char* text; bool on; } cases[] = {
        { "0", false }, { "  0 \n", false }, { "\t0\r\n", false },
        { "1", true }, { "", true }, { "0 0", true }, { "00", true }, { "off", true }, { "0x", true },
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE (KestoEditor::appDataFolder().isDirectory());
        gpuFile().replaceWithText (c.text);
        EXPECT_EQ (KestoEditor::readGpuSetting(), c.on) << "\"" << c.text << "\"";
    }

    gpuFile().deleteFile();
    EXPECT_TRUE (KestoEditor::readGpuSetting());
    gpuFile().createDirectory(); // a folder of that name
    EXPECT_TRUE (KestoEditor::readGpuSetting());
}

TEST_F (EditorTest, WritingTheGpuSwitchLeavesOneCharacterAndNoTemporaryFiles)
{
    gpuFile().replaceWithText ("something much longer than one character\n");
    for (const bool on : { false, true, false })
    {
        KestoEditor::writeGpuSetting (on);
        juce::MemoryBlock bytes;
        ASSERT_TRUE (gpuFile().loadFileAsData (bytes));
        EXPECT_EQ (bytes.toString(), on ? "1" : "0");
        EXPECT_EQ (KestoEditor::readGpuSetting(), on);
        EXPECT_EQ (folders.dataFolder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1);
        EXPECT_EQ (folders.dataFolder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
    }
}

TEST_F (EditorTest, TheDataFolderIsCreatedOnEveryCall)
{
    ASSERT_TRUE (KestoEditor::appDataFolder().isDirectory());
    folders.dataFolder.deleteRecursively();
    EXPECT_EQ (KestoEditor::appDataFolder(), folders.dataFolder);
    EXPECT_TRUE (folders.dataFolder.isDirectory());

    KestoEditor::setAppDataFolderOverride ({});
    const auto real = KestoEditor::appDataFolder(); // HOME is the private one here
    EXPECT_TRUE (real.isAChildOf (folders.home));
    EXPECT_EQ (real.getFileName(), "KESTO");
    EXPECT_EQ (real.getParentDirectory().getFileName(), "ORVANE");
    KestoEditor::setAppDataFolderOverride (folders.dataFolder);
}

using kui::utf8;

// With the switch on, OpenGL is asked for only on a hardware renderer (the window tests see it
// attached once the editor shows); elsewhere the menu item says why and cannot be chosen.
TEST_F (EditorTest, TheGpuItemSaysWhyOpenGLIsNotUsedWhereThereIsNoHardwareRenderer)
{
    const auto saved = KestoEditor::probeOpenGL;
    const auto item = utf8 ("Aceleraci\xc3\xb3n gr\xc3\xa1" "fica (GPU)");
    const auto dash = utf8 (" \xe2\x80\x94 ");
    struct Case
    {
        kui::GpuProbe::Report report;
        juce::String text; // the item's text; enabled when it has no reason
    };
    const Case cases[] = {
        { { false, {}, {} }, item + dash + "no disponible: sin OpenGL" },
        { { true, "Mesa", "llvmpipe (LLVM 15.0.6, 256 bits)" }, item + dash + "no disponible: OpenGL por software" },
        { { true, "NVIDIA Corporation", "NVIDIA GeForce RTX 3060/PCIe/SSE2" }, item },
    };
    for (const auto& c : cases)
    {
        int probes = 0;
        KestoEditor::probeOpenGL = [&probes, &c] { ++probes; return c.report; };
        gpuFile().deleteFile(); // as a new user starts it: the switch on
        auto editor = open();
        EXPECT_EQ (probes, 1);
        EXPECT_FALSE (editor->isGpuRenderingActive()); // not showing: nothing drawn through OpenGL yet
        const auto shown = gpuItem (*editor);
        EXPECT_EQ (shown.text, c.text) << c.report.renderer;
        EXPECT_EQ (shown.enabled, c.text == item);
        EXPECT_FALSE (shown.ticked);
        EXPECT_FALSE (gpuFile().exists()); // nothing stored changes

        // Switched off, nothing is asked and the item can switch it on again; where there is no
        // hardware renderer, that leaves the software renderer and says why.
        KestoEditor::writeGpuSetting (false);
        probes = 0;
        auto off = open();
        EXPECT_EQ (probes, 0);
        EXPECT_EQ (gpuItem (*off).text, item);
        EXPECT_TRUE (gpuItem (*off).enabled);
        EXPECT_FALSE (gpuItem (*off).ticked);
        off->getContent().actions().applySettingsResult (kui::HeaderActions::gpuSetting);
        EXPECT_TRUE (KestoEditor::readGpuSetting());
        EXPECT_EQ (probes, 1);
        EXPECT_EQ (gpuItem (*off).text, c.text);
        EXPECT_EQ (gpuItem (*off).enabled, c.text == item);
    }
    KestoEditor::probeOpenGL = saved;
}

TEST_F (EditorTest, TheSettingsMenuItemRewritesTheGpuFileAndAppliesIt)
{
    const auto saved = KestoEditor::probeOpenGL;
    int probes = 0;
    KestoEditor::probeOpenGL = [&probes] { ++probes; return kui::GpuProbe::Report {}; };

    auto editor = open(); // no file: on, so the editor asks once
    auto& actions = editor->getContent().actions();
    actions.applySettingsResult (kui::HeaderActions::gpuSetting);
    EXPECT_EQ (gpuFile().loadFileAsString(), "0");
    EXPECT_EQ (probes, 1);
    actions.applySettingsResult (kui::HeaderActions::gpuSetting);
    EXPECT_EQ (gpuFile().loadFileAsString(), "1");
    EXPECT_EQ (probes, 1); // switched on again: the editor keeps the display's first answer

    KestoEditor::probeOpenGL = saved;
}

TEST_F (EditorTest, APadlockSurvivesClosingTheEditor)
{
    {
        auto editor = open();
        Pointer pointer (editor->getContent());
        pointer.press (editor->getContent().board().padlockBounds (0).getCentre());
        pointer.release (editor->getContent().board().padlockBounds (0).getCentre());
    }
    auto editor = open();
    auto& content = editor->getContent();
    EXPECT_TRUE (content.board().isLocked (0));

    // Drawn locked: the accent outline on the button's left edge.
    const auto b = content.board().padlockBounds (0);
    const auto edge = pixelAt (render (content, 1.0f), { b.getX() + 0.5f, b.getCentreY() + 2.0f }, 1.0f);
    EXPECT_GT (edge.getRed(), 120) << describe (edge);
    EXPECT_GT (edge.getRed(), edge.getBlue() + 40) << describe (edge);
}

// The state of the standalone app: the next start restores the sound, the padlocks
// and the window size that the last one saved.
TEST_F (EditorTest, TheSavedStateBringsBackTheWindowSizeAndThePadlocks)
{
    {
        auto editor = open();
        editor->setScale (1.15f);
        Pointer pointer (editor->getContent());
        pointer.press (editor->getContent().board().padlockBounds (3).getCentre());
    }
    juce::MemoryBlock state;
    processor.getStateInformation (state);

    KestoPlugin next;
    next.setStateInformation (state.getData(), (int) state.getSize());
    KestoEditor editor (next, assets);
    EXPECT_EQ (editor.getWidth(), 1840);
    EXPECT_EQ (editor.getHeight(), 1162);
    EXPECT_TRUE (editor.getContent().board().isLocked (3));
    EXPECT_FALSE (editor.getContent().board().isLocked (2));
}

TEST_F (EditorTest, ThePlugInMakesThisEditorAndTheHeadlessProcessorNone)
{
    KestoProcessor headless;
    EXPECT_FALSE (headless.hasEditor());
    EXPECT_EQ (headless.createEditor(), nullptr);

    KestoPlugin plugin;
    EXPECT_TRUE (plugin.hasEditor());
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.createEditor());
    EXPECT_NE (dynamic_cast<KestoEditor*> (editor.get()), nullptr);
    EXPECT_EQ (editor->getWidth(), 1280);
    EXPECT_EQ (editor->getHeight(), 808);
}
} // namespace
