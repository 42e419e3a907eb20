// The checks in front of the XML parser: encoding, declarations, well-formedness, size, depth.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "engine/SafeXml.h"

namespace
{
using Verdict = SafeXml::Verdict;

// Joins `times` copies of `s`; a count of zero or less gives an empty string, and `repeat ("<a>",
// 2)` gives "<a><a>".
std::string repeat (const std::string& s, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += s;
    return out;
}

// Wraps `inner` in `depth` levels of `<a>`, so `nestedIn ("x", 2)` is "<a><a>x</a></a>" and a
// depth of 0 leaves `inner` alone.
std::string nestedIn (const std::string& inner, int depth) { return repeat ("<a>", depth) + inner + repeat ("</a>", depth); }
} // namespace

TEST (SafeXml, AcceptsOnlyStrictUtf8)
{
    const struct { const char* bytes; bool valid; } cases[] {
        { "plain ASCII", true },
        { "\xc3\x8d \xe2\x82\xac \xf0\x9f\x8e\xb8", true },        // two, three and four bytes
        { "\xf4\x8f\xbf\xbf", true },                              // U+10FFFF
        { "\xc3", false }, { "\xe2\x82", false }, { "\xf0\x9f\x8e", false }, // cut short
        { "\x80", false }, { "\xbf", false },                       // stray continuation
        { "\xc0\xbc", false }, { "\xc1\xbf", false },               // overlong '<'
        { "\xe0\x80\xbc", false }, { "\xf0\x80\x80\xbc", false },   // overlong in three and four bytes
        { "\xed\xa0\x80", false },                                  // a surrogate
        { "\xf4\x90\x80\x80", false }, { "\xf5\x80\x80\x80", false }, { "\xff", false }, // beyond U+10FFFF
        { "\xc3\x28", false },                                      // a lead without its continuation
    };
    // The length comes from `std::char_traits<char>::length`, which stops at the first zero byte,
    // so these cases cannot hold a zero; zero bytes are tried through `check` below with explicit
    // sizes.
    for (const auto& c : cases)
        EXPECT_EQ (SafeXml::isValidUtf8 (c.bytes, std::char_traits<char>::length (c.bytes)), c.valid) << c.bytes;
}

