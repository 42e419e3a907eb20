// The pedal screens: animation state, the six pictures, and pasting them onto the pedals.
#include "editor/PedalScreens.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "pedals/Brasa.h"
#include "pedals/Gravedad.h"
#include "pedals/KnobReadout.h"
#include "pedals/Niebla.h"
#include "pedals/Rebote.h"

namespace kui
{
namespace
{
constexpr float W = PedalScreens::logicalWidth;
constexpr float H = PedalScreens::logicalHeight;
constexpr double twoPi = juce::MathConstants<double>::twoPi;

// The level bar jumps up with a peak and falls back at this rate (1/s), so the
// peaks sampled at 30 Hz read as a bar, not as flicker.
constexpr double levelFallRate = 12.0;

constexpr std::array<juce::uint32, kesto::numPedals> screenColours {
    0xffffb07a, 0xfff4d58d, 0xff8ff0dc, 0xffc4b5ff, 0xffffe08a, 0xffffc6d6
};

enum Pedal { brasa, polvo, marea, gravedad, rebote, niebla };

using ks::fixedText;
using ks::roundHalfEven;

double fraction (double x) { return x - std::floor (x); }

/** The screen's own value noise: a hash of the argument spread over 0..1. */
double noise (double seed) { return fraction (43758.547 * std::sin (seed)); }

juce::String signedSemitones (int s) { return s >= 1 ? "+" + juce::String (s) : juce::String (s); }

/** Draws one screen in the 420 x 200 area; S is the pedal's colour, B the brightness. */
class ScreenPainter
{
public:
    ScreenPainter (juce::Graphics& graphics, const Assets& a, int p, const PedalScreens::ScreenState& state)
        : g (graphics), assets (a), pedal (p), s (state), colour (PedalScreens::screenColour (p)),
          b (state.brightness), k0 (state.knobs[0]), k1 (state.knobs[1]), k2 (state.knobs[2])
    {
    }

    /** The dark glass behind every picture. */
    static void paintBackground (juce::Graphics& g)
    {
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff16120e), W / 2.0f, 0.45f * H,
                                                 juce::Colour (0xff060505), 0.0f, 0.0f, true));
        g.fillRect (0.0f, 0.0f, W, H);
    }

    /** Scan lines and the gloss across the glass, over every picture. */
    static void paintGlass (juce::Graphics& g)
    {
        g.setColour (juce::Colour (0x38000000));
        for (float y = 0.0f; y < H; y += 4.0f)
            g.fillRect (0.0f, y, W, 1.5f);

        g.setGradientFill (juce::ColourGradient (juce::Colour (0x22ffffff), 0.0f, 0.0f,
                                                 juce::Colour (0x00ffffff), 0.45f * W, 0.6f * H, false));
        g.fillRect (0.0f, 0.0f, W, H);
    }

    /** The pedal's picture and its level bar, between the background and the glass. */
    void paint()
    {
        switch (pedal)
        {
            case brasa:    paintBrasa(); break;
            case polvo:    paintPolvo(); break;
            case marea:    paintMarea(); break;
            case gravedad: paintGravedad(); break;
            case rebote:   paintRebote(); break;
            case niebla:   paintNiebla(); break;
            default: break;
        }

        g.setColour (tint (0.5f * b));
        g.fillRect (0.0f, H - 5.0f, s.level * W, 5.0f);
    }

