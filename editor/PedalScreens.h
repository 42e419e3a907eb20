// The pedal screens: each pedal's little animated display, rendered into a 240 x 114 picture
// and pasted into the screen window of the pedal's picture.
#pragma once

#include <array>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/Assets.h"
#include "engine/Parameters.h"

namespace kui
{

/** Message thread only. Owns the animation state of the six screens and their pictures;
    it reads nothing from the processor itself: the content hands it the values in `tick`.
    A screen is drawn in a logical area of 420 x 200 units, tinted in the pedal's colour,
    and dimmed and slowed down while the pedal is off. */
class PedalScreens
{
public:
    static constexpr int numPedals = kesto::numPedals;
    static constexpr int imageWidth = 240, imageHeight = 114;
    static constexpr float logicalWidth = 420.0f, logicalHeight = 200.0f;

    /** A screen window on the board, in content units: bottom-left, bottom-right, top-right,
        top-left corner (the order of PedalPose::screenQuad). */
    using Window = std::array<juce::Point<float>, 4>;

    /** What the screens are told about one pedal on each tick. */
    struct PedalInput
    {
        float ledLevel = 0.0f;                           // the board's smoothed LED level: 0 off .. 1 on
        std::array<float, 3> knobs { 0.5f, 0.5f, 0.5f }; // the knobs' displayed values, LFO modulation included
        float level = 0.0f;                              // the pedal's published output peak, linear
    };

    struct Inputs
    {
        std::array<PedalInput, numPedals> pedals {};
        float tempo = 100.0f; // host tempo in BPM
    };

    /** Everything one screen shows at one moment: the painter is a pure function of it, so a
        screen re-rendered from the same state gives the same pixels. */
    struct ScreenState
    {
        float brightness = 0.18f;                        // 0.18 (off) .. 1 (on)
        std::array<float, 3> knobs { 0.5f, 0.5f, 0.5f };
        float level = 0.0f;                              // level bar, 0..1
        float tempo = 100.0f;
        double time = 0.0;         // screen time: seconds at the brightness-dependent speed
        double reelAngle = 0.0;    // POLVO: radians the reels have turned, mod 2 pi
        double wavePhase = 0.0;    // MAREA: radians the waves have travelled, mod 2 pi
        double echoPosition = 0.0; // REBOTE: echo periods elapsed, mod 7 (the lit bar)
    };

    /** One text of a screen, in the 420 x 200 area. */
    struct Text
    {
        juce::String text;
        juce::Rectangle<float> box;
        int typeface = 2;
        float height = 16.0f;
        float alpha = 1.0f; // times the screen colour's alpha, brightness included
        bool rightAligned = false;
    };

    explicit PedalScreens (const Assets&);

    /** Advances every screen's animations by dt seconds (at most 0.1), and on every second
        call re-renders, from the new state, each picture that would come out different
        (GRAVEDAD's, which has no clock in it, only when a value it shows changes). A dimmed
        screen (brightness under dimmedBrightness) whose values stay is re-rendered on every
        fourth call only. Returns whether it re-rendered any. */
    bool tick (double dt, const Inputs&);

    /** Below this brightness a screen is dimmed: its pedal is off or nearly so. */
    static constexpr float dimmedBrightness = 0.25f;

    const ScreenState& state (int pedal) const { return states[(size_t) pedal]; }
    /** The 240 x 114 ARGB picture; transparent until the first render. */
    const juce::Image& screenImage (int pedal) const { return images[(size_t) pedal]; }
    bool isRendered (int pedal) const { return rendered[(size_t) pedal]; }

    /** Draws the pedal's picture into its screen window. Nothing before the first render. A window less than 0.6 picture widths wide on the display gets a copy
        of the picture halved by averaging, so thin lines stay whole. */
    void paintOnPedal (juce::Graphics&, int pedal, const Window& corners) const;

    /** Every pixel paintOnPedal may touch for that window. */
    static juce::Rectangle<float> paintedBounds (const Window& corners);
    /** A rectangle inside the window that paintOnPedal covers with opaque pixels, once the
        pedal's picture is rendered: nothing drawn beneath it there shows. Empty for a window
        too narrow or turned too far to hold one. */
    static juce::Rectangle<float> coveredBounds (const Window& corners);

    /** Adds the areas whose pixels changed since the last call, given where each pedal's
        screen is shown now: every window after a re-render, and the old and new place of
        a window that moved (even by a fraction of a pixel). The first call adds them all. */
    void collectChanges (juce::RectangleList<float>&, const std::array<Window, numPedals>& windows);

    /** A 240 x 114 picture of one screen in that state, drawn as the tick draws the pictures. */
    juce::Image renderScreen (int pedal, const ScreenState&) const;
    /** The texts a screen shows for that pedal and state, in drawing order. */
    static std::vector<Text> screenTexts (const Assets&, int pedal, const ScreenState&);
    /** The pedal's screen colour at full opacity. */
    static juce::Colour screenColour (int pedal);

private:
    static juce::AffineTransform toImage(); // the 420 x 200 area onto the picture's pixels
    void render (int pedal);
    static bool samePicture (int pedal, const ScreenState&, const ScreenState&);
    static bool sameValues (const ScreenState&, const ScreenState&);
    static bool isDimmed (const ScreenState&);
    void renderInto (juce::Image&, int pedal, const ScreenState&) const;
    static void halve (const juce::Image& source, juce::Image& half);

    const Assets& assets;
    juce::Image background, glass;
    std::array<ScreenState, numPedals> states {}, renderedStates {};
    std::array<juce::Image, numPedals> images;
    mutable std::array<juce::Image, numPedals> halfImages; // made from `images` when first painted small
    mutable std::array<bool, numPedals> halfStale {};
    std::array<bool, numPedals> rendered {}, changedSinceCollect {};
    long long ticks = 0;
    bool windowsKnown = false;
    std::array<Window, numPedals> lastWindows {};
};

} // namespace kui
