// Readable names for parameterised test cases, so that ctest lists "Suite/Test.Name/Prof0_5"
// rather than a dump of the parameter's bytes, and `ctest -R` can pick cases by name.
#pragma once

#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>

namespace testname
{
/** Words joined in camel case, letters and digits only: "two solos" -> "TwoSolos". */
inline std::string words (std::string_view label)
{
    std::string name;
    bool startOfWord = true;
    for (const char c : label)
    {
        if (std::isalnum ((unsigned char) c) == 0)
        {
            startOfWord = true;
            continue;
        }
        name += startOfWord ? (char) std::toupper ((unsigned char) c) : c;
        startOfWord = false;
    }
    return name;
}

/** A label and a number, legal as a test name: ("Prof", 0.5) -> "Prof0_5", ("Semitones", -7) ->
    "SemitonesMinus7". */
inline std::string value (std::string_view label, double v)
{
    char text[32];
    std::snprintf (text, sizeof text, "%g", std::abs (v));
    std::string number = text;
    for (auto& c : number)
        if (std::isalnum ((unsigned char) c) == 0)
            c = '_';
    return std::string (label) + (v < 0.0 ? "Minus" : "") + number;
}
} // namespace testname
