// The band EQ panel: spectrum analysis, drawing of the four bands, and their gain, mute and solo gestures.
#include "editor/BandPanel.h"

#include <cmath>

#include "editor/Layout.h"
#include "editor/Palette.h"

#include <juce_dsp/juce_dsp.h>

namespace kui
{
namespace ix = kesto::paramIndex;

namespace
{

// Colours, titles and range texts are indexed by band number, low to high.
constexpr std::array<juce::uint32, kesto::numBands> bandColours { 0xffe8935f, 0xffdcbc7c, 0xff62c7b9, 0xffa395ff };
constexpr std::array<const char*, kesto::numBands> bandTitles { "GRAVES", "MEDIOS", "AGUDOS", "AGUDOS ALTOS" };
constexpr std::array<const char*, kesto::numBands> rangeTexts { "20-120 Hz", "120 Hz-1.2 kHz", "1.2-6 kHz", "6-20 kHz" };

const auto& well = layout::spectrumWell;
const auto& resetButton = layout::resetBands;
// hoveredBand returns this for the reset button. It lies outside 0..numBands-1, so it never equals
// a band index.
constexpr int hoveredReset = 100;

/** The band gains' range, as the parameters have it. */
constexpr auto& gainSpec = kesto::paramTable[(size_t) ix::bandGain (0)];

float gainY (float dB) { return well.getY() + well.getHeight() * (0.5f - 0.018f * dB); }
} // namespace

BandPanel::BandPanel (ProcessorLink& l, const Assets& a)
    : link (l), assets (a), fft (std::make_unique<juce::dsp::FFT> (fftOrder))
{
    for (int i = 0; i < fftSize; ++i)
        window[(size_t) i] = (float) (0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * i / (fftSize - 1)));
    levels.fill (floorDb);
}

BandPanel::~BandPanel() = default;

float BandPanel::gain (int band) const { return link.value (ix::bandGain (band)); }
bool BandPanel::muted (int band) const { return link.value (ix::bandMute (band)) > 0.5f; }
bool BandPanel::soloed (int band) const { return link.value (ix::bandSolo (band)) > 0.5f; }

// Solo overrides mute. If any band is soloed, only soloed bands are active, even a muted one.
// Otherwise a band is active unless muted.
bool BandPanel::isBandActive (int band) const
{
    for (int n = 0; n < kesto::numBands; ++n)
        if (soloed (n))
            return soloed (band);
    return ! muted (band);
}

juce::String BandPanel::activeCountText() const
{
    int active = 0;
    for (int n = 0; n < kesto::numBands; ++n)
        active += isBandActive (n) ? 1 : 0;
    if (active == kesto::numBands)
        return "TODAS ACTIVAS";
    if (active == 0)
        return "NINGUNA ACTIVA";
    return juce::String (active) + " DE 4 ACTIVAS";
}

int BandPanel::hoveredBand() const noexcept
{
    switch (hoveredTarget.kind)
    {
        case Target::Kind::column: return hoveredTarget.band;
        case Target::Kind::reset:  return hoveredReset;
        case Target::Kind::none:   break;
    }
    return -1;
}

juce::String BandPanel::gainText (float dB)
{
    // Rounding happens before formatting, so -0.04 becomes 0 and prints as "0.0 dB". 2.36 becomes
    // 23.6 tenths, rounds to 24, and prints "+2.4 dB"; negative values carry their own sign.
    const auto tenths = std::round (dB * 10.0f);
    const auto shown = tenths == 0.0f ? 0.0f : tenths / 10.0f; // never "-0.0"
    return (shown > 0.0f ? "+" : "") + juce::String (shown, 1) + " dB";
}

