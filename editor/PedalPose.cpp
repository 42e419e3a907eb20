// Pose geometry of a shown pedal in content units.
#include "editor/PedalPose.h"

#include <cmath>

namespace kui
{
juce::Point<float> KnobFace::at (float thetaDegrees, float k) const noexcept
{
    const auto theta = juce::degreesToRadians (thetaDegrees);
    const auto s = std::sin (theta), c0 = std::cos (theta);
    // θ = 0 gives c - k·uz, the top of the face, and θ = 90 gives c + k·ux.
    return c + (ux * s - uz * c0) * k;
}

juce::Rectangle<float> KnobFace::bounds (float k) const noexcept
{
    // The ellipse c + k (ux sin - uz cos) reaches |k| sqrt(ux.x^2 + uz.x^2) sideways.
    const auto halfWidth = std::abs (k) * std::hypot (ux.x, uz.x);
    // Likewise, the vertical reach is |k| times the length of (ux.y, uz.y).
    const auto halfHeight = std::abs (k) * std::hypot (ux.y, uz.y);
    return { c.x - halfWidth, c.y - halfHeight, 2.0f * halfWidth, 2.0f * halfHeight };
}

juce::Path KnobFace::arc (float fromDegrees, float toDegrees, int points, float k) const
{
    juce::Path path;
    for (int i = 0; i < points; ++i)
    {
        // The angles include both ends: 5 points from 0 to 180 give 0, 45, 90, 135 and 180.
        const auto theta = fromDegrees + (toDegrees - fromDegrees) * (float) i / (float) (points - 1);
        const auto p = at (theta, k);
        if (i == 0)
            path.startNewSubPath (p);
        else
            path.lineTo (p);
    }
    return path;
}

juce::Point<float> PedalPose::point (const Assets& assets, juce::Point<float> canvasPoint) const
{
    // Every part is placed through the same mapping with this pose's slot, so parts move together
    // with the pedal.
    return boardPoint (assets, canvasPoint, slot);
}

KnobFace PedalPose::knob (const Assets& assets, int k) const
{
    const auto& g = geometry.knobs[(size_t) k];
    const auto scale = assets.canvasScale();
    // Only the centre goes through the board mapping. The semi-axes and radius are lengths, so
    // they are only multiplied by the canvas scale.
    return { point (assets, g.c), g.ux * scale, g.uz * scale, g.rOuter * scale };
}

std::array<juce::Point<float>, 4> PedalPose::screenQuad (const Assets& assets) const
{
    return { point (assets, geometry.screen[0]), point (assets, geometry.screen[1]),
             point (assets, geometry.screen[2]), point (assets, geometry.screen[3]) };
}

juce::Point<float> PedalPose::led (const Assets& assets) const
{
    return point (assets, geometry.led);
}

Circle PedalPose::footswitch (const Assets& assets) const
{
    // The cap's radius is scaled like a knob's: its centre is mapped to the board and its length
    // is scaled.
    return { point (assets, geometry.fsCentre), geometry.fsRadius * assets.canvasScale() };
}

} // namespace kui
