// The "UI" tree behind a lock.
#include "engine/UiSettings.h"

juce::var UiSettings::getProperty (const juce::Identifier& name, const juce::var& defaultValue) const
{
    // Every member holds the lock for its whole body, so a read on one thread never sees a
    // setProperty or replaceWith from another thread half done.
    const std::lock_guard<std::mutex> held (lock);
    return tree.getProperty (name, defaultValue);
}

bool UiSettings::hasProperty (const juce::Identifier& name) const
{
    const std::lock_guard<std::mutex> held (lock);
    return tree.hasProperty (name);
}

int UiSettings::getNumProperties() const
{
    const std::lock_guard<std::mutex> held (lock);
    return tree.getNumProperties();
}

void UiSettings::setProperty (const juce::Identifier& name, const juce::var& value)
{
    const std::lock_guard<std::mutex> held (lock);
    tree.setProperty (name, value, nullptr);
}

void UiSettings::removeProperty (const juce::Identifier& name)
{
    const std::lock_guard<std::mutex> held (lock);
    tree.removeProperty (name, nullptr);
}

juce::ValueTree UiSettings::child (const juce::Identifier& type) const
{
    const std::lock_guard<std::mutex> held (lock);
    // A missing child gives an invalid tree. The deep copy lets the caller edit the result without
    // touching the shared tree outside the lock.
    return tree.getChildWithName (type).createCopy();
}

void UiSettings::setChild (const juce::ValueTree& child)
{
    auto copy = child.createCopy();
    const std::lock_guard<std::mutex> held (lock);
    // Removing first and then appending only a non-empty copy makes an empty tree act as a delete;
    // a replacement goes after the other children.
    tree.removeChild (tree.getChildWithName (copy.getType()), nullptr);
    if (copy.getNumProperties() > 0 || copy.getNumChildren() > 0)
        tree.appendChild (copy, nullptr);
}

juce::ValueTree UiSettings::snapshot() const
{
    const std::lock_guard<std::mutex> held (lock);
    return tree.createCopy();
}

void UiSettings::replaceWith (const juce::ValueTree& source, std::initializer_list<juce::Identifier> keptWhenAbsent)
{
    // The copy is made outside the lock: it may be large, and `source` is the caller's own.
    auto copy = source.createCopy();
    const std::lock_guard<std::mutex> held (lock);
    // For example, if source lacks "name" but the tree holds one, the copy takes the present value
    // before the swap; if neither has it, it stays absent.
    for (const auto& name : keptWhenAbsent)
        if (! copy.hasProperty (name) && tree.hasProperty (name))
            copy.setProperty (name, tree.getProperty (name), nullptr);
    tree.copyPropertiesAndChildrenFrom (copy, nullptr);
}
