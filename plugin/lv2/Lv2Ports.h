// The LV2 plug-in's ports: indices and symbols, shared by its description, the plug-in and its window.
#pragma once

#include <cstdint>

#include "engine/Parameters.h"

namespace kesto::lv2
{
/** Port indices. Audio first, then one input control port per parameter in host order (its
    symbol is the parameter's identifier), then the host's ports. Saved sessions name ports by
    symbol, hosts by index: neither moves once released. */
namespace port
{
    constexpr int numAudioChannels = 2;
    constexpr uint32_t audioIn (int channel) { return (uint32_t) channel; }
    constexpr uint32_t audioOut (int channel) { return (uint32_t) (numAudioChannels + channel); }
    constexpr uint32_t firstParameter = 2 * numAudioChannels;
    constexpr uint32_t parameter (int index) { return firstParameter + (uint32_t) index; }
    constexpr uint32_t enabled = parameter (paramIndex::count); // lv2:enabled: 0 bypasses, with the fade
    constexpr uint32_t latency = enabled + 1;                   // lv2:reportsLatency output
    constexpr uint32_t control = latency + 1;                   // atom input: time:Position and MIDI
    constexpr uint32_t count = control + 1;

    /** The parameter a port carries, or -1. */
    constexpr int parameterOf (uint32_t index)
    {
        return index >= firstParameter && index < enabled ? (int) (index - firstParameter) : -1;
    }

    constexpr const char* audioInSymbols[numAudioChannels] { "audio_in_1", "audio_in_2" };
    constexpr const char* audioOutSymbols[numAudioChannels] { "audio_out_1", "audio_out_2" };
} // namespace port

/** The state key under which the plug-in's state blob is stored, as base64 text (atom:String):
    the key the plug-in has always used, so that saved sessions load. */
constexpr const char* stateKeySuffix = ":StateString";
/** The window's URI is the plug-in's followed by this. */
constexpr const char* uiSuffix = ":UI";
} // namespace kesto::lv2
