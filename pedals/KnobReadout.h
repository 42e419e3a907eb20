// What a pedal knob reads as: the quantity its pedal makes of the value, in the unit a player thinks in.
#pragma once

#include <juce_core/juce_core.h>

namespace ks
{

/** The readout of knob k (0..2) of pedal p (0..5) at a value 0..1: "+9.0 dB", "PLANO", "0.54 Hz",
    "-6 st", "1/8D", "5.2 s", otherwise a percentage ("82 %"). The quantities are the pedals' own
    (Brasa::driveDb, Marea::sweepHz, Gravedad::semitonesFor, Rebote::divisionFor, Niebla::decaySeconds). */
juce::String knobReadout (int pedal, int knob, float value);

/** Fixed point with that many decimals; a value on a half (0.35 with one decimal, 1.005 with
    two) goes up, whatever its binary representation. */
juce::String fixedText (double value, int decimals);

/** Nearest integer, halves to even (the readouts' percentages and semitones). */
int roundHalfEven (double value) noexcept;

} // namespace ks
