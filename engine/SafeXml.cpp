// SafeXml: size, UTF-8, declaration and depth checks in front of the framework's XML parser.
#include "engine/SafeXml.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <string>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string_view>

namespace
{
bool isContinuation (unsigned char c) noexcept { return (c & 0xc0) == 0x80; }

/** The text without a leading byte-order mark and trailing zero bytes. */
std::string_view trimmed (const void* data, std::size_t size) noexcept
{
    std::string_view text (static_cast<const char*> (data), size);
    if (text.substr (0, 3) == "\xef\xbb\xbf")
        text.remove_prefix (3);
    while (! text.empty() && text.back() == '\0')
        text.remove_suffix (1);
    return text;
}

/** The results of wellFormedDepth that are not a depth. */
constexpr int hasDeclaration = -1, malformed = -2;

bool isNameStart (char c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
}

bool isNameChar (char c) noexcept
{
    return isNameStart (c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

bool isSpace (char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

/** A strict reader of the XML this program writes and any well-formed document: elements with
    matching end tags, quoted attribute values without '<', entity and character references
    spelt in full, comments, CDATA sections and processing instructions. It builds nothing and
    never recurses. The framework's parser carries on after an error and recurses once per
    element, so only a text that passes here, whose nesting is known, is handed to it.
    Returns the deepest nesting, or hasDeclaration or malformed. */
int wellFormedDepth (std::string_view text, int limit) noexcept
{
    const auto n = text.size();
    std::size_t i = 0;

    const auto at = [&] (std::string_view s) { return text.substr (i).starts_with (s); };
    const auto skipSpace = [&] { while (i < n && isSpace (text[i])) ++i; };
    const auto skipPast = [&] (std::string_view end) {
        const auto found = text.find (end, i);
        if (found == std::string_view::npos)
            return false;
        i = found + end.size();
        return true;
    };
    const auto readName = [&] {
        const auto start = i;
        if (i < n && isNameStart (text[i]))
            while (i < n && isNameChar (text[i]))
                ++i;
        return text.substr (start, i - start);
    };
    // "&name;", "&#digits;" or "&#xhex;" naming a character XML allows.
    const auto readReference = [&] {
        ++i;
        if (i < n && text[i] == '#')
        {
            ++i;
            const bool hex = i < n && (text[i] == 'x' || text[i] == 'X');
            if (hex)
                ++i;
            std::uint32_t code = 0;
            int digits = 0;
            for (; i < n && text[i] != ';'; ++i, ++digits)
            {
                const char c = text[i];
                int v;
                if (c >= '0' && c <= '9')
                    v = c - '0';
                else if (hex && c >= 'a' && c <= 'f')
                    v = c - 'a' + 10;
                else if (hex && c >= 'A' && c <= 'F')
                    v = c - 'A' + 10;
                else
                    return false;
                if (digits >= 8)
                    return false;
                code = code * (hex ? 16u : 10u) + (std::uint32_t) v;
            }
            const bool allowed = code == 0x9 || code == 0xa || code == 0xd || (code >= 0x20 && code <= 0xd7ff)
                                 || (code >= 0xe000 && code <= 0xfffd) || (code >= 0x10000 && code <= 0x10ffff);
            if (digits == 0 || i >= n || ! allowed)
                return false;
            ++i;
            return true;
        }
        if (readName().empty() || i >= n || text[i] != ';')
            return false;
        ++i;
        return true;
    };
    // Comments, processing instructions and white space, allowed between elements.
    const auto skipMisc = [&] {
        for (;;)
        {
            skipSpace();
            if (at ("<!--"))
            {
                i += 4;
                if (! skipPast ("-->"))
                    return false;
            }
            else if (at ("<?"))
            {
                i += 2;
                if (! skipPast ("?>"))
                    return false;
            }
            else
                return true;
        }
    };

    if (! skipMisc())
        return malformed;
    if (at ("<!"))
        return hasDeclaration;

    // Names of the open elements, as views into the text: no allocation, no recursion.
    constexpr int maxTracked = 64;
    std::string_view open[maxTracked];
    int depth = 0, deepest = 0;

    do
    {
        if (at ("</"))
        {
            if (depth == 0)
                return malformed;
            i += 2;
            if (readName() != open[depth - 1])
                return malformed;
            skipSpace();
            if (i >= n || text[i] != '>')
                return malformed;
            ++i;
            --depth;
        }
        else if (at ("<!--"))
        {
            i += 4;
            if (! skipPast ("-->"))
                return malformed;
        }
        else if (at ("<![CDATA["))
        {
            if (depth == 0)
                return malformed;
            i += 9;
            if (! skipPast ("]]>"))
                return malformed;
        }
        else if (at ("<!"))
            return hasDeclaration;
        else if (at ("<?"))
            return malformed; // inside an element the parser would take it for the element's end
        else if (at ("<"))
        {
            ++i;
            const auto name = readName();
            if (name.empty())
                return malformed;
            for (;;) // attributes
            {
                const bool spaced = i < n && isSpace (text[i]);
                skipSpace();
                if (i >= n)
                    return malformed;
                if (text[i] == '>' || at ("/>"))
                    break;
                if (! spaced || readName().empty())
                    return malformed;
                skipSpace();
                if (i >= n || text[i] != '=')
                    return malformed;
                ++i;
                skipSpace();
                if (i >= n || (text[i] != '"' && text[i] != '\''))
                    return malformed;
                const char quote = text[i++];
                while (i < n && text[i] != quote)
                {
                    if (text[i] == '<')
                        return malformed;
                    if (text[i] == '&')
                    {
                        if (! readReference())
                            return malformed;
                    }
                    else
                        ++i;
                }
                if (i >= n)
                    return malformed;
                ++i;
            }
            if (text[i] == '>')
            {
                ++i;
                if (depth >= limit || depth >= maxTracked)
                    return limit + 1;
                open[depth++] = name;
                deepest = std::max (deepest, depth);
            }
            else
            {
                i += 2;
                deepest = std::max (deepest, depth + 1);
            }
        }
        else if (depth > 0) // character data
        {
            if (text[i] == '&')
            {
                if (! readReference())
                    return malformed;
            }
            else
                ++i;
        }
        else
            return malformed;

        if (depth == 0 && ! skipMisc()) // after the root only comments and white space
            return malformed;
    }
    while (depth > 0 && i < n);

    if (depth > 0 || deepest == 0 || i < n)
        return malformed;
    return deepest;
}
} // namespace

bool SafeXml::isValidUtf8 (const char* text, std::size_t size) noexcept
{
    const auto* s = reinterpret_cast<const unsigned char*> (text);
    std::size_t i = 0;
    while (i < size)
    {
        const unsigned char c = s[i];
        if (c < 0x80)
        {
            ++i;
            continue;
        }
        int extra;
        std::uint32_t code;
        if (c >= 0xc2 && c <= 0xdf)
        {
            extra = 1;
            code = c & 0x1fu;
        }
        else if (c >= 0xe0 && c <= 0xef)
        {
            extra = 2;
            code = c & 0x0fu;
        }
        else if (c >= 0xf0 && c <= 0xf4)
        {
            extra = 3;
            code = c & 0x07u;
        }
        else
            return false; // a stray continuation byte, an overlong lead (C0, C1) or F5..FF

        if (size - i <= (std::size_t) extra)
            return false;
        for (int k = 1; k <= extra; ++k)
        {
            if (! isContinuation (s[i + (std::size_t) k]))
                return false;
            code = (code << 6) | (s[i + (std::size_t) k] & 0x3fu);
        }
        if ((extra == 2 && code < 0x800) || (extra == 3 && (code < 0x10000 || code > 0x10ffff))
            || (code >= 0xd800 && code <= 0xdfff))
            return false;
        i += (std::size_t) extra + 1;
    }
    return true;
}

SafeXml::Verdict SafeXml::check (const void* data, std::size_t size) noexcept
{
    if (data == nullptr || size == 0)
        return Verdict::empty;
    if (size > maxBytes)
        return Verdict::tooLarge;
    const auto text = trimmed (data, size);
    if (text.empty())
        return Verdict::empty;
    if (text.find ('\0') != std::string_view::npos || ! isValidUtf8 (text.data(), text.size()))
        return Verdict::notUtf8;
    const int depth = wellFormedDepth (text, maxDepth);
    if (depth == hasDeclaration)
        return Verdict::doctype;
    if (depth == malformed)
        return Verdict::malformed;
    if (depth > maxDepth)
        return Verdict::tooDeep;
    return Verdict::ok;
}

std::unique_ptr<juce::XmlElement> SafeXml::parse (const void* data, std::size_t size)
{
    if (check (data, size) != Verdict::ok)
        return nullptr;
    const auto text = trimmed (data, size);
    // A document made from a string has no input source, so nothing outside it is ever opened.
    juce::XmlDocument document (juce::String::fromUTF8 (text.data(), (int) text.size()));
    return document.getDocumentElement();
}

double SafeXml::readNumber (const juce::String& text) noexcept
{
    const auto utf8 = text.trimStart().toStdString();
    const char* first = utf8.data();
    const char* last = first + utf8.size();
    if (first != last && *first == '+')
        ++first;
    double value = 0.0;
    const auto [end, error] = std::from_chars (first, last, value);
    if (error == std::errc::result_out_of_range)
    {
        // Too small reads 0, too large infinity of its sign.
        const std::string_view number (first, (std::size_t) (end - first));
        if (number.find ("e-") != std::string_view::npos || number.find ("E-") != std::string_view::npos)
            return 0.0;
        return number.starts_with ('-') ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    }
    return error == std::errc() ? value : 0.0;
}

bool SafeXml::readFile (const juce::File& file, juce::MemoryBlock& data)
{
    // Only regular files (or links to one): a pipe or a device could block or never end.
    std::error_code error;
    const auto status = std::filesystem::status (file.getFullPathName().toStdString(), error);
    if (error || status.type() != std::filesystem::file_type::regular)
        return false;

    juce::FileInputStream in (file);
    if (! in.openedOk())
        return false;
    data.reset();
    in.readIntoMemoryBlock (data, (ssize_t) maxBytes + 1);
    return data.getSize() <= maxBytes && in.getStatus().wasOk();
}