//==============================================================================
void BandPanel::updateSpectrum (double dt)
{
    // The rate is refreshed every update because displayLevel converts Hz to bins with it.
    sampleRate = link.sampleRate();
    // Levels fall at most 30 dB per second, scaled by the frame time; at dt = 1/60 that is 0.5 dB
    // per call.
    const auto fall = (float) (30.0 * dt);

    // input is a ring buffer. inputPos is the next write slot, which is also the oldest sample
    // once the ring is full.
    const auto arrived = link.readMonitor ([this] (const float* samples, int count)
    {
        for (int i = 0; i < count; ++i)
        {
            // A non-finite sample would stay in the analysis window for a whole FFT length.
            const auto s = samples[i];
            input[(size_t) inputPos] = std::isfinite (s) ? s : 0.0f;
            inputPos = (inputPos + 1) % fftSize;
        }
    });

    // With no new audio, levels only decay toward floorDb and no transform runs. levelsMoved stays
    // false once every level rests at the floor, so a quiet spectrum stops asking for repaints.
    if (arrived < 1)
    {
        for (auto& l : levels)
        {
            const auto next = std::max (l - fall, floorDb);
            levelsMoved = levelsMoved || next != l;
            l = next;
        }
        return;
    }

    // The ring is unrolled from inputPos, so work holds samples oldest to newest before windowing.
    // JUCE's frequency-only transform works in place on a buffer twice the FFT size, so the upper
    // half is cleared.
    for (int i = 0; i < fftSize; ++i)
        work[(size_t) i] = input[(size_t) ((inputPos + i) % fftSize)] * window[(size_t) i];
    std::fill (work.begin() + fftSize, work.end(), 0.0f);
    fft->performFrequencyOnlyForwardTransform (work.data(), true);

    for (int i = 0; i < numBins; ++i)
    {
        // Magnitudes are divided by 1024, and 1e-9 keeps log10 finite for a zero bin before
        // clamping to the floor. A rise moves 60% of the way per update, and a fall is capped by
        // the fall rate. From -60, a fresh -40 gives -48, while a fresh -80 with a 0.5 fall gives
        // -60.5.
        auto fresh = 20.0f * std::log10 (work[(size_t) i] / 1024.0f + 1.0e-9f);
        fresh = std::isfinite (fresh) ? std::max (fresh, floorDb) : floorDb;
        auto& l = levels[(size_t) i];
        const auto next = fresh > l ? l + (fresh - l) * 0.6f : std::max (fresh, l - fall);
        levelsMoved = levelsMoved || next != l;
        l = next;
    }
}

float BandPanel::displayLevel (float hz) const
{
    // p is a fractional bin. Clamping b to 1..numBins-2 skips the DC bin and keeps b+1 in range.
    // The result is then tilted by 4.5 dB per octave about 1 kHz, with anything below 20 Hz
    // treated as 20: 4 kHz gets +9 dB and 250 Hz gets -9 dB.
    const auto p = hz / (float) sampleRate * (float) fftSize;
    const auto b = juce::jlimit (1, numBins - 2, (int) p);
    const auto t = juce::jlimit (0.0f, 1.0f, p - (float) b);
    const auto l0 = levels[(size_t) b], l1 = levels[(size_t) b + 1];
    return l0 + (l1 - l0) * t + 4.5f * std::log2 (std::max (hz, 20.0f) / 1000.0f);
}

//==============================================================================
juce::Rectangle<float> BandPanel::muteButtonBounds (int band) const
{
    const auto column = layout::bandColumn (band);
    // Each button is 40% of the column width, capped at 64. Mute sits left of centre and solo
    // right, with a 6-unit gap between them.
    const auto b = std::min (0.4f * column.getWidth(), 64.0f);
    return { column.getCentreX() - b - 3.0f, 910.0f, b, 26.0f };
}

juce::Rectangle<float> BandPanel::soloButtonBounds (int band) const
{
    const auto column = layout::bandColumn (band);
    const auto b = std::min (0.4f * column.getWidth(), 64.0f);
    return { column.getCentreX() + 3.0f, 910.0f, b, 26.0f };
}

void BandPanel::paint (juce::Graphics& g) const
{
    // Drawing is skipped entirely when the clip misses the panel. The ScopedSaveState below
    // restores the clip, narrowed to the well, when paint returns.
    if (! g.clipRegionIntersects (layout::bandPanel.toNearestInt()))
        return;
    g.setFont (makeFont (assets, 1, 13.0f, 0.2f));
    g.setColour (juce::Colour (0xfff1ebdf));
    g.drawText ("EQ DE BANDAS", juce::Rectangle<float> (394.0f, 700.0f, 160.0f, 26.0f), juce::Justification::centredLeft, false);
    g.setFont (makeFont (assets, 2, 10.0f));
    g.setColour (juce::Colour (palette::muted));
    g.drawText ("el efecto suena solo en las bandas activas", juce::Rectangle<float> (538.0f, 700.0f, 330.0f, 26.0f),
                juce::Justification::centredLeft, false);
    g.setFont (makeFont (assets, 2, 10.0f, 0.15f));
    g.setColour (juce::Colour (palette::accent));
    g.drawText (activeCountText(), juce::Rectangle<float> (932.0f, 700.0f, 168.0f, 26.0f), juce::Justification::centredRight, false);

    g.setColour (juce::Colour (0xff19171d));
    g.fillRoundedRectangle (resetButton, 8.0f);
    g.setColour (juce::Colour (hoveredBand() == hoveredReset ? palette::muted : 0xff34313a));
    g.drawRoundedRectangle (1110.5f, 700.5f, 95.0f, 25.0f, 8.0f, 1.0f);
    g.setFont (makeFont (assets, 1, 11.5f));
    g.setColour (juce::Colour (0xffb8b0a2));
    g.drawText ("Restablecer", resetButton, juce::Justification::centred, false);

    juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (well.toNearestInt());
    g.setColour (juce::Colour (0xff1c1a21));
    // Three horizontal grid lines are drawn 57 units apart inside the well.
    for (int j = 1; j <= 3; ++j)
        g.fillRect (well.getX(), well.getY() + 57.0f * (float) j, well.getWidth(), 1.0f);
    for (int n = 0; n < kesto::numBands; ++n)
        paintBand (g, n);
}