private:
    juce::Colour tint (float alpha) const { return colour.withAlpha (juce::jlimit (0.0f, 1.0f, alpha)); }

    /** A curve through 91 points of f over x0..x1, stroked as a wide faint glow and then as the line. */
    template <typename Function>
    void plotCurve (Function f, float x0, float x1, float alpha, float thickness)
    {
        juce::Path path;
        for (int i = 0; i <= 90; ++i)
        {
            const auto x = x0 + (x1 - x0) * (float) i / 90.0f;
            const auto y = (float) f ((double) x);
            if (i == 0)
                path.startNewSubPath (x, y);
            else
                path.lineTo (x, y);
        }
        const auto stroke = [this, &path] (float a, float width)
        {
            g.setColour (tint (a));
            g.strokePath (path, juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        };
        stroke (alpha * 0.22f * b, thickness * 3.2f);
        stroke (alpha * b, thickness);
    }

    void drawText (const PedalScreens::Text& text)
    {
        g.setFont (makeFont (assets, text.typeface, text.height));
        g.setColour (tint (text.alpha * b));
        g.drawText (text.text, text.box,
                    text.rightAligned ? juce::Justification::centredRight : juce::Justification::centredLeft, false);
    }

    void drawTexts()
    {
        for (const auto& text : PedalScreens::screenTexts (assets, pedal, s))
            drawText (text);
    }

    void paintBrasa()
    {
        const auto t = s.time;
        const auto d = 1.0 + 7.0 * k0;
        plotCurve ([t] (double x) { return 104.0 - 46.0 * std::sin (0.035 * x - 5.0 * t); }, 14.0f, W - 14.0f, 0.35f, 3.0f);
        plotCurve ([t, d] (double x) { return 104.0 - 66.0 * std::tanh (std::sin (0.035 * x - 5.0 * t) * 0.5 * d) / std::tanh (0.5 * d); },
                   14.0f, W - 14.0f, 1.0f, 3.2f);
        drawTexts();
    }

    void paintPolvo()
    {
        const auto t = s.time;
        g.setColour (tint (b));
        for (const auto& [x, factor] : { std::pair { 130.0f, 1.0 }, std::pair { 290.0f, 1.07 } })
        {
            const auto a = 0.6 * k0 * std::sin (2.3 * t) + s.reelAngle * factor;
            g.drawEllipse (x - 48.0f, 44.0f, 96.0f, 96.0f, 3.2f);
            g.fillEllipse (x - 12.0f, 80.0f, 24.0f, 24.0f);
            for (int j = 0; j < 3; ++j)
            {
                const auto angle = a + 2.094 * j;
                g.drawLine (x, 92.0f, x + 40.0f * (float) std::cos (angle), 92.0f + 40.0f * (float) std::sin (angle), 3.0f);
            }
        }
        g.drawLine (130.0f, 140.0f, 290.0f, 140.0f, 3.0f);

        const double wow = k0, hiss = k1;
        plotCurve ([t, wow, hiss] (double x)
                   {
                       const auto n = (int) (30.0 * t + x / 3.0);
                       const auto h = noise (12.9898 * n + 78.233);
                       return 174.0 + 5.0 * wow * std::sin (3.0 * t + 0.09 * x) + 14.0 * hiss * (h - 0.5);
                   },
                   14.0f, W - 14.0f, 0.6f, 2.4f);
    }

    void paintMarea()
    {
        const auto m = 1.2 * k1 + 0.3;
        const auto phase = s.wavePhase;
        const auto offset = 2.6 * k2 + 0.4;
        plotCurve ([m, phase] (double x) { return 74.0 + 26.0 * m * std::sin (phase + 0.03 * x); }, 14.0f, W - 14.0f, 1.0f, 3.2f);
        plotCurve ([m, phase, offset] (double x) { return 128.0 + 26.0 * m * std::sin (phase + 0.03 * x + offset); },
                   14.0f, W - 14.0f, 0.55f, 3.2f);
        drawTexts();
    }

    void paintGravedad()
    {
        drawTexts();
        g.setColour (tint (0.2f * b));
        g.fillRoundedRectangle (20.0f, 22.0f, W - 40.0f, 6.0f, 3.0f);
        g.setColour (tint (b));
        g.fillRoundedRectangle (20.0f + (W - 40.0f) * k0 - 4.0f, 14.0f, 8.0f, 22.0f, 4.0f);
    }

    void paintRebote()
    {
        const auto ratio = 0.55 * k1 + 0.4;
        for (int j = 0; j < 7; ++j)
        {
            const auto h = (float) (140.0 * std::pow (ratio, j));
            const auto e = std::max (1.0 - 1.4 * std::abs (s.echoPosition - j), 0.0);
            g.setColour (tint ((float) (0.7 * e + 0.3) * b));
            g.fillRoundedRectangle (26.0f + 55.0f * (float) j, 186.0f - h, 22.0f, h, 4.0f);
        }
        drawTexts();
    }

    void paintNiebla()
    {
        const auto rate = 9.0 / (ks::Niebla::decaySeconds ((double) k0) + 0.5);
        const auto step = (int) (8.0 * s.time);
        const auto envelope = [rate, step] (double x)
        {
            const auto u = (x - 20.0) / (W - 40.0);
            if (u < 0.05)
                return 180.0 - 150.0 * u / 0.05;
            const auto h = noise (78.233 * step + 12.9898 * (int) (x / 5.0));
            return 180.0 - 150.0 * std::exp (-rate * (u - 0.05)) * (0.75 + 0.25 * h);
        };

        juce::Path area;
        area.startNewSubPath (20.0f, 182.0f);
        for (float x = 20.0f; x <= W - 20.0f; x += 4.0f)
            area.lineTo (x, (float) envelope ((double) x));
        area.lineTo (W - 20.0f, 182.0f);
        area.closeSubPath();
        g.setColour (tint (0.18f * b));
        g.fillPath (area);

        plotCurve (envelope, 20.0f, W - 20.0f, 1.0f, 3.0f);
        drawTexts();
    }

    juce::Graphics& g;
    const Assets& assets;
    const int pedal;
    const PedalScreens::ScreenState& s;
    const juce::Colour colour;
    const float b, k0, k1, k2;
};
} // namespace

