// The magic strip and the lightning of a roll.
#include "editor/MagicStrip.h"

#include <cmath>

#include "editor/HeaderActions.h"
#include "editor/Palette.h"

namespace kui
{
namespace
{

const juce::Rectangle<float> stripArea { 470.0f, 84.0f, 634.0f, 92.0f }; // shadow, body and the largest glow
// A square of the largest glow's diameter around the button: the hovered radius of 46 gives 92, so
// 1012 + 46 = 1058 and 84 + 46 = 130, which is centre.
const juce::Rectangle<float> glowArea { 1012.0f, 84.0f, 92.0f, 92.0f };
// Where the flash and the glow can tint anything: their gradients reach no further.
const juce::Rectangle<float> flashArea { 498.0f, 92.0f, 1078.0f, 584.0f };
// Sized to the bolt glow's radial gradient, which fades out at x 1578, 520 from centre. Centre x
// minus 520 gives the left edge 538, centre y plus 520 gives the bottom 650, and the top is cut at
// 0.
const juce::Rectangle<float> boltGlowArea { 538.0f, 0.0f, 1040.0f, 650.0f };

// Indexed by style number; controlAt and paintStrip both pair entry i with styleName (i), so the
// order here must follow the names.
const std::array<juce::Rectangle<float>, MagicStrip::numStyles> modeButtons { {
    { 490.0f, 115.0f, 70.0f, 30.0f }, { 562.0f, 115.0f, 86.0f, 30.0f },
    { 650.0f, 115.0f, 56.0f, 30.0f }, { 708.0f, 115.0f, 92.0f, 30.0f } } };
// Indexed by intensity number, paired with intensityName (i) in the same way.
const std::array<juce::Rectangle<float>, MagicStrip::numIntensities> intensityButtons { {
    { 816.0f, 115.0f, 68.0f, 30.0f }, { 886.0f, 115.0f, 68.0f, 30.0f }, { 956.0f, 115.0f, 58.0f, 30.0f } } };
// Its centre, 1030 + 28 and 102 + 28, is MagicStrip::centre; paintStrip draws the unscaled body on
// this same square.
const juce::Rectangle<float> randomiserButton { 1030.0f, 102.0f, 56.0f, 56.0f };

/** Appends to a polyline that ends at from: the jagged way to to, halving the jitter at each level. */
void displace (MagicStrip::Polyline& line, juce::Point<float> from, juce::Point<float> to, int depth, float amplitude,
               juce::Random& random)
{
    // Only the end point is appended, because from is already the polyline's last point; this
    // keeps points from being duplicated between halves.
    if (depth == 0)
    {
        line.push_back (to);
        return;
    }
    // Each offset lies in -amplitude/2..amplitude/2.
    const auto dx = (random.nextFloat() - 0.5f) * amplitude;
    const auto dy = (random.nextFloat() - 0.5f) * amplitude;
    const auto mid = (from + to) * 0.5f + juce::Point<float> (dx, dy);
    // The first half is done before the second so the points stay in order along the way. Each
    // level doubles the segments, so depth n adds 2^n points.
    displace (line, from, mid, depth - 1, amplitude / 2.0f, random);
    displace (line, mid, to, depth - 1, amplitude / 2.0f, random);
}

// Seeds the polyline with from, then displace adds 2^depth points: depth 6 gives 65 points, which
// is what the reserve makes room for.
MagicStrip::Polyline jagged (juce::Point<float> from, juce::Point<float> to, int depth, float amplitude, juce::Random& random)
{
    MagicStrip::Polyline line { from };
    line.reserve ((size_t) (1 << depth) + 1);
    displace (line, from, to, depth, amplitude, random);
    return line;
}

// Builds an open path through the points; an empty polyline gives an empty path.
juce::Path pathOf (const MagicStrip::Polyline& line)
{
    juce::Path p;
    if (line.empty())
        return p;
    p.startNewSubPath (line.front());
    for (size_t i = 1; i < line.size(); ++i)
        p.lineTo (line[i]);
    return p;
}

// The tightest box around the points, with no room for stroke width; collectChanges adds that
// margin.
juce::Rectangle<float> boundsOf (const MagicStrip::Polyline& line)
{
    return juce::Rectangle<float>::findAreaContainingPoints (line.data(), (int) line.size());
}
} // namespace

const juce::Point<float> MagicStrip::centre { 1058.0f, 130.0f };

juce::String MagicStrip::styleName (int i)
{
    static const std::array<const char*, numStyles> names { "VOCES", "MELOD\xc3\x8d" "A", "808", "EXPERIM." };
    // An out-of-range index is clamped, so -1 gives the first name and 9 the last.
    return utf8 (names[(size_t) juce::jlimit (0, numStyles - 1, i)]);
}

juce::String MagicStrip::intensityName (int i)
{
    static const std::array<const char*, numIntensities> names { "SUAVE", "MEDIO", "LOCO" };
    return names[(size_t) juce::jlimit (0, numIntensities - 1, i)];
}

MagicStrip::MagicStrip (ProcessorLink& l, const Assets& a) : link (l), assets (a) {}

// The pills compare this string with the names, so a stored value that matches none leaves no pill
// selected.
juce::String MagicStrip::style() const { return link.uiTree().getProperty ("style", "VOCES").toString(); }
juce::String MagicStrip::intensity() const { return link.uiTree().getProperty ("inten", "MEDIO").toString(); }
// Stores the name, not the index; the clamp in styleName means any index writes one of the four
// names.
void MagicStrip::chooseStyle (int i) { link.uiTree().setProperty ("style", styleName (i)); }
void MagicStrip::chooseIntensity (int i) { link.uiTree().setProperty ("inten", intensityName (i)); }

//==============================================================================
void MagicStrip::startLightning (double clock, const std::array<juce::Rectangle<float>, kesto::numPedals>& pedalBounds,
                                 const std::array<bool, kesto::numPedals>& on)
{
    magicStart = clock;
    // A last-bolt time of -1 makes the gap to any non-negative clock exceed boltRefreshSeconds, so
    // the first advance after the start builds bolts at once.
    lastBoltTime = -1.0;
    boltPaths.clear();
    reached = {};
    // Each target sits horizontally centred on its pedal, 34 below the pedal's top; solid copies
    // on[p].
    for (size_t p = 0; p < targets.size(); ++p)
        targets[p] = { { pedalBounds[p].getCentreX(), pedalBounds[p].getY() + 34.0f }, on[p] };
}

// d is the fraction of the effect elapsed. The value rises linearly to 1 at d = 0.12, which is
// 0.114 s, then falls as a power curve to 0 at d = 1. For example, d = 0.56 gives 0.5^1.95, about
// 0.26.
double MagicStrip::flashEnvelope (double clock) const
{
    if (! magicStart)
        return 0.0;
    const auto d = (clock - *magicStart) / effectSeconds;
    if (d < 0.0 || d > 1.0)
        return 0.0;
    if (d < 0.12)
        return d / 0.12;
    return std::pow (1.0 - (d - 0.12) / 0.88, 1.95);
}

// Outside the effect window, the bolts and reached flags are dropped so getters and paint show
// none. Inside it, a new set is built only once 0.045 s have passed since the last one, so several
// ticks share one set.
void MagicStrip::advance (double clock)
{
    if (! magicStart)
        return;
    const auto d = (clock - *magicStart) / effectSeconds;
    if (d < 0.0 || d > 1.0)
    {
        boltPaths.clear();
        reached = {};
        return;
    }
    if (clock - lastBoltTime > boltRefreshSeconds)
        regenerateBolts (clock);
}

void MagicStrip::regenerateBolts (double clock)
{
    lastBoltTime = clock;
    boltPaths.clear();
    reached = {};
    // Seeded from the clock in microseconds, so the same clock always yields the same bolts.
    juce::Random random ((juce::int64) std::llround (clock * 1.0e6));
    const auto d = (clock - *magicStart) / effectSeconds;

    for (int k = 0; k < kesto::numPedals; ++k)
    {
        // Pedal k joins only once d reaches 0.06 + 0.03k, so the bolts fan out one pedal after
        // another. Pedal 0 joins at 0.057 s and pedal 3 at 0.1425 s.
        if (0.06 + 0.03 * k > d)
            continue;
        const auto& target = targets[(size_t) k];
        // Bolts to pedals that will be off flicker; bolts to pedals that will be on stay.
        if (! target.solid && random.nextFloat() > 0.35f)
            continue;
        // The main bolt's jitter is 28% of its length, so short and long bolts look equally rough;
        // depth 6 gives 65 points.
        const auto span = target.point - centre;
        const auto distance = span.getDistanceFromOrigin();
        boltPaths.push_back (jagged (centre, target.point, 6, 0.28f * distance, random));

        // A branch is added with 80% chance. It starts 30 to 70% along the main bolt (with 65
        // points, index 19..45), turns up to 0.9 rad either way from the main direction, and is
        // 22% of the distance long.
        if (random.nextFloat() < 0.8f)
        {
            // main refers into boltPaths, so the branch is built completely before push_back,
            // which may reallocate and leave main dangling.
            const auto& main = boltPaths.back();
            const auto from = main[(size_t) std::floor ((0.3f + 0.4f * random.nextFloat()) * (float) main.size())];
            const auto angle = std::atan2 (span.y, span.x) + (random.nextFloat() - 0.5f) * 1.8f;
            const auto length = 0.22f * distance;
            const juce::Point<float> to (from.x + std::cos (angle) * length, from.y + std::sin (angle) * length);
            auto branch = jagged (from, to, 4, 0.4f * length, random);
            boltPaths.push_back (std::move (branch));
        }
        // Set only for pedals that got a main bolt in this set; a flickering pedal skipped by the
        // 0.35 draw stays false.
        reached[(size_t) k] = true;
    }

    // Six sparks around the button, 20 to 60 long in any direction. Each is two depth-2 halves
    // through a jittered midpoint: 5 points from jagged plus 4 from displace, 9 in all.
    for (int i = 0; i < 6; ++i)
    {
        const auto angle = juce::MathConstants<float>::twoPi * random.nextFloat();
        const auto length = 20.0f + 40.0f * random.nextFloat();
        const juce::Point<float> end (centre.x + std::cos (angle) * length, centre.y + std::sin (angle) * length);
        const auto jx = (random.nextFloat() - 0.5f) * 0.4f * length;
        const auto jy = (random.nextFloat() - 0.5f) * 0.4f * length;
        const auto mid = (centre + end) * 0.5f + juce::Point<float> (jx, jy);
        auto spark = jagged (centre, mid, 2, 0.2f * length, random);
        displace (spark, mid, end, 2, 0.2f * length, random);
        boltPaths.push_back (std::move (spark));
    }
}

//==============================================================================
juce::Rectangle<float> MagicStrip::glowBounds() { return glowArea; }

// The pulse runs 0..4 at 2.2 rad/s, a period of about 2.86 s, so the unhovered radius moves
// between 38 and 42 in steps of 0.25.
float MagicStrip::glowRadius (double clock) const
{
    if (hovered.kind == Control::Kind::randomiser)
        return 46.0f;
    // In quarter units: a step no one sees in a soft glow, and an idle board repaints it
    // only when it takes one (about a third of the ticks) instead of on every tick.
    const auto pulse = 4.0f * (0.5f + 0.5f * (float) std::sin (2.2 * clock));
    return 38.0f + std::round (pulse * 4.0f) / 4.0f;
}

void MagicStrip::paintStrip (juce::Graphics& g, double clock) const
{
    // Nothing is drawn when the repaint region misses the strip entirely.
    if (! g.clipRegionIntersects (stripArea.toNearestInt()))
        return;

    g.setColour (juce::Colour (0x99000000));
    g.fillRoundedRectangle (470.0f, 102.0f, 628.0f, 72.0f, 34.0f);
    g.setColour (juce::Colour (0xd8100f14));
    g.fillRoundedRectangle (474.0f, 98.0f, 620.0f, 64.0f, 32.0f);
    g.setColour (juce::Colour (0xff2f2b37));
    g.drawRoundedRectangle (474.5f, 98.5f, 619.0f, 63.0f, 32.0f, 1.0f);

    g.setColour (juce::Colour (0xff0c0b0f));
    g.fillRoundedRectangle (487.0f, 112.0f, 316.0f, 36.0f, 18.0f);
    g.fillRoundedRectangle (813.0f, 112.0f, 204.0f, 36.0f, 18.0f);

    g.setFont (makeFont (assets, 1, 11.5f, 0.08f));
    // Selected wins over hovered for both the fill and the text colour; a pill that is neither
    // gets no fill.
    const auto pill = [&g] (juce::Rectangle<float> r, const juce::String& label, bool selected, bool isHovered)
    {
        // The glow's repaints touch one pill at most.
        if (! g.clipRegionIntersects (r.getSmallestIntegerContainer()))
            return;
        if (selected || isHovered)
        {
            g.setColour (juce::Colour (selected ? 0xff2a3b55 : 0xff1c1b22));
            g.fillRoundedRectangle (r, 15.0f);
        }
        g.setColour (juce::Colour (selected ? 0xffd6efff : isHovered ? palette::text : palette::muted));
        g.drawText (label, r, juce::Justification::centred, false);
    };
    using Kind = Control::Kind;
    // Read once so every pill compares against the same stored values rather than reading the tree
    // per pill.
    const auto currentStyle = style(), currentIntensity = intensity();
    for (int i = 0; i < numStyles; ++i)
        pill (modeButtons[(size_t) i], styleName (i), styleName (i) == currentStyle, hovered == Control { Kind::mode, i });
    for (int i = 0; i < numIntensities; ++i)
        pill (intensityButtons[(size_t) i], intensityName (i), intensityName (i) == currentIntensity,
              hovered == Control { Kind::intensity, i });

    // The button: a breathing blue glow, a dark lens and the bolt.
    const bool buttonHovered = hovered.kind == Kind::randomiser;
    // The same value collectChanges records, so the painted glow matches the area marked for
    // repaint.
    const auto radius = glowRadius (clock);
    const juce::Colour blue (0xff50b4ff);
    g.setGradientFill (juce::ColourGradient (blue.withAlpha (buttonHovered ? 0.55f : 0.32f), centre.x, centre.y,
                                             blue.withAlpha (0.0f), centre.x + radius, centre.y, true));
    g.fillEllipse (centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius);

    // The body shrinks to 93% while armed and grows to 106% when hovered; armed wins. At k = 0.93,
    // d = 52.08, and the body is inset 1.96 on each side so it stays centred.
    const auto k = armed ? 0.93f : buttonHovered ? 1.06f : 1.0f;
    const auto d = 56.0f * k;
    const juce::Rectangle<float> body (1030.0f + (56.0f - d) / 2.0f, 102.0f + (56.0f - d) / 2.0f, d, d);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff1b2b44), 0.0f, body.getY() + 0.35f * d,
                                             juce::Colour (0xff0b1220), 0.0f, body.getY() + d + 10.0f, false));
    g.fillEllipse (body);
    g.setColour (juce::Colour (0xff3b8fd9));
    g.drawEllipse (body.reduced (0.5f), 1.2f);

    // The bolt icon scales with the body, so it shrinks and grows with the press and hover.
    const auto s = d / 56.0f;
    juce::Path bolt;
    bolt.startNewSubPath (centre.x + 2.64f * s, centre.y - 14.4f * s);
    bolt.lineTo (centre.x - 10.2f * s, centre.y + 1.44f * s);
    bolt.lineTo (centre.x - 1.68f * s, centre.y + 1.44f * s);
    bolt.lineTo (centre.x - 4.08f * s, centre.y + 14.4f * s);
    bolt.lineTo (centre.x + 10.2f * s, centre.y - 2.88f * s);
    bolt.lineTo (centre.x + 1.44f * s, centre.y - 2.88f * s);
    bolt.closeSubPath();
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffe9f8ff), centre.x, centre.y - 15.0f * s,
                                             juce::Colour (0xff2f8cff), centre.x, centre.y + 15.0f * s, false));
    g.fillPath (bolt);
    g.setColour (juce::Colour (0xffbfe9ff));
    g.strokePath (bolt, juce::PathStrokeType (0.9f, juce::PathStrokeType::curved));
}

