// Shared set-up of the editor tests: a private home and data folder, hand-made pedal pictures, mouse events.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <sstream>
#include <vector>
#include <string>

#include "editor/Assets.h"
#include "editor/Content.h"
#include "editor/KestoEditor.h"
#include "editor/Layout.h"
#include "plugin/KestoPlugin.h"

namespace juce
{
// The message loop's single step (the framework's own, used by its modal loops).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace editortest
{
using kui::Assets;
using kui::Content;

#if JUCE_GUI_BASICS_INCLUDE_XHEADERS
/** Opens the display and ignores the X errors of requests the server does not know, as the
    standalone app's own handler does: a bare X server lacks a window manager's atoms. */
inline void ignoreXErrors()
{
    juce::XWindowSystem::getInstance();
    juce::X11Symbols::getInstance()->xSetErrorHandler ([] (::Display*, ::XErrorEvent*) { return 0; });
}
#endif

/** Writes a screenshot to build/shots, to be looked at. A window that could not be captured
    fails the test here: the PNG writer would abort the whole process on an empty image. */
inline void keep (const juce::Image& image, const juce::String& name)
{
    if (image.isNull() || image.getWidth() == 0 || image.getHeight() == 0)
    {
        ADD_FAILURE() << "no picture to keep as " << name;
        return;
    }
    const auto folder = juce::File (KESTO_BINARY_DIR).getChildFile ("shots");
    folder.createDirectory();
    const auto file = folder.getChildFile (name);
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
}

/** What differs between a live sound and a stored one in everything a recall writes: chain,
    switches, knobs (within their 0.0001 step), bands and LFOs (depths within their 0.001 step).
    Empty when they are the same sound. */
inline std::string soundDifference (const PresetState& live, const PresetState& want)
{
    std::ostringstream out;
    const auto compare = [&out] (const char* what, const auto& a, const auto& b, double tolerance)
    {
        for (size_t i = 0; i < b.size(); ++i)
            if (std::abs ((double) a[i] - (double) b[i]) > tolerance)
                out << what << " " << i << ": " << +a[i] << " for " << +b[i] << "; ";
    };
    compare ("order", live.order, want.order, 0.0);
    compare ("on", live.on, want.on, 0.0);
    compare ("knob", live.knobs, want.knobs, 1.0e-4);
    compare ("band gain", live.bandGain, want.bandGain, 0.0);
    compare ("band mute", live.bandMute, want.bandMute, 0.0);
    compare ("band solo", live.bandSolo, want.bandSolo, 0.0);
    compare ("LFO shape", live.lfoShape, want.lfoShape, 0.0);
    compare ("LFO rate", live.lfoRate, want.lfoRate, 0.0);
    compare ("LFO target", live.lfoTarget, want.lfoTarget, 0.0);
    compare ("LFO depth", live.lfoDepth, want.lfoDepth, 1.0e-3);
    return out.str();
}

inline void expectSameSound (const PresetState& live, const PresetState& want, const std::string& when)
{
    EXPECT_EQ (soundDifference (live, want), "") << when;
}

/** Points HOME and the application data folder at a fresh temporary folder, so that
    no test reads or writes the real user's documents. */
class PrivateFolders
{
public:
    PrivateFolders()
        : home (juce::File::getSpecialLocation (juce::File::tempDirectory)
                    .getChildFile ("kesto-editor-home-" + juce::Uuid().toString())) // unique across parallel test processes
    {
        home.createDirectory();
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        dataFolder = home.getChildFile ("data");
        KestoEditor::setAppDataFolderOverride (dataFolder);
    }

    ~PrivateFolders()
    {
        KestoEditor::setAppDataFolderOverride ({});
        home.deleteRecursively();
    }

    juce::File home, dataFolder;
};

/** Colours of the hand-made pictures: the rest picture of pedal p, and pose frames with
    the frame number in green and a strong blue, so that a pixel tells what was drawn. */
inline juce::Colour restColour (int pedal) { return juce::Colour ((juce::uint8) (60 + 30 * pedal), 50, 40); }
inline juce::Colour poseColour (int pedal, int frame)
{
    return juce::Colour ((juce::uint8) (60 + 30 * pedal), (juce::uint8) (90 + 6 * frame), 220);
}

/** The compiled-in fonts, board and geometry, with opaque hand-made pedal pictures:
    each frame fills the rest hull box of the geometry (relative to the crop) with its colour.
    Resources named in `missing` are absent. */
inline std::shared_ptr<Assets> syntheticAssets (std::vector<std::string> missing = {})
{
    static std::map<std::string, juce::MemoryBlock> pictures;
    if (pictures.empty())
    {
        const Assets real (Assets::findResource);
        const auto hull = real.frames[0].hullBounds.translated (-real.cropOrigin.x, -real.cropOrigin.y);
        for (int p = 0; p < Assets::numPedals; ++p)
            for (int f = 0; f < Assets::numFrames; ++f)
            {
                juce::Image image (juce::Image::ARGB, 358, 566, true);
                juce::Graphics g (image);
                g.setColour (f == 0 ? restColour (p) : poseColour (p, f));
                g.fillRect (hull);
                const auto name = "p" + juce::String (p) + "_" + Assets::frameName (f) + "_png";
                juce::MemoryOutputStream out (pictures[name.toStdString()], false);
                juce::PNGImageFormat().writeImageToStream (image, out);
            }
    }

    return std::make_shared<Assets> ([missing] (const char* name) -> kui::ResourceData
    {
        if (std::find (missing.begin(), missing.end(), name) != missing.end())
            return {};
        if (const auto it = pictures.find (name); it != pictures.end())
            return { it->second.getData(), (std::uint32_t) it->second.getSize() };
        return Assets::findResource (name);
    });
}

/** A canvas point of the pedal body away from knobs, screen and footswitch. */
inline juce::Point<float> grabPoint (const Assets& a, float slot) { return kui::boardPoint (a, { 1080.0f, 560.0f }, slot); }
/** Content distance of one slot step. */
inline float slotWidth (const Assets& a) { return (a.slots[1].x - a.slots[0].x) * 0.6666667f; }

/** Sends real mouse events to the content's handlers, as the peer would. */
struct Pointer
{
    explicit Pointer (Content& c) : content (c) {}

    juce::MouseEvent event (juce::Point<float> at, juce::ModifierKeys mods, int clicks = 1) const
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, mods,
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &content, &content, now, downAt, now, clicks, at != downAt);
    }

