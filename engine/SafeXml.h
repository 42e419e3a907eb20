// Parsing XML that comes from outside (states, preset files): checked before the parser sees it.
#pragma once

#include <cstddef>
#include <memory>

#include <juce_core/juce_core.h>

/** The framework's XML parser trusts its input: it reads past the end of a text that stops
    inside a UTF-8 sequence or a character reference, recurses once per nesting level (and
    carries on after an error, so broken markup can nest too), and honours document type
    declarations (entities, external files). Every byte from a host, a session or a shared
    file therefore passes these checks first, and only a well-formed document of known depth
    reaches the parser. Any thread; allocates only to parse. */
struct SafeXml
{
    /** Far above any state or preset this program writes (a few kilobytes, two levels). */
    static constexpr std::size_t maxBytes = 1 << 20;
    static constexpr int maxDepth = 32;

    enum class Verdict
    {
        ok,
        empty,
        tooLarge,
        notUtf8,    // includes zero bytes inside the text
        doctype,    // any "<!" other than a comment or a CDATA section
        malformed,  // not well-formed XML
        tooDeep
    };

    /** Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF, no sequence
        cut short by the end. */
    static bool isValidUtf8 (const char* text, std::size_t size) noexcept;

    /** The checks, in order: size, encoding, then one pass over the text for declarations,
        well-formedness and nesting depth. A leading byte-order mark and trailing zero bytes
        are allowed. */
    static Verdict check (const void* data, std::size_t size) noexcept;

    /** The document's root element, or nullptr when the text fails a check or does not parse. */
    static std::unique_ptr<juce::XmlElement> parse (const void* data, std::size_t size);

    /** A decimal number as the framework reads one (leading space and '+' allowed, text that is
        no number reads 0), without its parser, whose exponent overflows a signed int on
        "1e9999999999": "nan" gives NaN, "inf" and numbers beyond a double give infinity. */
    static double readNumber (const juce::String& text) noexcept;

    /** Reads a regular file (or a link to one) whole when it holds at most maxBytes, so that a
        huge file, a pipe or a device is never read. */
    static bool readFile (const juce::File& file, juce::MemoryBlock& data);
};
