// KESTO's own window as the LV2 plug-in's UI.
// The framework's X11 declarations, for its host-driven message loop.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "plugin/lv2/Lv2Ui.h"

#include <cmath>
#include <cstring>

#include <lv2/instance-access/instance-access.h>

#include <juce_audio_plugin_client/utility/juce_LinuxMessageThread.h>
#include <juce_events/native/juce_linux_EventLoopInternal.h>

namespace kesto::lv2
{
struct Lv2Ui::EventLoop
{
    juce::SharedResourcePointer<juce::HostDrivenEventLoop> loop;
};

namespace
{
/** The host's window holds this one, which holds the editor. */
class Window : public juce::Component
{
public:
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
};
} // namespace

Lv2Ui::Lv2Ui (Lv2Plugin& p, const Host& h, void* parentWindow)
    : loop (std::make_unique<EventLoop>()), plugin (p), host (h), window (std::make_unique<Window>())
{
    auto& processor = plugin.getPlugin();
    editor.reset (processor.createEditorIfNeeded());
    jassert (editor != nullptr);
    window->setOpaque (true);
    window->setSize (editor->getWidth(), editor->getHeight());
    window->addAndMakeVisible (*editor);
    window->addToDesktop (0, parentWindow);
    window->setVisible (true);
    editor->addComponentListener (this);

    // The host's ports may lag the plug-in (a state restored while no window was open): the
    // window starts by telling the host what differs.
    for (int i = 0; i < paramIndex::count; ++i)
        known[(size_t) i] = plugin.portValue (i);
    for (int i = 0; i < paramIndex::count; ++i)
    {
        processor.getParameters()[i]->addListener (this);
        send (i);
    }
    fitHost();
}

Lv2Ui::~Lv2Ui()
{
    auto& processor = plugin.getPlugin();
    for (auto* parameter : processor.getParameters())
        parameter->removeListener (this);
    for (int i = 0; i < paramIndex::count; ++i)
        if (touching[(size_t) i])
            touch (i, false);
    editor->removeComponentListener (this);
    processor.editorBeingDeleted (editor.get());
    editor.reset();
    window.reset();
}

LV2UI_Widget Lv2Ui::widget() const
{
    return window->getWindowHandle();
}

float Lv2Ui::valueOf (int index) const
{
    const auto* parameter = static_cast<juce::RangedAudioParameter*> (plugin.getPlugin().getParameters()[index]);
    return parameter->convertFrom0to1 (parameter->getValue());
}

bool Lv2Ui::same (int index, float a, float b) const
{
    // The parameter snaps what the host sets to its step, in float: the snapped value is the
    // host's own, not a change.
    const auto& range = static_cast<juce::RangedAudioParameter*> (plugin.getPlugin().getParameters()[index])->getNormalisableRange();
    return std::abs (a - b) <= 1.0e-6f * (range.end - range.start);
}

void Lv2Ui::send (int index)
{
    const float value = valueOf (index);
    auto& hostHas = known[(size_t) index];
    if (same (index, value, hostHas))
        return;
    if (same (index, value, plugin.portValue (index))) // the host's own change, on its way back
    {
        hostHas = plugin.portValue (index);
        return;
    }
    if (inGesture[(size_t) index] && ! touching[(size_t) index])
        touch (index, true);
    hostHas = value;
    host.write (host.controller, port::parameter (index), sizeof (float), 0, &value);
}

void Lv2Ui::touch (int index, bool grabbed)
{
    touching[(size_t) index] = grabbed;
    if (host.touch != nullptr)
        host.touch->touch (host.touch->handle, port::parameter (index), grabbed);
}

void Lv2Ui::parameterValueChanged (int index, float)
{
    if (index < 0 || index >= paramIndex::count)
        return;
    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
        send (index);
    else
        pending[(size_t) index].store (true, std::memory_order_release);
}

void Lv2Ui::parameterGestureChanged (int index, bool starting)
{
    if (index < 0 || index >= paramIndex::count || ! juce::MessageManager::getInstance()->isThisTheMessageThread())
        return;
    inGesture[(size_t) index] = starting;
    if (! starting && touching[(size_t) index])
        touch (index, false);
}

void Lv2Ui::portEvent (uint32_t index, uint32_t size, uint32_t format, const void* buffer)
{
    const int parameter = port::parameterOf (index);
    if (parameter >= 0 && format == 0 && size == sizeof (float) && buffer != nullptr)
        std::memcpy (&known[(size_t) parameter], buffer, sizeof (float));
}

int Lv2Ui::idle()
{
    loop->loop->processPendingEvents();
    // The loop reads the display's events when its connection has bytes to read; events that
    // Xlib already took in while waiting for a reply (painting does) stay in its queue with
    // nothing left to read, until some other event comes: a release could wait there for good.
    if (auto* display = juce::XWindowSystem::getInstance()->getDisplay())
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (juce::X11Symbols::getInstance()->xConnectionNumber (display));
    for (int i = 0; i < paramIndex::count; ++i)
        if (pending[(size_t) i].exchange (false, std::memory_order_acquire))
            send (i);
    return 0;
}

void Lv2Ui::componentMovedOrResized (juce::Component&, bool, bool wasResized)
{
    if (wasResized)
        fitHost();
}

void Lv2Ui::fitHost()
{
    window->setSize (editor->getWidth(), editor->getHeight());
    if (host.resize != nullptr)
        host.resize->ui_resize (host.resize->handle, editor->getWidth(), editor->getHeight());
}

// ---------------------------------------------------------------------------------------------
const LV2UI_Descriptor Lv2Ui::descriptor {
    KESTO_LV2_URI ":UI",
    [] (const LV2UI_Descriptor*, const char* pluginUri, const char*, LV2UI_Write_Function write,
        LV2UI_Controller controller, LV2UI_Widget* widget, const LV2_Feature* const* features) -> LV2UI_Handle
    {
        auto* instance = const_cast<void*> (findFeature<void> (features, LV2_INSTANCE_ACCESS_URI));
        auto* parent = const_cast<void*> (findFeature<void> (features, LV2_UI__parent));
        if (instance == nullptr || parent == nullptr || write == nullptr || std::strcmp (pluginUri, KESTO_LV2_URI) != 0)
            return nullptr;
        const Host functions { write, controller, findFeature<LV2UI_Touch> (features, LV2_UI__touch),
                               findFeature<LV2UI_Resize> (features, LV2_UI__resize) };
        auto* ui = new Lv2Ui (*static_cast<Lv2Plugin*> (instance), functions, parent);
        *widget = ui->widget();
        return ui;
    },
    [] (LV2UI_Handle ui) { delete static_cast<Lv2Ui*> (ui); },
    [] (LV2UI_Handle ui, uint32_t port, uint32_t size, uint32_t format, const void* buffer)
    { static_cast<Lv2Ui*> (ui)->portEvent (port, size, format, buffer); },
    [] (const char* uri) -> const void*
    {
        static const LV2UI_Idle_Interface idle { [] (LV2UI_Handle ui) { return static_cast<Lv2Ui*> (ui)->idle(); } };
        return std::strcmp (uri, LV2_UI__idleInterface) == 0 ? &idle : nullptr;
    },
};
} // namespace kesto::lv2

LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (uint32_t index)
{
    return index == 0 ? &kesto::lv2::Lv2Ui::descriptor : nullptr;
}
