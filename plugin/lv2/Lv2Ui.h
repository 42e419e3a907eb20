// KESTO's own window as the LV2 plug-in's UI: the editor inside the host's X11 window, driven by
// the host's idle calls, writing every value the plug-in changes to its port through the host.
#pragma once

#include <array>
#include <atomic>
#include <memory>

#include <lv2/ui/ui.h>

#include "plugin/lv2/Lv2Plugin.h"

namespace kesto::lv2
{
/** Reaches the plug-in through the host's instance-access. The host's UI thread is the message
    thread while a window is open (its idle calls run the message loop).

    What the host learns: a value that differs from what the host's port holds is written to
    the port, whoever changed it (a knob, a preset, a roll, a recall, a state restore); a value
    the host set itself, or one the port already has, is not written again. A gesture (a knob's
    drag from press to release) is wrapped in ui:touch begin and end, opened with its first
    write, so that the host records one unbroken pass and a gesture that changes nothing sends
    nothing. */
class Lv2Ui : private juce::AudioProcessorParameter::Listener,
              private juce::ComponentListener
{
public:
    struct Host
    {
        LV2UI_Write_Function write = nullptr;
        LV2UI_Controller controller = nullptr;
        const LV2UI_Touch* touch = nullptr;   // optional
        const LV2UI_Resize* resize = nullptr; // optional
    };

    Lv2Ui (Lv2Plugin& plugin, const Host& host, void* parentWindow);
    ~Lv2Ui() override;

    /** The X11 window the host embeds. */
    LV2UI_Widget widget() const;
    /** The host tells a port's value (format 0: a float). */
    void portEvent (uint32_t index, uint32_t size, uint32_t format, const void* buffer);
    /** Runs the message loop once and writes what changed off the message thread. 0: keep open. */
    int idle();

    juce::AudioProcessorEditor* getEditor() const noexcept { return editor.get(); }

    static const LV2UI_Descriptor descriptor;

private:
    void parameterValueChanged (int index, float) override;
    void parameterGestureChanged (int index, bool starting) override;
    void componentMovedOrResized (juce::Component&, bool, bool wasResized) override;

    float valueOf (int index) const;
    bool same (int index, float a, float b) const;
    /** Writes the parameter's value to its port when the host does not hold it yet. */
    void send (int index);
    void touch (int index, bool grabbed);
    void fitHost();

    struct EventLoop; // the framework's host-driven message loop
    std::unique_ptr<EventLoop> loop;
    Lv2Plugin& plugin;
    Host host;
    std::unique_ptr<juce::Component> window;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::array<float, paramIndex::count> known {};  // what the host's port holds, as far as we know
    std::array<bool, paramIndex::count> inGesture {}, touching {};
    std::array<std::atomic<bool>, paramIndex::count> pending {}; // changed off the message thread
};
} // namespace kesto::lv2
