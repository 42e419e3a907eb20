// MidiMap: the controller table, learning and the mappings' tree.
#include "engine/MidiMap.h"

namespace
{
const juce::Identifier entryType { "CC" }, parameterKey { "param" }, controllerKey { "cc" }, channelKey { "channel" },
    modeKey { "mode" };
constexpr const char* latchingText = "latching";

bool isParameter (int parameter) noexcept { return parameter >= 0 && parameter < kesto::paramIndex::count; }

// A linear search by id; the -1 lets readFrom skip entries that name no known parameter.
int parameterIndexOf (const juce::String& id)
{
    for (int i = 0; i < kesto::paramIndex::count; ++i)
        if (kesto::paramId (i) == id)
            return i;
    return -1;
}
/** A whole number of at most three digits, as written in a state's text, or -1. */
int smallNumber (const juce::var& value)
{
    const auto text = value.toString();
    // Digits only: signs, decimals and exponents are refused rather than read by getIntValue, and
    // "007" gives 7.
    if (text.isEmpty() || text.length() > 3 || ! text.containsOnly ("0123456789"))
        return -1;
    return text.getIntValue();
}
} // namespace

void MidiMap::bind (int parameter, int channel, int controller)
{
    if (! isParameter (parameter) || channel < 0 || channel >= numChannels || controller < 0 || controller >= numControllers)
        return;
    // Channel and controller flatten into one slot, which bindingOf and takeLearned split again
    // with / and %.
    const int slot = channel * numControllers + controller;
    // Frees the parameter's own controller first; this also resets its mode to momentary, so a
    // caller that wants latching sets it after binding.
    forget (parameter);
    // The controller leaves the parameter it drove.
    if (const int previous = targets[(size_t) slot].load() - 1; previous >= 0)
        slots[(size_t) previous].store (0);
    // Both tables store the index plus one, so 0 means unbound; slots leads from parameter to
    // slot, and targets leads back.
    slots[(size_t) parameter].store ((std::int16_t) (slot + 1));
    targets[(size_t) slot].store ((std::int8_t) (parameter + 1));
}

void MidiMap::forget (int parameter)
{
    if (! isParameter (parameter))
        return;
    // exchange clears the parameter's entry and returns the old slot in one step.
    if (const int slot = slots[(size_t) parameter].exchange (0) - 1; slot >= 0)
        targets[(size_t) slot].store (0);
    modes[(size_t) parameter].store ((std::uint8_t) SwitchMode::momentary);
}

void MidiMap::setSwitchMode (int parameter, SwitchMode mode)
{
    if (isParameter (parameter))
        modes[(size_t) parameter].store ((std::uint8_t) mode);
}

void MidiMap::clear()
{
    for (int p = 0; p < kesto::paramIndex::count; ++p)
        forget (p);
}

MidiMap::Binding MidiMap::bindingOf (int parameter) const noexcept
{
    if (! isParameter (parameter))
        return {};
    const int slot = slots[(size_t) parameter].load() - 1;
    if (slot < 0)
        return {};
    return { slot / numControllers, slot % numControllers, switchModeOf (parameter) };
}

void MidiMap::arm (int parameter)
{
    // A controller heard before this arm is dropped, so it cannot bind the new parameter.
    heard.store (-1);
    armed.store (isParameter (parameter) ? parameter : -1);
}

void MidiMap::cancelLearning()
{
    armed.store (-1);
    heard.store (-1);
}

int MidiMap::takeLearned()
{
    const int parameter = armed.load();
    if (parameter < 0)
        return -1;
    // With nothing heard, the parameter stays armed; a heard slot is taken only once.
    const int slot = heard.exchange (-1);
    if (slot < 0)
        return -1;
    armed.store (-1);
    bind (parameter, slot / numControllers, slot % numControllers);
    return parameter;
}

juce::ValueTree MidiMap::toTree() const
{
    juce::ValueTree tree (treeType);
    for (int p = 0; p < kesto::paramIndex::count; ++p)
        if (const auto b = bindingOf (p); b.isBound())
        {
            juce::ValueTree entry (entryType);
            entry.setProperty (parameterKey, kesto::paramId (p), nullptr);
            entry.setProperty (controllerKey, b.controller, nullptr);
            // Channels are saved one-based; readFrom subtracts one.
            entry.setProperty (channelKey, b.channel + 1, nullptr);
            // Only toggle parameters get a mode property.
            if (kesto::paramTable[(size_t) p].kind == kesto::ParamKind::toggle)
                entry.setProperty (modeKey, b.mode == SwitchMode::latching ? latchingText : "momentary", nullptr);
            tree.appendChild (entry, nullptr);
        }
    return tree;
}

void MidiMap::readFrom (const juce::ValueTree& tree)
{
    // Cleared first, so a tree of another type leaves no bindings.
    clear();
    if (! tree.hasType (treeType))
        return;
    for (const auto& entry : tree)
    {
        if (! entry.hasType (entryType))
            continue;
        const int parameter = parameterIndexOf (entry.getProperty (parameterKey).toString());
        // Bad text gives -1 from smallNumber, and a channel of -1 becomes -2; both fail the range
        // check below.
        const int cc = smallNumber (entry.getProperty (controllerKey)), ch = smallNumber (entry.getProperty (channelKey)) - 1;
        if (parameter < 0 || cc < 0 || cc >= numControllers || ch < 0 || ch >= numChannels)
            continue;
        // A later entry on the same controller takes it from an earlier one.
        bind (parameter, ch, cc);
        // Any mode text but latchingText keeps the momentary mode that bind left.
        if (entry.getProperty (modeKey).toString() == latchingText)
            setSwitchMode (parameter, SwitchMode::latching);
    }
}
