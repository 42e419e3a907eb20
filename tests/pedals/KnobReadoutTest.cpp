// The knob readouts: every format and its edges, and the rounding of the fixed-point texts.
#include <gtest/gtest.h>

#include "pedals/KnobReadout.h"

// Each row gives a pedal index, a knob index, a knob value from 0 to 1 and the exact text
// expected, at the ends and around switch points: pedal 0 knob 1 shows PLANO from 0.47 to 0.53 but
// OSCURO 8% at 0.46.
TEST (KnobReadout, EveryFormatAndItsEdges)
{
    const struct { int pedal, knob; float value; const char* text; } cases[] = {
        { 0, 0, 0.5f, "+9.0 dB" },      { 0, 0, 0.0f, "+0.0 dB" },    { 0, 0, 1.0f, "+36.0 dB" },
        { 0, 1, 0.47f, "PLANO" },       { 0, 1, 0.53f, "PLANO" },     { 0, 1, 0.46f, "OSCURO 8%" },
        { 0, 1, 0.0f, "OSCURO 100%" },  { 0, 1, 0.6f, "BRILLO 20%" }, { 0, 2, 0.82f, "82 %" },
        { 2, 0, 0.0f, "0.06 Hz" },      { 2, 0, 1.0f, "4.80 Hz" },    { 2, 0, 0.5f, "0.54 Hz" },
        { 3, 0, 0.5f, "0 st" },         { 3, 0, 0.25f, "-6 st" },     { 3, 0, 1.0f, "+12 st" },
        { 3, 0, 0.48f, "0 st" },        { 3, 0, 0.0f, "-12 st" },     { 3, 1, 0.5f, "50 %" },
        { 4, 0, 0.0f, "1/16" },         { 4, 0, 0.125f, "1/8T" },     { 4, 0, 0.5f, "1/4" },
        { 4, 0, 0.99f, "1 BAR" },       { 4, 0, 1.0f, "1 BAR" },      { 4, 1, 1.0f, "90 %" },
        { 4, 1, 0.5f, "45 %" },         { 4, 2, 0.37f, "37 %" },
        { 5, 0, 0.0f, "0.4 s" },        { 5, 0, 1.0f, "7.9 s" },      { 5, 0, 0.75f, "5.2 s" },
        { 1, 0, 0.125f, "12 %" },       { 1, 0, 0.375f, "38 %" },     { 5, 2, 1.0f, "100 %" },
    };
    // One TEST covers every row, so the streamed pedal, knob and value name the row that failed.
    for (const auto& c : cases)
        EXPECT_EQ (ks::knobReadout (c.pedal, c.knob, c.value), juce::String (c.text))
            << "pedal " << c.pedal << " knob " << c.knob << " at " << c.value;
}

TEST (KnobReadout, FixedPointHalvesGoUpWhateverTheirBinaryValue)
{
    // Halves such as 2.675 or 1.005 are held by a double just below the half, yet must still round
    // up to 2.68 and 1.01; 1.0049 stays at 1.00, and 0.25 is exact.
    const struct { double value; int decimals; const char* text; } cases[] = {
        { 1.005, 2, "1.01" }, { 0.35, 1, "0.4" }, { 2.675, 2, "2.68" }, { 7.85, 1, "7.9" },
        { 0.25, 1, "0.3" },   { 1.0049, 2, "1.00" }, { 0.0, 1, "0.0" }, { 36.0, 1, "36.0" },
    };
    // Decimals set how many digits follow the point, so 36.0 to one decimal keeps its trailing
    // zero.
    for (const auto& c : cases)
        EXPECT_EQ (ks::fixedText (c.value, c.decimals), juce::String (c.text)) << c.value << " to " << c.decimals;
}
