// The header's sound and its history.
#include "presets/SoundSession.h"

#include <algorithm>

PresetState SoundSession::named (PresetState sound) const
{
    // Both labels are read from the "UI" tree at this moment; the sound arrives as a copy, so the
    // caller's own sound is left unnamed.
    sound.name = name;
    sound.subtitle = subtitle;
    return sound;
}

void SoundSession::restart (const PresetState& live)
{
    entries.assign (1, live);
    current = 0;
}

void SoundSession::startOnPreset (const juce::String& presetName, const PresetState& loaded)
{
    // The labels are set before named() runs, so the single entry carries the preset's name and
    // "PRESET".
    name = presetName;
    subtitle = "PRESET";
    restart (named (loaded));
}

void SoundSession::startIfEmpty (const PresetState& live)
{
    if (entries.empty())
        restart (live);
}

void SoundSession::keepLive (const PresetState& live)
{
    // With five entries at position 2, entries 3 and 4 go and entry 2 is overwritten by the live
    // sound; with no entries, live becomes the first.
    if (current >= 0 && current + 1 < (int) entries.size())
        entries.erase (entries.begin() + current + 1, entries.end());
    if (entries.empty())
        entries.push_back (live);
    else
        entries.back() = live;
    current = (int) entries.size() - 1;
}

void SoundSession::append (const PresetState& sound)
{
    entries.push_back (sound);
    current = (int) entries.size() - 1;
    // A 61st entry pushes out the oldest, and current drops by one so it still indexes the sound
    // just added.
    if ((int) entries.size() > maxEntries)
    {
        entries.erase (entries.begin());
        --current;
    }
}

std::optional<int> SoundSession::step (int delta)
{
    if (entries.empty())
        return std::nullopt;
    // Three entries at position 2 stepped by +1 clamp back to 2, which returns nothing and leaves
    // the position as it was.
    const auto target = std::clamp (current + delta, 0, (int) entries.size() - 1);
    if (target == current)
        return std::nullopt;
    current = target;
    return target;
}
