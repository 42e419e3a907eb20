// Where the parts of a pedal are shown on the board, in content units, for its current pose and slot.
#pragma once

#include <array>

#include "editor/Assets.h"

namespace kui
{

/** A knob's top face in content units: centre, the two semi-axes of its perspective
    ellipse and the radius the pointer is tested against. */
struct KnobFace
{
    juce::Point<float> c, ux, uz;
    float rOuter = 0.0f;

    /** The point at angle theta (degrees, 0 up the face, clockwise) and radius factor k. */
    juce::Point<float> at (float thetaDegrees, float k) const noexcept;
    /** A box holding every point of the face out to radius factor k. */
    juce::Rectangle<float> bounds (float k) const noexcept;
    /** An open path through `points` evenly spaced angles from one angle to the other, at radius factor k. */
    juce::Path arc (float fromDegrees, float toDegrees, int points, float k) const;
};

struct Circle
{
    juce::Point<float> centre;
    float radius = 0.0f;
};

/** One pedal as drawn: the blended geometry of its pose (canvas pixels) and its slot position. */
struct PedalPose
{
    int pedal = 0;
    float slot = 0.0f;
    FrameGeometry geometry;

    juce::Point<float> point (const Assets&, juce::Point<float> canvasPoint) const;
    KnobFace knob (const Assets&, int knob) const;
    /** Screen window corners: bottom-left, bottom-right, top-right, top-left. */
    std::array<juce::Point<float>, 4> screenQuad (const Assets&) const;
    juce::Point<float> led (const Assets&) const;
    /** The footswitch's cap. */
    Circle footswitch (const Assets&) const;
};

} // namespace kui