    void move (juce::Point<float> at) { content.mouseMove (event (at, {})); }
    void exit (juce::Point<float> at) { content.mouseExit (event (at, {})); }
    void press (juce::Point<float> at, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier, int clicks = 1)
    {
        downAt = at;
        buttons = mods;
        content.mouseDown (event (at, mods, clicks));
    }
    void drag (juce::Point<float> at, juce::ModifierKeys extra = {})
    {
        content.mouseDrag (event (at, buttons.withFlags (extra.getRawFlags())));
    }
    void release (juce::Point<float> at) { content.mouseUp (event (at, buttons)); }
    /** Moves there, presses the left button and lets go. */
    void click (juce::Point<float> at)
    {
        move (at);
        press (at);
        release (at);
    }
    void wheel (juce::Point<float> at, float deltaY)
    {
        juce::MouseWheelDetails details { 0.0f, deltaY, false, false, false };
        content.mouseWheelMove (event (at, {}), details);
    }

    Content& content;
    juce::Point<float> downAt;
    juce::ModifierKeys buttons;
};

/** Keeps the menus a content shows, and their completion handlers, in place of pop-ups. */
struct MenuCatcher
{
    void catchMenus (Content& c)
    {
        c.showMenu = [this] (const juce::PopupMenu& menu, juce::Point<float>, std::function<void (int)> done)
        {
            shownMenus.push_back (menu);
            completions.push_back (std::move (done));
        };
    }

    /** A menu's items as the user sees them: "# header", or "id text" with " *" when ticked.
        A separator reads "0 " when kept. */
    static juce::StringArray items (const juce::PopupMenu& menu, bool keepSeparators = false)
    {
        juce::StringArray out;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            if (keepSeparators || ! item.isSeparator)
                out.add ((item.isSectionHeader ? "# " : juce::String (item.itemID) + " ") + item.text + (item.isTicked ? " *" : ""));
        }
        return out;
    }

    std::vector<juce::PopupMenu> shownMenus;
    std::vector<std::function<void (int)>> completions;
};

/** The content painted at a pixel scale (content units to pixels). */
inline juce::Image render (Content& c, float scale = 0.5f)
{
    return c.createComponentSnapshot (c.getLocalBounds(), true, scale);
}

/** The content with every window of the framework on top of it where the screen shows them, on a
    canvas large enough for windows that reach past the content. */
