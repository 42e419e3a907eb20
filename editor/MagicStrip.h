// The magic strip over the board (style and intensity pills, the pulsing randomiser button) and the
// lightning that a roll sends from the button to every pedal.
#pragma once

#include <array>
#include <optional>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/Area.h"
#include "editor/Assets.h"
#include "editor/ProcessorLink.h"
#include "engine/Parameters.h"

namespace kui
{
class HeaderActions;

/** Message thread only. Content units; times are the content clock in seconds. The style and
    intensity live in the "UI" tree ("style", "inten"), so they travel with the saved state. */
class MagicStrip : public Area
{
public:
    static constexpr int numStyles = 4, numIntensities = 3;
    static constexpr double effectSeconds = 0.95;
    static constexpr double boltRefreshSeconds = 0.045;
    static const juce::Point<float> centre; // the randomiser button's centre, where bolts start

    static juce::String styleName (int i);     // "VOCES", "MELODÍA", "808", "EXPERIM."
    static juce::String intensityName (int i); // "SUAVE", "MEDIO", "LOCO"

    MagicStrip (ProcessorLink&, const Assets&);

    /** A button of the strip: a style (0..3), an intensity (0..2) or the randomiser itself. */
    struct Control
    {
        enum class Kind { none, mode, intensity, randomiser };
        Kind kind = Kind::none;
        int index = 0;

        bool operator== (const Control&) const = default;
    };
    static Control controlAt (juce::Point<float>);
    static juce::Rectangle<float> randomiserBounds();

    juce::String style() const;     // "VOCES" when none is stored
    juce::String intensity() const; // "MEDIO" when none is stored
    void chooseStyle (int i);
    void chooseIntensity (int i);

    /** Where a chosen style or intensity and a roll go. */
    void connect (HeaderActions& a) { actions = &a; }
    Control hoveredControl() const noexcept { return hovered; }
    /** Pressed on the randomiser button: a release on it rolls. */
    bool isArmed() const noexcept { return armed; }

    // The style and intensity pills and the randomiser button.
    bool hitTest (juce::Point<float>) const override;
    juce::MouseCursor::StandardCursorType cursorAt (juce::Point<float>) const override;
    void updateHover (juce::Point<float>) override;
    void clearHover() override { hovered = {}; }
    bool pressAt (const Pointer&) override;
    void releaseAt (const Pointer&) override;
    void endPress() override { armed = false; }

    /** Starts the flash and bolts now, aimed at each pedal where it stands; solid bolts go to the
        pedals that the new sound switches on, flickering ones to the others. */
    void startLightning (double clock, const std::array<juce::Rectangle<float>, kesto::numPedals>& pedalBounds,
                         const std::array<bool, kesto::numPedals>& on);
    /** 0 outside the 0.95 s effect; rises in 0.114 s and decays. */
    double flashEnvelope (double clock) const;
    std::optional<double> lightningStart() const noexcept { return magicStart; }

    struct BoltTarget
    {
        juce::Point<float> point;
        bool solid = false;
    };
    const std::array<BoltTarget, kesto::numPedals>& boltTargets() const noexcept { return targets; }
    using Polyline = std::vector<juce::Point<float>>;
    /** The polylines shown now: a main bolt (and maybe a branch) per reached pedal, then six sparks. */
    const std::vector<Polyline>& bolts() const noexcept { return boltPaths; }
    /** Which pedals the bolts shown now reach. */
    const std::array<bool, kesto::numPedals>& reachedPedals() const noexcept { return reached; }

    /** The tick: new bolts every 0.045 s while the effect lasts. */
    void advance (double clock);

    void paintStrip (juce::Graphics&, double clock) const;
    /** The blue flash over the board; call inside the board's clip, after the pedals. */
    void paintFlash (juce::Graphics&, double clock) const;
    /** The glow and the bolts, over everything but the LFO cable. */
    void paintBolts (juce::Graphics&, double clock) const;

    void collectChanges (juce::RectangleList<float>&, double clock);

    /** Where the randomiser button's breathing glow repaints on every tick, even on an idle board. */
    static juce::Rectangle<float> glowBounds();
    /** The glow radius of the randomiser button: 46 hovered, else a slow pulse between 38 and 42. */
    float glowRadius (double clock) const;

private:
    void regenerateBolts (double clock);

    ProcessorLink& link;
    const Assets& assets;
    HeaderActions* actions = nullptr;
    Control hovered;
    bool armed = false;

    std::optional<double> magicStart;
    std::array<BoltTarget, kesto::numPedals> targets {};
    std::vector<Polyline> boltPaths;
    std::array<bool, kesto::numPedals> reached {};
    double lastBoltTime = -1.0;

    struct Look
    {
        juce::String style, intensity;
        Control hovered;
        bool armed = false;
        float glow = 0.0f;
        bool operator== (const Look&) const = default;
    };
    Look last;
    bool lookKnown = false;
    juce::RectangleList<float> lastEffectArea;
};

} // namespace kui