void MagicStrip::paintFlash (juce::Graphics& g, double clock) const
{
    const auto a = (float) flashEnvelope (clock);
    // Below 1% alpha the flash would not show, so its fill is skipped.
    if (a <= 0.01f)
        return;
    // The radial gradient reaches zero 560 below centre, at y 690.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff78c8ff).withAlpha (0.32f * a), centre.x, centre.y,
                                             juce::Colour (0xff2878ff).withAlpha (0.0f), centre.x, 690.0f, true));
    g.fillRect (flashArea);
}

void MagicStrip::paintBolts (juce::Graphics& g, double clock) const
{
    if (! magicStart)
        return;
    // Uses the same window as advance, so bolts left from a tick just before the end are not drawn
    // after it.
    const auto d = (clock - *magicStart) / effectSeconds;
    if (d < 0.0 || d > 1.0)
        return;
    const auto a = (float) flashEnvelope (clock);

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff78c8ff).withAlpha (0.35f * a), centre.x, centre.y,
                                             juce::Colour (0xff2878ff).withAlpha (0.0f), 1578.0f, centre.y, true));
    g.fillRect (boltGlowArea);

    // Three passes per bolt, from a wide faint stroke to a thin white core, give each line a halo.
    // All three alphas scale with the flash envelope, so the bolts fade with it.
    const juce::PathStrokeType wide (9.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    const juce::PathStrokeType middle (3.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    const juce::PathStrokeType core (1.3f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    for (const auto& line : boltPaths)
    {
        const auto path = pathOf (line);
        g.setColour (juce::Colour (0xff3c96ff).withAlpha (0.28f * a));
        g.strokePath (path, wide);
        g.setColour (juce::Colour (0xff8cd7ff).withAlpha (0.9f * a));
        g.strokePath (path, middle);
        g.setColour (juce::Colours::white.withAlpha (a));
        g.strokePath (path, core);
    }
}

//==============================================================================
void MagicStrip::collectChanges (juce::RectangleList<float>& changed, double clock)
{
    // Any change other than the glow repaints the whole strip; a glow step alone repaints only
    // glowArea. The first call repaints the strip because there is no earlier look to compare.
    const Look look { style(), intensity(), hovered, armed, glowRadius (clock) };
    if (! lookKnown || look.style != last.style || look.intensity != last.intensity || look.hovered != last.hovered
        || look.armed != last.armed)
        changed.add (stripArea);
    else if (look.glow != last.glow)
        changed.add (glowArea);
    last = look;
    lookKnown = true;

    // The effect's own rectangles, and last tick's once more so that old bolts are wiped.
    juce::RectangleList<float> effect;
    if (magicStart)
    {
        const auto d = (clock - *magicStart) / effectSeconds;
        if (d >= 0.0 && d <= 1.0)
        {
            effect.add (flashArea);
            effect.add (boltGlowArea);
            for (const auto& line : boltPaths)
                effect.add (boundsOf (line).expanded (6.0f));
        }
    }
    // Last tick's area is added too, so bolts that moved or vanished are wiped; the swap keeps
    // this tick's area for the next call.
    changed.add (lastEffectArea);
    changed.add (effect);
    lastEffectArea.swapWith (effect);
}

//==============================================================================
// Pointer input.

MagicStrip::Control MagicStrip::controlAt (juce::Point<float> pt)
{
    using Kind = Control::Kind;
    for (int i = 0; i < (int) modeButtons.size(); ++i)
        if (modeButtons[(size_t) i].contains (pt))
            return { Kind::mode, i };
    for (int i = 0; i < (int) intensityButtons.size(); ++i)
        if (intensityButtons[(size_t) i].contains (pt))
            return { Kind::intensity, i };
    if (randomiserButton.contains (pt))
        return { Kind::randomiser, 0 };
    // No box holds the point: Kind::none with index 0.
    return {};
}

juce::Rectangle<float> MagicStrip::randomiserBounds() { return randomiserButton; }

bool MagicStrip::hitTest (juce::Point<float> pt) const
{
    return controlAt (pt).kind != Control::Kind::none;
}

juce::MouseCursor::StandardCursorType MagicStrip::cursorAt (juce::Point<float> pt) const
{
    return hitTest (pt) ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor;
}

void MagicStrip::updateHover (juce::Point<float> pt)
{
    hovered = controlAt (pt);
}

bool MagicStrip::pressAt (const Pointer& p)
{
    using RandomiserKind = Control::Kind;
    const auto control = controlAt (p.at);
    // Popup presses, presses before connect and presses off every control are left unhandled.
    if (p.popup || actions == nullptr || control.kind == RandomiserKind::none)
        return false;
    // A pill acts at once, while a randomiser press only arms; the roll waits for releaseAt.
    if (control.kind == RandomiserKind::mode)
        actions->styleButtonPressed (control.index);
    else if (control.kind == RandomiserKind::intensity)
        actions->intensityButtonPressed (control.index);
    // Every handled press rewrites armed, so a pill press clears an earlier arm.
    armed = control.kind == RandomiserKind::randomiser;
    return true;
}

void MagicStrip::releaseAt (const Pointer& p)
{
    // Rolls only if the release also lands on the button, so sliding off before releasing cancels.
    // armed itself is cleared in endPress.
    if (armed && actions != nullptr && randomiserBounds().contains (p.at))
        actions->randomiseReleased();
}

} // namespace kui
