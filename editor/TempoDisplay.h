// The header's tempo display: the tempo REBOTE and the LFOs follow, set by drag, wheel, typing or taps.
#pragma once

#include <array>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/Area.h"
#include "editor/Assets.h"
#include "editor/ProcessorLink.h"

namespace kui
{

/** Message thread only. Shows the player's own tempo and lets it be changed: a vertical drag
    on the readout (1 BPM steps, 0.1 with Shift), the wheel (the same steps), a double click
    that opens a field to type a number, and the TAP button. While the host reports a tempo it
    shows the host's, dimmed, and takes no input. */
class TempoDisplay : public Area
{
public:
    /** `fieldOwner` holds the typing field while it is open (the content). */
    TempoDisplay (ProcessorLink&, const Assets&, juce::Component& fieldOwner);
    ~TempoDisplay() override;

    enum class Part { none, readout, tap };
    static juce::Rectangle<float> partBounds (Part);
    /** The readout's text: the tempo with one decimal ("117.6"). */
    static juce::String bpmText (double bpm);

    /** One tap at `now` (seconds on a steady clock): from the second tap on, the tempo becomes
        the mean of the intervals between the last taps (up to four); a tap more than 2 s after
        the one before starts over. Ignored while the host sets the tempo: false then. */
    bool tap (double now);
    /** The steady clock the TAP button's presses are timed by, in seconds. */
    static double tapClock();

    bool isEditing() const;
    /** The typing field while it is open, else nullptr. */
    juce::TextEditor* field() const;

    void paint (juce::Graphics&) const;
    void collectChanges (juce::RectangleList<float>&);

    bool hitTest (juce::Point<float>) const override;
    juce::MouseCursor::StandardCursorType cursorAt (juce::Point<float>) const override;
    void updateHover (juce::Point<float>) override;
    void clearHover() override;
    bool pressAt (const Pointer&) override;
    void dragTo (const Pointer&) override;
    void endPress() override;
    void wheelAt (juce::Point<float>, float deltaY, double now) override;

    static constexpr int maximumTapIntervals = 4;
    static constexpr double tapTimeout = 2.0;

private:
    Part partAt (juce::Point<float>) const;
    bool takesInput() const { return ! link.hostSetsTempo(); }
    void setTempo (double bpm, double step);
    void openField();
    void closeField (bool apply);

    struct Look
    {
        juce::String text;
        bool host = false, editing = false, tapHeld = false;
        Part hovered = Part::none;
        bool operator== (const Look&) const = default;
    };
    Look lookNow() const;

    ProcessorLink& link;
    const Assets& assets;
    juce::Component& fieldOwner;
    std::unique_ptr<juce::TextEditor> typing;

    Part hovered = Part::none;
    bool dragging = false, tapHeld = false;
    double dragStart = 0.0;
    float wheelAccumulated = 0.0f;

    std::array<double, maximumTapIntervals + 1> taps {};
    int tapCount = 0; // taps kept, the newest last

    Look last;
    bool lookKnown = false;
};

} // namespace kui