inline juce::Image withWindows (Content& content, float scale)
{
    auto& desktop = juce::Desktop::getInstance();
    auto area = content.getScreenBounds();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        area = area.getUnion (desktop.getComponent (i)->getScreenBounds());
    juce::Image image (juce::Image::RGB, juce::roundToInt ((float) area.getWidth() * scale),
                       juce::roundToInt ((float) area.getHeight() * scale), true);
    juce::Graphics g (image);
    const auto place = [&] (juce::Component& c)
    {
        const auto at = (c.getScreenPosition() - area.getPosition()).toFloat() * scale;
        g.drawImageAt (c.createComponentSnapshot (c.getLocalBounds(), true, scale), (int) at.x, (int) at.y);
    };
    place (content);
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* window = desktop.getComponent (i); window != &content && window->isVisible())
            place (*window);
    return image;
}

/** The pixel under a content point of an image rendered at that scale. */
inline juce::Colour pixelAt (const juce::Image& image, juce::Point<float> at, float scale = 0.5f)
{
    return image.getPixelAt ((int) std::floor (at.x * scale), (int) std::floor (at.y * scale));
}

inline void ticks (Content& c, double seconds, double dt = 1.0 / 30.0)
{
    for (double t = 0.0; t < seconds - 1.0e-9; t += dt)
        c.tick (dt);
}

/** Runs the message loop for a while: timers, repaints and window events happen. */
inline void pumpMessages (int milliseconds)
{
    const auto until = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    while (juce::Time::getMillisecondCounter() < until)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (2);
}

/** Runs the message loop until `done` holds, for at most `limitMilliseconds`; says whether it
    holds. The limit is generous because sanitizer builds run many times slower. */
template <typename Done>
bool pumpUntil (Done&& done, int limitMilliseconds = 60000)
{
    const auto until = juce::Time::getMillisecondCounter() + (juce::uint32) limitMilliseconds;
    while (! done())
    {
        if (juce::Time::getMillisecondCounter() >= until)
            return false;
        pumpMessages (10);
    }
    return true;
}

inline bool near (juce::Colour a, juce::Colour b, int tolerance = 6)
{
    return std::abs ((int) a.getRed() - (int) b.getRed()) <= tolerance
        && std::abs ((int) a.getGreen() - (int) b.getGreen()) <= tolerance
        && std::abs ((int) a.getBlue() - (int) b.getBlue()) <= tolerance;
}

inline std::string describe (juce::Colour c) { return c.toDisplayString (true).toStdString(); }

/** Counts value changes and gestures of one parameter. */
struct ParameterWatch : juce::AudioProcessorParameter::Listener
{
    ParameterWatch (KestoProcessor& p, const juce::String& id)
        : parameter (*p.getParameterTree().getParameter (id))
    {
        parameter.addListener (this);
    }
    ~ParameterWatch() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float) override { ++changes; }
    void parameterGestureChanged (int, bool starting) override { (starting ? gestures : gestureEnds) += 1; }

    juce::AudioProcessorParameter& parameter;
    int changes = 0, gestures = 0, gestureEnds = 0;
};

/** One block of silence, 2 channels of 64 samples, through a prepared processor with these MIDI events. */
inline void processOneBlock (KestoPlugin& processor, juce::MidiBuffer midi = {})
{
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    processor.processBlock (buffer, midi);
}

/** A processor and a content with the hand-made pictures, in private folders. */
struct BoardFixture : ::testing::Test
{
    PrivateFolders folders;
    KestoPlugin processor;
    std::shared_ptr<Assets> assets = syntheticAssets();
    Content content { processor, assets };
    Pointer pointer { content };

    /** Where knob `index` (pedal * 3 + knob) and a pedal's footswitch are shown now. */
    juce::Point<float> knobCentre (int index) const { return content.board().pose (index / 3).knob (*assets, index % 3).c; }
    juce::Point<float> footswitch (int pedal) const { return content.board().pose (pedal).footswitch (*assets).centre; }
};
/** The settings menu's GPU item as the user sees it: its text, and whether it can be chosen
    and is ticked. */
struct GpuItem
{
    juce::String text;
    bool enabled = false, ticked = false;
};

inline GpuItem gpuItem (KestoEditor& editor)
{
    const auto menu = editor.getContent().actions().settingsMenu();
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (const auto& item = it.getItem(); item.itemID == kui::HeaderActions::gpuSetting)
            return { item.text, item.isEnabled, item.isTicked };
    ADD_FAILURE() << "no GPU item";
    return {};
}

} // namespace editortest
