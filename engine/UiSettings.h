// The interface settings saved with the plug-in state ("scale", "style", "inten", "lock<p>").
#pragma once

#include <mutex>

#include <juce_data_structures/juce_data_structures.h>

/** A "UI" tree that the editor (message thread) and the host's state calls (any thread) may
    use at the same time. Every call takes a short lock; the audio thread never calls here.
    Values are handed out as copies, never as references into the tree. */
class UiSettings
{
public:
    juce::var getProperty (const juce::Identifier& name, const juce::var& defaultValue = {}) const;
    bool hasProperty (const juce::Identifier& name) const;
    int getNumProperties() const;
    void setProperty (const juce::Identifier& name, const juce::var& value);
    void removeProperty (const juce::Identifier& name);

    /** A deep copy of the whole tree, taken in one go. */
    juce::ValueTree snapshot() const;
    /** Every property and child replaced by those of `source`, in one go. */
    void replaceWith (const juce::ValueTree& source);

private:
    mutable std::mutex lock;
    juce::ValueTree tree { "UI" };
};