void BandPanel::paintBand (juce::Graphics& g, int n) const
{
    const auto column = layout::bandColumn (n);
    const auto x = column.getX(), w = column.getWidth(), centre = column.getCentreX();
    const auto c = juce::Colour (bandColours[(size_t) n]);
    const bool active = isBandActive (n);
    const bool highlighted = n == hoveredBand() || n == gainDrag;
    const auto dB = gain (n);

    if (! active)
    {
        // Hatching: a band that keeps the dry sound.
        g.setColour (juce::Colour (0x08ffffff));
        // Stripes run at 45 degrees because each spans one well height across and up. Starting one
        // height to the left lets the stripes reach the column's lower-left corner.
        for (auto s = x - well.getHeight(); s < x + w; s += 12.0f)
            g.drawLine (s, well.getBottom(), s + well.getHeight(), well.getY(), 5.0f);
    }
    else if (highlighted)
    {
        g.setGradientFill (juce::ColourGradient (c.withAlpha (0.13f), 0.0f, well.getY(), c.withAlpha (0.03f), 0.0f, well.getBottom(), false));
        g.fillRect (column);
    }

    if (n > 0)
    {
        g.setColour (juce::Colour (0xff2a2730));
        g.fillRect (x, well.getY(), 1.0f, well.getHeight());
    }

    // The band's share of the spectrum, lifted or lowered by its gain.
    juce::Path line, area;
    area.startNewSubPath (x, well.getBottom());
    // Forty-one points sample the column. x maps to frequency as 20 Hz times 1000 raised to the
    // fraction of the well width, so the well spans 20 Hz to 20 kHz. The level plus the band's
    // gain maps -78 dB to the bottom and 0 dB to the top, clamped. Inactive bands use -120, which
    // pins their curve to the bottom.
    for (int j = 0; j <= 40; ++j)
    {
        const auto px = x + (float) j * w / 40.0f;
        const auto hz = 20.0f * std::pow (1000.0f, (px - well.getX()) / well.getWidth());
        const auto level = active ? displayLevel (hz) + dB : -120.0f;
        const auto py = well.getBottom() - juce::jlimit (0.0f, 1.0f, (level + 78.0f) / 78.0f) * well.getHeight();
        area.lineTo (px, py);
        if (j == 0)
            line.startNewSubPath (px, py);
        else
            line.lineTo (px, py);
    }
    area.lineTo (x + w, well.getBottom());
    area.closeSubPath();
    const auto fillAlpha = ! active ? 0.06f : highlighted ? 0.6f : 0.42f;
    g.setGradientFill (juce::ColourGradient (c.withAlpha (fillAlpha), 0.0f, well.getY(), c.withAlpha (0.0f), 0.0f, well.getBottom(), false));
    g.fillPath (area);
    g.setColour (c.withAlpha (active ? 1.0f : 0.25f));
    g.strokePath (line, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    g.setFont (makeFont (assets, 1, 11.0f, 0.2f));
    g.setColour (active ? c : juce::Colour (palette::dim));
    g.drawText (bandTitles[(size_t) n], juce::Rectangle<float> (x + 12.0f, 744.0f, w - 20.0f, 14.0f), juce::Justification::centredLeft, false);
    g.setFont (makeFont (assets, 2, 9.0f));
    g.setColour (juce::Colour (palette::muted));
    g.drawText (rangeTexts[(size_t) n], juce::Rectangle<float> (x + 12.0f, 759.0f, w - 20.0f, 12.0f), juce::Justification::centredLeft, false);

    const bool isMuted = muted (n), isSoloed = soloed (n);
    // The badge appears only when the band is not highlighted, because a highlighted band shows
    // full buttons instead. Solo wins the badge when both are set.
    if ((isMuted || isSoloed) && ! highlighted)
    {
        const juce::Rectangle<float> badge { x + w - 52.0f, 744.0f, 42.0f, 16.0f };
        g.setColour (juce::Colour (isSoloed ? 0xffdcbc7c : 0xff3a1f22));
        g.fillRoundedRectangle (badge, 5.0f);
        g.setFont (makeFont (assets, 3, 9.0f));
        g.setColour (juce::Colour (isSoloed ? 0xff1a1306 : 0xffff8c8f));
        g.drawText (isSoloed ? "SOLO" : "MUTE", badge, juce::Justification::centred, false);
    }

    // The gain line and its handle at the band's centre.
    const auto strength = highlighted ? 1.0f : active ? 0.55f : 0.2f;
    const auto y = gainY (dB);
    g.setColour (c.withAlpha (0.35f * strength));
    g.fillRect (x + 10.0f, y - 3.0f, w - 20.0f, 6.0f);
    g.setColour (c.withAlpha (strength));
    g.fillRect (x + 10.0f, y - 1.0f, w - 20.0f, 2.0f);
    g.setColour (juce::Colour (0xff0d0c10));
    g.fillEllipse (centre - 7.0f, y - 7.0f, 14.0f, 14.0f);
    g.setColour (c.withAlpha (strength));
    g.drawEllipse (centre - 7.0f, y - 7.0f, 14.0f, 14.0f, 2.0f);
    g.setFont (makeFont (assets, 3, 11.0f));
    g.drawText (gainText (dB), juce::Rectangle<float> (centre - 50.0f, y - 30.0f, 100.0f, 16.0f), juce::Justification::centred, false);

    if (! highlighted)
        return;

    // A button that is on is filled and outlined in onColour. A button that is off gets a dark
    // fill and a grey outline.
    const auto button = [&] (juce::Rectangle<float> r, const char* text, bool on, juce::uint32 onColour, juce::uint32 onText)
    {
        g.setColour (juce::Colour (on ? onColour : 0xd90d0c10));
        g.fillRoundedRectangle (r, 13.0f);
        g.setColour (juce::Colour (on ? onColour : 0xff4a4652));
        g.drawRoundedRectangle (r.reduced (0.5f), 13.0f, 1.0f);
        g.setFont (makeFont (assets, 1, 10.5f, 0.12f));
        g.setColour (juce::Colour (on ? onText : 0xffd8d2c6));
        g.drawText (text, r, juce::Justification::centred, false);
    };
    button (muteButtonBounds (n), "MUTE", isMuted, 0xffe5484d, 0xffffffff);
    button (soloButtonBounds (n), "SOLO", isSoloed, 0xffdcbc7c, 0xff1a1306);

    g.setFont (makeFont (assets, 2, 9.0f));
    g.setColour (juce::Colour (palette::muted));
    g.drawText (utf8 ("\xe2\x86\x95 arrastra \xc2\xb7 doble clic = 0 dB"), juce::Rectangle<float> (x, 940.0f, w, 14.0f),
                juce::Justification::centred, false);
}

// The snapshot covers every input to the panel's drawing except the spectrum levels, which are
// tracked separately by levelsMoved.
BandPanel::Look BandPanel::lookNow() const
{
    Look look;
    for (int n = 0; n < kesto::numBands; ++n)
    {
        look.gains[(size_t) n] = gain (n);
        look.mutes[(size_t) n] = muted (n);
        look.solos[(size_t) n] = soloed (n);
    }
    look.hovered = hoveredBand();
    look.dragged = gainDrag;
    return look;
}

void BandPanel::collectChanges (juce::RectangleList<float>& changed)
{
    const auto look = lookNow();
    // A changed look, or the first call, repaints the whole panel from the header down to the
    // buttons. Otherwise only the well is repainted, and only when levels moved. Clearing
    // levelsMoved means each movement is reported once, so this should follow updateSpectrum.
    if (! lookKnown || look != lastLook)
        changed.add ({ well.getX(), 699.0f, well.getWidth(), 264.0f });
    else if (levelsMoved)
        changed.add (well);
    lastLook = look;
    lookKnown = true;
    levelsMoved = false;
}

//==============================================================================
void BandPanel::press (juce::Point<float> pt, int numberOfClicks)
{
    if (resetButton.contains (pt))
    {
        // Reset writes each parameter directly with setValue rather than through a gesture.
        for (int n = 0; n < kesto::numBands; ++n)
        {
            link.setValue (ix::bandGain (n), 0.0f);
            link.setValue (ix::bandMute (n), 0.0f);
            link.setValue (ix::bandSolo (n), 0.0f);
        }
        return;
    }

    for (int n = 0; n < kesto::numBands; ++n)
    {
        // Mute and solo respond only for the hovered band, whose buttons are the ones drawn. They
        // are tested before the column, so a button click inside a column does not start a drag.
        if (n == hoveredBand())
        {
            if (muteButtonBounds (n).contains (pt))
            {
                link.setValue (ix::bandMute (n), muted (n) ? 0.0f : 1.0f);
                return;
            }
            if (soloButtonBounds (n).contains (pt))
            {
                link.setValue (ix::bandSolo (n), soloed (n) ? 0.0f : 1.0f);
                return;
            }
        }
        if (layout::bandColumn (n).contains (pt))
        {
            // A double click resets the gain to 0 dB. A single press opens a drag gesture,
            // recording the starting gain that drag measures from.
            if (numberOfClicks >= 2)
                link.setValue (ix::bandGain (n), 0.0f);
            else
            {
                gainDrag = n;
                dragStart = gain (n);
                dragGesture.begin (ix::bandGain (n));
            }
            return;
        }
    }
}

void BandPanel::drag (juce::Point<float> pointer, juce::Point<float> downAt, float fine)
{
    if (gainDrag < 0)
        return;
    // Dragging up one well height with fine at 1 adds the full gain range, and moving down
    // subtracts it. The result is clamped to the range.
    const auto dB = dragStart + (downAt.y - pointer.y) / well.getHeight() * (gainSpec.maximum - gainSpec.minimum) * fine;
    dragGesture.write (ix::bandGain (gainDrag), juce::jlimit (gainSpec.minimum, gainSpec.maximum, dB));
}

void BandPanel::wheel (juce::Point<float> pt, float deltaY, double now)
{
    const auto band = columnAt (pt);
    if (band < 0)
        return;
    // Each unit of deltaY changes the gain by 3 dB, clamped to the shared range.
    wheelGesture.write (ix::bandGain (band), juce::jlimit (gainSpec.minimum, gainSpec.maximum, gain (band) + deltaY * 3.0f), now);
}

void BandPanel::endPress()
{
    // Both gestures end, and gainDrag is set to -1 so that later drag calls do nothing.
    gainDrag = -1;
    dragGesture.end();
    wheelGesture.end();
}

//==============================================================================
// Pointer input.

int BandPanel::columnAt (juce::Point<float> pt)
{
    // Only points inside the well's height count. Columns are found from the spectrum x of the
    // band edge frequencies, and each edge is inclusive on the left and exclusive on the right, so
    // a shared edge belongs to the higher band.
    if (pt.y < well.getY() || pt.y >= well.getBottom())
        return -1;
    for (int n = 0; n < kesto::numBands; ++n)
        if (pt.x >= layout::spectrumX (layout::bandEdgeHz (n)) && pt.x < layout::spectrumX (layout::bandEdgeHz (n + 1)))
            return n;
    return -1;
}

juce::Point<float> BandPanel::gainHandle (int band, float dB)
{
    return { layout::bandColumn (band).getCentreX(), gainY (dB) };
}

BandPanel::Target BandPanel::targetAt (juce::Point<float> pt)
{
    // The reset button is tested before the columns, so it wins where the two overlap.
    if (resetButton.contains (pt))
        return { Target::Kind::reset, 0 };
    if (const auto band = columnAt (pt); band >= 0)
        return { Target::Kind::column, band };
    return {};
}

bool BandPanel::hitTest (juce::Point<float> pt) const
{
    // Every band's mute and solo areas count here, not only the hovered band's, along with the
    // columns and the reset button.
    if (resetButton.contains (pt))
        return true;
    for (int n = 0; n < kesto::numBands; ++n)
        if (muteButtonBounds (n).contains (pt) || soloButtonBounds (n).contains (pt) || layout::bandColumn (n).contains (pt))
            return true;
    return false;
}

juce::MouseCursor::StandardCursorType BandPanel::cursorAt (juce::Point<float> pt) const
{
    if (resetButton.contains (pt))
        return juce::MouseCursor::PointingHandCursor;
    if (columnAt (pt) >= 0)
        return juce::MouseCursor::UpDownResizeCursor;
    return juce::MouseCursor::NormalCursor;
}

void BandPanel::updateHover (juce::Point<float> pt)
{
    hoveredTarget = targetAt (pt);
}

bool BandPanel::pressAt (const Pointer& p)
{
    // A pointer flagged as popup is declined, and false tells the caller the press went unhandled.
    if (p.popup)
        return false;
    press (p.at, p.clicks);
    return true;
}

void BandPanel::dragTo (const Pointer& p)
{
    // Only an active gain drag follows the pointer; otherwise moves are ignored.
    if (gainDragBand() >= 0)
        drag (p.at, p.downAt, p.fine);
}

} // namespace kui
