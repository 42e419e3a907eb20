// The header strip: logo and title, BYPASS, the sound box with its history arrows, "Guardar", the level
// meters, the MIX knob and the gear.
#pragma once

#include <cstdint>

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/Area.h"
#include "editor/Assets.h"
#include "editor/ProcessorLink.h"

namespace kui
{
class HeaderActions;

/** Message thread only. Draws live over the cached background in content units; every face
    follows the state it shows (bypass, hover, history, name, save confirmation, levels, MIX)
    at the next paint. Reports as changed only the faces whose pixels differ. */
class Header : public Area
{
public:
    Header (ProcessorLink&, const Assets&);

    /** The header's controls, in the order a point is matched against them. */
    enum class Control { none, soundBox, save, bypass, gear, mix };
    static juce::Rectangle<float> controlBounds (Control);
    static Control controlAt (juce::Point<float>);


    void paint (juce::Graphics&) const;
    /** The MIX face: a ribbed knob with a cap and a pointer, value v (0..1) at 270 v - 135 degrees. */
    static void paintMixKnob (juce::Graphics&, juce::Rectangle<float>, float value, juce::Colour pointer);

    /** Whether the arrows of the sound box draw as usable, for N sounds at position i. */
    static bool leftArrowEnabled (int count, int position) { return count < 2 || position > 0; }
    static bool rightArrowEnabled (int count, int position) { return count < 2 || position < count - 1; }
    /** The sound box's upper line: the subtitle, and "  ·  i+1/N" when there are several sounds. */
    static juce::String upperLine (const juce::String& subtitle, int count, int position);
    /** "MIX 65%": the MIX value in whole percent, halves to even. */
    static juce::String mixText (float value);
    /** Bar length as a fraction of the meter (0..1) for a linear level: -48 dB .. 0 dB. */
    static float meterFill (float level);

    /** The save button shows "Guardado ✓" while the millisecond counter is below this. */
    void showSavedUntil (std::uint32_t millisecondCounter) { savedUntil = millisecondCounter; }
    bool isShowingSaved() const;
    std::uint32_t savedUntilTime() const noexcept { return savedUntil; }

    /** Where the header's actions go: the sound box, "Guardar", BYPASS and the gear. */
    void connect (HeaderActions& a) { actions = &a; }
    bool isBypassHovered() const noexcept { return bypassHovered; }

    // The sound box, "Guardar", BYPASS and the gear; the MIX control is the knobs' own.
    bool hitTest (juce::Point<float>) const override;
    juce::MouseCursor::StandardCursorType cursorAt (juce::Point<float>) const override;
    /** BYPASS lights under the pointer; leaving the window keeps the last move's light. */
    void updateHover (juce::Point<float>) override;
    bool pressAt (const Pointer&) override;

    void collectChanges (juce::RectangleList<float>&);

private:
    struct Look
    {
        bool bypass = false, bypassHovered = false, saved = false;
        int count = 0, position = -1;
        juce::String name, subtitle;
        int inputFill = 0, outputFill = 0; // in eighths of a unit, negative when red
        float mix = 0.0f;

        bool operator== (const Look&) const = default;
    };
    Look lookNow() const;

    void paintLogo (juce::Graphics&) const;
    void paintBypass (juce::Graphics&, bool on) const;
    void paintSoundBox (juce::Graphics&) const;
    void paintSaveButton (juce::Graphics&) const;
    void paintMeter (juce::Graphics&, float x, const juce::String& label, float level) const;
    void paintGear (juce::Graphics&) const;

    ProcessorLink& link;
    const Assets& assets;
    HeaderActions* actions = nullptr;
    std::uint32_t savedUntil = 0;
    bool bypassHovered = false;

    Look last;
    bool lookKnown = false;
};

} // namespace kui
