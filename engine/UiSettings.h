// The interface settings saved with the plug-in state ("scale", "style", "inten", "lock<p>", and the
// sound's "name" and "subtitle", and the MIDI mappings as a "MIDI" child).
#pragma once

#include <initializer_list>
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

    /** A copy of the child of that type (invalid when there is none). */
    juce::ValueTree child (const juce::Identifier& type) const;
    /** Replaces the child of the tree's type with a copy of it; an empty tree (no properties,
        no children) removes it. */
    void setChild (const juce::ValueTree& child);

    /** A deep copy of the whole tree, taken in one go. */
    juce::ValueTree snapshot() const;
    /** Every property and child replaced by those of `source`, in one go; but the properties
        named in `keptWhenAbsent` keep their present values where `source` has none. */
    void replaceWith (const juce::ValueTree& source, std::initializer_list<juce::Identifier> keptWhenAbsent = {});

    /** The sound the header shows: its name and subtitle, saved with the state so that a
        restored session is named as it was. */
    static inline const juce::Identifier soundName { "name" }, soundSubtitle { "subtitle" };

private:
    mutable std::mutex lock;
    juce::ValueTree tree { "UI" };
};