//==============================================================================
PedalScreens::PedalScreens (const Assets& a)
    : assets (a),
      background (juce::Image::ARGB, imageWidth, imageHeight, true),
      glass (juce::Image::ARGB, imageWidth, imageHeight, true)
{
    // What every picture shares is drawn once: the glass behind it and the lines over it.
    {
        juce::Image opaque (juce::Image::RGB, imageWidth, imageHeight, false);
        {
            juce::Graphics g (opaque);
            g.addTransform (toImage());
            ScreenPainter::paintBackground (g);
        }
        juce::Graphics g (background);
        g.drawImageAt (opaque, 0, 0);
    }
    {
        juce::Graphics g (glass);
        g.addTransform (toImage());
        ScreenPainter::paintGlass (g);
    }

    for (auto& image : images)
        image = juce::Image (juce::Image::ARGB, imageWidth, imageHeight, true);
    for (auto& image : halfImages)
        image = juce::Image (juce::Image::ARGB, imageWidth / 2, imageHeight / 2, true);
}

juce::AffineTransform PedalScreens::toImage()
{
    return juce::AffineTransform::scale ((float) imageWidth / logicalWidth, (float) imageHeight / logicalHeight);
}

juce::Colour PedalScreens::screenColour (int pedal)
{
    return juce::Colour (screenColours[(size_t) juce::jlimit (0, numPedals - 1, pedal)]);
}

