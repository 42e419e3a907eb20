// The skin: compiled-in fonts, pedal pictures, board picture and pose geometry, shared read-only.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

namespace kui
{

/** One knob as it appears in a picture, in canvas pixels. */
struct KnobGeometry
{
    juce::Point<float> c;    // centre of the top face
    juce::Point<float> ux;   // semi-axis to the right, length = face radius
    juce::Point<float> uz;   // semi-axis pointing down the screen, shortened by perspective
    juce::Point<float> base;
    float rOuter = 20.0f;    // hit-test radius
};

/** Where the parts of a pedal are in one of its 26 pictures, in canvas pixels. */
struct FrameGeometry
{
    std::array<KnobGeometry, 3> knobs;
    std::array<juce::Point<float>, 4> screen; // bottom-left, bottom-right, top-right, top-left
    juce::Point<float> led;
    juce::Point<float> fsCentre;
    float fsRadius = 10.0f;
    juce::Rectangle<float> hullBounds;
};

/** Still-compressed bytes of one compiled-in resource; empty when absent. */
struct ResourceData
{
    const void* data = nullptr;
    std::uint32_t size = 0;

    bool isEmpty() const noexcept { return data == nullptr || size == 0; }
};

class Assets
{
public:
    static constexpr int numPedals = 6;
    static constexpr int numFrames = 26;
    static constexpr int numTypefaces = 4;
    static constexpr int numSlots = 6;

    /** Finds a resource by name; returns nullptr and size 0 when there is none. */
    using ResourceLookup = std::function<ResourceData (const char* name)>;

    /** The process-wide instance: loaded on first request, freed with its last holder. */
    static std::shared_ptr<Assets> get();

    /** The compiled-in resource of that name ("p3_g21_png", "meta_json", ...). */
    static ResourceData findResource (const char* name);

    /** "rest" for frame 0, then "g00".."g44" (row digit first). */
    static juce::String frameName (int frame);

    /** Loads from the compiled-in resources, or from another source (used to check
        how loading copes with missing or malformed data). */
    explicit Assets (const ResourceLookup& lookup = findResource);

    std::array<juce::Typeface::Ptr, numTypefaces> typefaces;
    std::array<std::array<ResourceData, numFrames>, numPedals> frameData;
    int frameWidth = 358;
    int frameHeight = 566;
    juce::Image board;
    std::array<FrameGeometry, numFrames> frames;
    std::array<juce::Point<float>, numSlots> slots;
    juce::Point<float> cropOrigin;
    /** The renders' canvas: the file's "canvas" when it gives a positive size. */
    juce::Point<float> canvasSize { 2328.0f, 828.0f };

    /** Content units per canvas pixel: the canvas's width spans the board's (2/3 for the shipped one). */
    float canvasScale() const noexcept;

private:
    void readGeometry (const juce::String& json);

    JUCE_DECLARE_NON_COPYABLE (Assets)
};

/** A text written in the source as UTF-8 bytes (accents, "·", "→"). */
inline juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }

/** Typeface 0..3 at the given height in content units, with extra kerning as a share of the
    height; the default typeface when absent. */
juce::Font makeFont (const Assets& assets, int typefaceIndex, float height, float kerning = 0.0f);

/** A canvas point of the centre render placed at a (possibly fractional) slot, in content units. */
juce::Point<float> boardPoint (const Assets& assets, juce::Point<float> canvasPoint, float slotPosition);

/** The content rectangle of the rest hull of a pedal at that slot position. */
juce::Rectangle<float> pedalBounds (const Assets& assets, float slotPosition);

/** Weights of the 26 pictures for a lift in 0..1 and tilts in -1..1; they sum to 1. */
std::array<float, Assets::numFrames> poseWeights (float lift, float tiltX, float tiltY);

/** Weighted mean of the frames' geometry; the hull box is always the rest frame's. */
FrameGeometry blendGeometry (const Assets& assets, const std::array<float, Assets::numFrames>& weights);

} // namespace kui