TEST (SafeXml, ChecksEncodingDeclarationsFormAndDepthBeforeAnythingIsParsed)
{
    // The root `r` plus 31 nested `a` elements makes 32 element levels, the deepest text accepted;
    // the next case adds one level and must be refused as too deep.
    const std::string deep32 = "<r>" + nestedIn ("", 31) + "</r>";
    // Texts with zero bytes are built as `std::string (pointer, length)`, because a literal would
    // end at the first zero: the byte-order-mark case is 3 + 4 + 2 = 9 bytes and "<r>\0</r>" is 8.
    // Trailing zeros pass, a zero inside is notUtf8, and zeros alone count as empty. The megabyte
    // case is 1 << 20 spaces plus 7 bytes of tags.
    const struct { const char* what; std::string text; Verdict verdict; } cases[] {
        { "a state", R"(<?xml version="1.0" encoding="UTF-8"?> <KESTOPARAMS><PARAM id="p0_k0" value="0.5"/><UI style="MELOD)" "\xc3\x8d" R"(A"/></KESTOPARAMS>)", Verdict::ok },
        { "a preset", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<ZEPPRESET product=\"KESTO\">\r\n  <P id=\"p0_k0\" v=\"0.9\"/>\r\n</ZEPPRESET>\r\n", Verdict::ok },
        { "references, comments, CDATA", "<r a='&lt;&#60;&#x3c;&amp;'><!-- < > --><![CDATA[ <a> ]]>x &gt; y</r>", Verdict::ok },
        { "byte-order mark and trailing zeros", std::string ("\xef\xbb\xbf<r/>\0\0", 9), Verdict::ok },
        { "32 levels", deep32, Verdict::ok },
        { "33 levels", "<r>" + nestedIn ("", 32) + "</r>", Verdict::tooDeep },
        { "100,000 levels", nestedIn ("", 100000), Verdict::tooDeep },
        // Found by the fuzz driver: the parser goes on after a broken tag, so these nest too.
        { "broken tag before deep nesting", "<r><PARA" + repeat ("<a b='>'>", 50000), Verdict::malformed },
        { "quote in a tag before deep nesting", "<r><e\" v=\"1\"/>" + repeat ("<a>", 50000), Verdict::malformed },
        { "internal DOCTYPE", "<!DOCTYPE r [<!ENTITY a \"b\">]><r>&a;</r>", Verdict::doctype },
        { "external DOCTYPE", "<?xml version=\"1.0\"?><!doctype r SYSTEM \"/etc/passwd\"><r/>", Verdict::doctype },
        { "declaration inside", "<r><!ENTITY a \"b\"></r>", Verdict::doctype },
        { "invalid UTF-8", "<r a=\"\xff\"/>", Verdict::notUtf8 },
        { "ends inside a sequence", "<r a=\"\xf0", Verdict::notUtf8 },
        { "zero byte inside", std::string ("<r>\0</r>", 8), Verdict::notUtf8 },
        { "over a megabyte", "<r>" + std::string (1 << 20, ' ') + "</r>", Verdict::tooLarge },
        { "empty", "", Verdict::empty },
        { "only zeros", std::string (4, '\0'), Verdict::empty },
        { "mismatched end tag", "<r><a></b></r>", Verdict::malformed },
        { "unclosed root", "<r><a/>", Verdict::malformed },
        { "two roots", "<r/><r/>", Verdict::malformed },
        { "text outside the root", "x<r/>", Verdict::malformed },
        { "'<' in a value", "<r a=\"<\"/>", Verdict::malformed },
        { "unquoted value", "<r a=1/>", Verdict::malformed },
        { "reference cut short", "<r a=\"&#x", Verdict::malformed },
        { "reference to no character", "<r>&#0;</r>", Verdict::malformed },
        { "reference beyond Unicode", "<r>&#x110000;</r>", Verdict::malformed },
        { "reference to a surrogate", "<r>&#xD800;</r>", Verdict::malformed },
        { "bare ampersand", "<r>a & b</r>", Verdict::malformed },
        { "unterminated comment", "<r><!-- </r>", Verdict::malformed },
        { "processing instruction inside", "<r><?pi x?>text</r>", Verdict::malformed },
    };
    for (const auto& c : cases)
    {
        // The explicit size lets embedded and trailing zero bytes reach the checks instead of
        // ending the text early.
        EXPECT_EQ (SafeXml::check (c.text.data(), c.text.size()), c.verdict) << c.what;
        // `parse` must return a document exactly when `check` says ok, so every refusal by `check`
        // also stops the parser for that text.
        EXPECT_EQ (SafeXml::parse (c.text.data(), c.text.size()) != nullptr, c.verdict == Verdict::ok) << c.what;
    }
}

// Found by the fuzz driver: the framework's own number reader overflows a signed int on a long
// exponent, so values from outside are read by this one.
TEST (SafeXml, ReadsNumbersLikeTheFrameworkWithoutItsOverflow)
{
    const double inf = std::numeric_limits<double>::infinity();
    // `readNumber` takes a leading number and ignores what follows ("7abc" gives 7), accepts
    // leading space and a plus sign, and gives 0 when there is no number. A huge exponent gives an
    // infinity and a hugely negative one underflows to 0.
    const struct { const char* text; double value; } cases[] {
        { "0.69", 0.69 }, { " +2.5", 2.5 }, { "-12", -12.0 }, { "1e3", 1000.0 }, { "7abc", 7.0 },
        { "mucho", 0.0 }, { "", 0.0 }, { "1e9999999999", inf }, { "-1e9999999999", -inf },
        { "1e-9999999999", 0.0 }, { "inf", inf }, { "-inf", -inf },
    };
    // Doubles are compared exactly, which holds for the infinities; "nan" is checked separately
    // below because NaN never compares equal to itself.
    for (const auto& c : cases)
        EXPECT_EQ (SafeXml::readNumber (c.text), c.value) << c.text;
    EXPECT_TRUE (std::isnan (SafeXml::readNumber ("nan")));
}