bool PedalScreens::tick (double dt, const Inputs& inputs)
{
    dt = std::max (0.0, dt);
    for (int p = 0; p < numPedals; ++p)
    {
        auto& s = states[(size_t) p];
        const auto& in = inputs.pedals[(size_t) p];

        s.brightness = 0.18f + 0.82f * juce::jlimit (0.0f, 1.0f, in.ledLevel);
        for (size_t k = 0; k < s.knobs.size(); ++k)
            s.knobs[k] = juce::jlimit (0.0f, 1.0f, in.knobs[k]);
        s.tempo = inputs.tempo;
        s.level = std::max (juce::jlimit (0.0f, 1.0f, in.level), s.level * (float) std::exp (-levelFallRate * dt));

        // Phases advance by speed x dt rather than being speed x clock, so turning a pedal
        // on or turning a speed knob changes how fast a picture moves, never where it is.
        const auto screenDt = (0.15 + 0.85 * s.brightness) * dt;
        s.time += screenDt;
        if (p == polvo)
            s.reelAngle = std::fmod (s.reelAngle + (2.0 * s.knobs[0] + 1.6) * screenDt, twoPi);
        else if (p == marea)
            s.wavePhase = std::fmod (s.wavePhase + (2.0 * s.knobs[0] + 0.3) * 2.2 * screenDt, twoPi);
        else if (p == rebote) // in time with the echoes, on or off
            s.echoPosition = std::fmod (s.echoPosition + dt / std::max (ks::Rebote::echoSeconds (s.knobs[0], s.tempo), 0.05), 7.0);
    }

    // Half the tick rate is smooth enough for pictures this small.
    const auto tick = ticks++;
    if (tick % 2 != 0)
        return false;

    bool any = false;
    for (int p = 0; p < numPedals; ++p)
    {
        const auto& now = states[(size_t) p];
        const auto& shown = renderedStates[(size_t) p];
        if (rendered[(size_t) p])
        {
            // A picture that would come out the same is left as it is (and not shown again).
            if (samePicture (p, now, shown))
                continue;
            // A dimmed screen moves at under a third of the speed: a quarter of the tick rate
            // steps it less far than half the rate steps a lit one. What it shows changing
            // (a knob, the level, the light) still shows on the next half-rate tick.
            if (tick % 4 != 0 && isDimmed (now) && sameValues (now, shown))
                continue;
        }
        render (p);
        changedSinceCollect[(size_t) p] = true;
        any = true;
    }
    return any;
}

bool PedalScreens::sameValues (const ScreenState& a, const ScreenState& b)
{
    return a.brightness == b.brightness && a.knobs == b.knobs && a.level == b.level && a.tempo == b.tempo;
}

bool PedalScreens::isDimmed (const ScreenState& s)
{
    return s.brightness < dimmedBrightness;
}

bool PedalScreens::samePicture (int pedal, const ScreenState& a, const ScreenState& b)
{
    // GRAVEDAD's picture has no clock (nor tempo) in it; every other screen moves with its clock.
    if (pedal == gravedad)
        return a.brightness == b.brightness && a.knobs == b.knobs && a.level == b.level;
    return sameValues (a, b) && a.time == b.time && a.reelAngle == b.reelAngle
           && a.wavePhase == b.wavePhase && a.echoPosition == b.echoPosition;
}

void PedalScreens::collectChanges (juce::RectangleList<float>& changed, const std::array<Window, numPedals>& windows)
{
    for (size_t p = 0; p < windows.size(); ++p)
    {
        const auto moved = windowsKnown && windows[p] != lastWindows[p];
        if (changedSinceCollect[p] || ! windowsKnown || moved)
            changed.add (paintedBounds (windows[p]));
        if (moved)
            changed.add (paintedBounds (lastWindows[p]));
        changedSinceCollect[p] = false;
    }
    lastWindows = windows;
    windowsKnown = true;
}

void PedalScreens::render (int pedal)
{
    renderInto (images[(size_t) pedal], pedal, states[(size_t) pedal]);
    renderedStates[(size_t) pedal] = states[(size_t) pedal];
    halfStale[(size_t) pedal] = true;
    rendered[(size_t) pedal] = true;
}

