// The plug-in's saved state as the framework lays it out: "VC2!", the XML's length (little-endian,
// without the zero after it), the XML, a zero; a wrapper may add bytes before and after.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

namespace stateblob
{
/** The state with `mappings` added inside its "UI" element, the container rebuilt around the longer
    XML and the bytes around it kept. Unchanged when it holds no container or no "UI" element. */
inline std::string withMappings (const std::string& state, const std::string& mappings)
{
    const auto start = state.find ("VC2!");
    if (start == std::string::npos || state.size() < start + 8)
        return state;
    uint32_t length = 0;
    std::memcpy (&length, state.data() + start + 4, 4); // little-endian here
    auto xml = state.substr (start + 8, length);
    if (const auto close = xml.find ("</UI>"); close != std::string::npos)
        xml.insert (close, mappings);
    else if (const auto ui = xml.find ("<UI"); ui != std::string::npos && xml.find ("/>", ui) != std::string::npos)
        xml.replace (xml.find ("/>", ui), 2, ">" + mappings + "</UI>");
    else
        return state;
    const auto newLength = (uint32_t) xml.size();
    std::string out = state.substr (0, start + 4);
    out.append (reinterpret_cast<const char*> (&newLength), 4);
    out += xml;
    out += state.substr (std::min (state.size(), start + 8 + length));
    return out;
}
} // namespace stateblob
