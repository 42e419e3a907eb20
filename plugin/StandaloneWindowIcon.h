// The standalone app's window icon: KESTO's logo, the picture the desktop menu shows.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Watches the editor of the standalone app. Whenever it lands in a window (or the window
    gets a new native window), gives that window KESTO's icon: in the title bar the framework
    draws, and to the window manager for the task bar and the window switcher. Only the
    standalone app makes one; a host's windows keep their own icons. Message thread only. */
class StandaloneWindowIcon : private juce::ComponentMovementWatcher
{
public:
    explicit StandaloneWindowIcon (juce::Component& editor);

    /** The 128 px icon for the window manager, and the 32 px one for the title bar. */
    static juce::Image windowManagerIcon();
    static juce::Image titleBarIcon();

private:
    using juce::ComponentMovementWatcher::componentMovedOrResized;
    using juce::ComponentMovementWatcher::componentVisibilityChanged;
    void componentPeerChanged() override;
    void componentMovedOrResized (bool, bool) override {}
    void componentVisibilityChanged() override {}

    juce::Component& editor;
};
