// The standalone app's window icon, from the icon pictures compiled into the app.
#include "plugin/StandaloneWindowIcon.h"

#include <KestoIcon.h>

StandaloneWindowIcon::StandaloneWindowIcon (juce::Component& e)
    : juce::ComponentMovementWatcher (&e), editor (e)
{
    // Runs once at construction, because the editor may already sit in a window with a native peer
    // and would otherwise get no icon until the next peer change.
    componentPeerChanged();
}

juce::Image StandaloneWindowIcon::windowManagerIcon()
{
    return juce::ImageCache::getFromMemory (KestoIcon::kesto_128_png, KestoIcon::kesto_128_pngSize);
}

juce::Image StandaloneWindowIcon::titleBarIcon()
{
    return juce::ImageCache::getFromMemory (KestoIcon::kesto_32_png, KestoIcon::kesto_32_pngSize);
}

void StandaloneWindowIcon::componentPeerChanged()
{
    // Either step may find nothing, such as no DocumentWindow ancestor or no native peer yet, and
    // that step is then skipped.
    if (auto* window = editor.findParentComponentOfClass<juce::DocumentWindow>())
        window->setIcon (titleBarIcon());
    if (auto* peer = editor.getPeer())
        peer->setIcon (windowManagerIcon());
}