void PedalScreens::halve (const juce::Image& source, juce::Image& half)
{
    const juce::Image::BitmapData in (source, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData out (half, juce::Image::BitmapData::writeOnly);
    jassert (in.pixelStride == 4 && out.pixelStride == 4);

    // Premultiplied bytes: the plain mean of four pixels, rounded, is their exact blend.
    // Two bytes at a time in 16-bit lanes (four bytes and the rounding sum to at most 1022).
    constexpr juce::uint32 lanes = 0x00ff00ffu, rounding = 0x00020002u;
    const auto load = [] (const juce::uint8* p)
    {
        juce::uint32 v;
        std::memcpy (&v, p, sizeof (v));
        return v;
    };
    for (int y = 0; y < out.height; ++y)
    {
        const auto* row0 = in.getLinePointer (2 * y);
        const auto* row1 = in.getLinePointer (2 * y + 1);
        auto* target = out.getLinePointer (y);
        for (int x = 0; x < out.width; ++x)
        {
            const juce::uint32 px[] { load (row0 + 8 * x), load (row0 + 8 * x + 4), load (row1 + 8 * x), load (row1 + 8 * x + 4) };
            juce::uint32 even = rounding, odd = rounding;
            for (const auto p : px)
            {
                even += p & lanes;
                odd += (p >> 8) & lanes;
            }
            const auto mean = ((even >> 2) & lanes) | (((odd >> 2) & lanes) << 8);
            std::memcpy (target + 4 * x, &mean, sizeof (mean));
        }
    }
}

void PedalScreens::renderInto (juce::Image& image, int pedal, const ScreenState& state) const
{
    jassert (image.getFormat() == juce::Image::ARGB && image.getBounds() == background.getBounds());

    // The shared layers are copied and blended pixel by pixel, as drawing them would, without
    // the renderer's clipping machinery around two plain rectangles.
    {
        const juce::Image::BitmapData from (background, juce::Image::BitmapData::readOnly);
        juce::Image::BitmapData to (image, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < to.height; ++y)
            std::memcpy (to.getLinePointer (y), from.getLinePointer (y), (size_t) (to.width * to.pixelStride));
    }
    {
        juce::Graphics g (image);
        g.addTransform (toImage());
        ScreenPainter (g, assets, pedal, state).paint();
    }
    {
        const juce::Image::BitmapData over (glass, juce::Image::BitmapData::readOnly);
        juce::Image::BitmapData to (image, juce::Image::BitmapData::readWrite);
        for (int y = 0; y < to.height; ++y)
        {
            const auto* source = reinterpret_cast<const juce::PixelARGB*> (over.getLinePointer (y));
            auto* target = reinterpret_cast<juce::PixelARGB*> (to.getLinePointer (y));
            for (int x = 0; x < to.width; ++x)
                target[x].blend (source[x]);
        }
    }
}

juce::Image PedalScreens::renderScreen (int pedal, const ScreenState& state) const
{
    juce::Image image (juce::Image::ARGB, imageWidth, imageHeight, false);
    renderInto (image, pedal, state);
    return image;
}

std::vector<PedalScreens::Text> PedalScreens::screenTexts (const Assets& assets, int pedal, const ScreenState& s)
{
    const auto k0 = s.knobs[0], k1 = s.knobs[1], k2 = s.knobs[2];
    switch (pedal)
    {
        case brasa:
            return { { "DRIVE  +" + fixedText (ks::Brasa::driveDb ((double) k0), 1) + " dB", { 16.0f, 10.0f, 300.0f, 26.0f }, 3, 19.0f, 0.9f, false } };

        case marea:
            return { { "L", { 14.0f, 8.0f, 30.0f, 24.0f }, 3, 19.0f, 1.0f, false },
                     { "R", { W - 34.0f, H - 34.0f, 30.0f, 24.0f }, 3, 19.0f, 1.0f, false },
                     { "ANCHO " + juce::String (roundHalfEven (100.0 * k2)) + "%", { W - 200.0f, 10.0f, 186.0f, 24.0f }, 2, 16.0f, 0.85f, true } };

        case gravedad:
        {
            const auto semitones = ks::Gravedad::semitonesFor (k0);
            const auto number = signedSemitones (semitones);
            const auto numberWidth = makeFont (assets, 3, 62.0f).getStringWidthFloat (number);
            const auto caption = semitones == -12 ? "OCTAVA ABAJO"
                               : semitones == 12  ? "OCTAVA ARRIBA"
                               : semitones == 0   ? "MISMO TONO"
                               : semitones < 0    ? "M\xc3\x81S GRAVE"
                                                  : "M\xc3\x81S AGUDO";
            return { { number, { 20.0f, 40.0f, 220.0f, 90.0f }, 3, 62.0f, 1.0f, false },
                     { "st", { numberWidth + 26.0f, 84.0f, 60.0f, 40.0f }, 2, 26.0f, 0.8f, false },
                     { utf8 (caption), { 230.0f, 60.0f, 180.0f, 30.0f }, 2, 16.0f, 0.85f, true },
                     { "FORMA " + juce::String (roundHalfEven (200.0 * (k1 - 0.5))) + utf8 ("  \xc2\xb7  MEZCLA ")
                           + juce::String (roundHalfEven (100.0 * k2)) + "%",
                       { 20.0f, 150.0f, 380.0f, 26.0f }, 2, 16.0f, 0.75f, false } };
        }

        case rebote:
            return { { juce::String (ks::Rebote::divisionNames[ks::Rebote::divisionFor (k0)]) + utf8 ("  \xc2\xb7  ") + juce::String (roundHalfEven (s.tempo)) + " BPM",
                       { W - 260.0f, 8.0f, 246.0f, 26.0f }, 2, 16.0f, 0.85f, true } };

        case niebla:
            return { { fixedText (ks::Niebla::decaySeconds ((double) k0), 1) + " s", { W - 120.0f, 8.0f, 106.0f, 26.0f }, 2, 16.0f, 0.85f, true } };

        default:
            return {};
    }
}

//==============================================================================
juce::Rectangle<float> PedalScreens::paintedBounds (const Window& c)
{
    // The picture is mapped by its top-left, top-right and bottom-left corners; its
    // bottom-right lands where those three put it, which may differ from corner 1.
    const auto mappedBottomRight = c[2] + c[0] - c[3];
    const juce::Point<float> points[] { c[0], c[1], c[2], c[3], mappedBottomRight };
    return juce::Rectangle<float>::findAreaContainingPoints (points, 5).expanded (1.0f);
}

juce::Rectangle<float> PedalScreens::coveredBounds (const Window& c)
{
    // The picture's corners land on corners 3, 2 and 0 and on the bottom-right these three
    // give; the largest upright box between its sides, a unit in from the edges, which the
    // renderer blends with what lies beneath.
    const auto bottomRight = c[2] + c[0] - c[3];
    const auto box = juce::Rectangle<float>::leftTopRightBottom (std::max (c[3].x, c[0].x), std::max (c[3].y, c[2].y),
                                                               std::min (c[2].x, bottomRight.x), std::min (c[0].y, bottomRight.y))
                         .reduced (1.0f);
    if (box.isEmpty())
        return {};

    // Only a box whose corners all fall on the picture is covered.
    const auto toPicture = juce::AffineTransform::fromTargetPoints (0.0f, 0.0f, c[3].x, c[3].y, 1.0f, 0.0f, c[2].x, c[2].y,
                                                                    0.0f, 1.0f, c[0].x, c[0].y).inverted();
    for (auto corner : { box.getTopLeft(), box.getTopRight(), box.getBottomLeft(), box.getBottomRight() })
    {
        corner.applyTransform (toPicture);
        if (corner.x < 0.0f || corner.x > 1.0f || corner.y < 0.0f || corner.y > 1.0f)
            return {};
    }
    return box;
}

void PedalScreens::paintOnPedal (juce::Graphics& g, int pedal, const Window& c) const
{
    if (! rendered[(size_t) pedal] || ! g.clipRegionIntersects (paintedBounds (c).getSmallestIntegerContainer()))
        return;

    const auto& topLeft = c[3];
    const auto& topRight = c[2];
    const auto& bottomLeft = c[0];
    const auto shownWidth = topLeft.getDistanceFrom (topRight) * g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto useHalf = shownWidth < 0.6f * (float) imageWidth;
    if (useHalf && halfStale[(size_t) pedal])
    {
        // Halved only when a window this small shows it, once per picture.
        halve (images[(size_t) pedal], halfImages[(size_t) pedal]);
        halfStale[(size_t) pedal] = false;
    }
    const auto& image = useHalf ? halfImages[(size_t) pedal] : images[(size_t) pedal];
    const auto w = (float) image.getWidth();
    const auto h = (float) image.getHeight();
    g.drawImageTransformed (image, juce::AffineTransform::fromTargetPoints (0.0f, 0.0f, topLeft.x, topLeft.y,
                                                                            w, 0.0f, topRight.x, topRight.y,
                                                                            0.0f, h, bottomLeft.x, bottomLeft.y));
}

} // namespace kui
