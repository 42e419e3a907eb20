// The knob readouts, from the pedals' own knob curves.
#include "pedals/KnobReadout.h"

#include <cmath>

#include "pedals/Brasa.h"
#include "pedals/Gravedad.h"
#include "pedals/Marea.h"
#include "pedals/Niebla.h"
#include "pedals/Rebote.h"

namespace ks
{
namespace
{
// Indices 0..5; polvo has no readout of its own and falls through to the percentage.
enum Pedal { brasa, polvo, marea, gravedad, rebote, niebla };
} // namespace

int roundHalfEven (double value) noexcept { return (int) std::nearbyint (value); }

juce::String fixedText (double value, int decimals)
{
    const auto unit = std::pow (10.0, decimals);
    const auto shifted = value * unit;
    // The small relative nudge lifts values that sit just under a half in binary: 1.005 x 100 is
    // 100.4999..., which floor(+0.5) alone gives as 1.00, and with the nudge as 1.01.
    const auto rounded = std::floor (shifted + 0.5 + 1.0e-9 * std::abs (shifted));
    return juce::String (rounded / unit, decimals);
}

juce::String knobReadout (int pedal, int knob, float x)
{
    if (pedal == brasa && knob == 0)
        return "+" + fixedText (Brasa::driveDb ((double) x), 1) + " dB";
    if (pedal == brasa && knob == 1)
    {
        // A tilt: a small dead zone around the middle reads flat.
        if (x < 0.47f)
            return "OSCURO " + juce::String (roundHalfEven ((0.5f - x) * 200.0f)) + "%";
        if (x > 0.53f)
            return "BRILLO " + juce::String (roundHalfEven ((x - 0.5f) * 200.0f)) + "%";
        return "PLANO";
    }
    if (pedal == marea && knob == 0)
        return fixedText (Marea::sweepHz ((double) x), 2) + " Hz";
    if (pedal == gravedad && knob == 0)
    {
        const auto semitones = Gravedad::semitonesFor (x);
        // Zero reads "0 st" with no sign; negatives carry their own minus.
        return (semitones > 0 ? "+" : "") + juce::String (semitones) + " st";
    }
    if (pedal == rebote && knob == 0)
        return Rebote::divisionNames[Rebote::divisionFor (x)];
    if (pedal == rebote && knob == 1)
        return juce::String (roundHalfEven (x * (Rebote::maximumFeedback * 100.0f))) + " %"; // the feedback gain in per cent
    if (pedal == niebla && knob == 0)
        return fixedText (Niebla::decaySeconds ((double) x), 1) + " s";
    // 0.82 reads 82 %, and 0.125 gives 12.5, which rounds to even as 12 %.
    return juce::String (roundHalfEven (x * 100.0f)) + " %";
}

} // namespace ks
