// The "EQ DE BANDAS" panel: the live spectrum split into the four bands, their gains, mutes and solos.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/Area.h"
#include "editor/Assets.h"
#include "editor/HeldGesture.h"
#include "editor/ProcessorLink.h"
#include "engine/Parameters.h"

namespace juce::dsp
{
class FFT;
}

namespace kui
{

/** Message thread only. Band n is 0..3 (GRAVES, MEDIOS, AGUDOS, AGUDOS ALTOS). The panel
    reads the output through the monitor FIFO and writes only the band parameters, each
    write a complete gesture, except that a gain drag is one host gesture from press to release
    and a burst of wheel steps one until the wheel rests. */
class BandPanel : public Area
{
public:
    static constexpr int fftOrder = 12;
    static constexpr int fftSize = 1 << fftOrder; // 4096
    static constexpr int numBins = fftSize / 2;
    static constexpr float floorDb = -100.0f;

    BandPanel (ProcessorLink&, const Assets&);
    ~BandPanel() override;

    /** A band column of the panel, or its "Restablecer" button. */
    struct Target
    {
        enum class Kind { none, column, reset };
        Kind kind = Kind::none;
        int band = 0;

        bool operator== (const Target&) const = default;
    };
    /** The band column (20 Hz .. 20 kHz on a log axis across the spectrum well), or -1. */
    static int columnAt (juce::Point<float>);
    static Target targetAt (juce::Point<float>);
    /** The centre of a band's gain handle at that gain. */
    static juce::Point<float> gainHandle (int band, float dB);

    /** The tick's analyser step: takes what the monitor FIFO holds, at most one FFT. */
    void updateSpectrum (double dt);

    void paint (juce::Graphics&) const;
    /** Adds the spectrum well when the levels moved, the whole panel when a band's
        settings or the hover changed. */
    void collectChanges (juce::RectangleList<float>&);

    //==============================================================================
    /** A left press: "Restablecer", the hovered band's MUTE or SOLO, or a band column
        (a double click sets the gain to 0 dB, otherwise a gain drag starts). */
    void press (juce::Point<float>, int numberOfClicks);
    /** Gain drag: 228 units up cover 36 dB, five times finer with fine 0.2. */
    void drag (juce::Point<float> pointer, juce::Point<float> downAt, float fine);
    /** Wheel over a band column at the content clock's time `now`: 3 dB per step. */
    void wheel (juce::Point<float>, float deltaY, double now);
    /** The tick's check: a wheel burst that has rested long enough ends its gesture. */
    void endRestingWheel (double now) { wheelGesture.endIfIdle (now, HeldGesture::wheelPause); }
    /** Ends a gain drag and a wheel burst, with their gestures. */
    void endPress() override;

    // Pointer input over the panel: "Restablecer", MUTE, SOLO and the band columns.
    bool hitTest (juce::Point<float>) const override;
    juce::MouseCursor::StandardCursorType cursorAt (juce::Point<float>) const override;
    void updateHover (juce::Point<float>) override;
    void clearHover() override { hoveredTarget = {}; }
    bool pressAt (const Pointer&) override;
    void dragTo (const Pointer&) override;
    void wheelAt (juce::Point<float> pt, float deltaY, double now) override { wheel (pt, deltaY, now); }
    /** What the pointer's last move found: a band column, "Restablecer" or nothing. */
    Target hoveredControl() const noexcept { return hoveredTarget; }

    int gainDragBand() const noexcept { return gainDrag; }
    /** The band under the pointer's last move, 100 on "Restablecer", else -1. */
    int hoveredBand() const noexcept;

    /** With any solo on, the soloed bands; otherwise the bands not muted. */
    bool isBandActive (int band) const;
    /** "TODAS ACTIVAS", "NINGUNA ACTIVA" or "k DE 4 ACTIVAS". */
    juce::String activeCountText() const;

    juce::Rectangle<float> muteButtonBounds (int band) const;
    juce::Rectangle<float> soloButtonBounds (int band) const;
    static juce::String gainText (float dB);

    /** The smoothed level of a bin in dB (bins 0..2047). */
    float level (int bin) const { return levels[(size_t) bin]; }
    /** The displayed level at a frequency before the band's gain: interpolated between
        bins and tilted 4.5 dB per octave about 1 kHz. */
    float displayLevel (float hz) const;
    double analysedSampleRate() const noexcept { return sampleRate; }

private:
    float gain (int band) const;
    bool muted (int band) const;
    bool soloed (int band) const;
    void paintBand (juce::Graphics&, int band) const;

    ProcessorLink& link;
    const Assets& assets;
    Target hoveredTarget;

    std::unique_ptr<juce::dsp::FFT> fft; // kept out of this header: its module clashes with X11's macros
    std::array<float, fftSize> window {};
    std::array<float, fftSize> input {};
    int inputPos = 0;
    std::vector<float> work = std::vector<float> (2 * fftSize);
    std::array<float, numBins> levels {};
    double sampleRate = 48000.0;
    bool levelsMoved = true;

    int gainDrag = -1;
    float dragStart = 0.0f;
    HeldGesture dragGesture { link }, wheelGesture { link };

    struct Look
    {
        std::array<float, kesto::numBands> gains {};
        std::array<bool, kesto::numBands> mutes {}, solos {};
        int hovered = -1, dragged = -1;
        bool operator== (const Look&) const = default;
    };
    Look lookNow() const;
    Look lastLook;
    bool lookKnown = false;
};

} // namespace kui
