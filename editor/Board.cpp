// The board: static background, pedal pictures in their poses, LEDs, padlocks, bypass overlay, drag and drop.
#include "editor/Board.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numeric>
#include <vector>

#include "editor/Layout.h"
#include "editor/Palette.h"

namespace kui
{
namespace ix = kesto::paramIndex;

namespace
{
// This cap is the limit pictureScaleFor applies. At a scale within 0.01 of 1, decodeFrame returns
// the stored picture unresampled.
constexpr float maxPictureScale = 1.0f;   // never more than 1.5 pixels per content unit
// The number of pose pictures decodeSomeFrames may decode in one call, shared across all pedals in
// pedal order.
constexpr int decodesPerTick = 3;
// How long a pedal must stay inactive before decodeSomeFrames drops its decoded tilt poses,
// keeping only the lifted picture and frame 0.
constexpr double releaseAfterSeconds = 6.0;

// One LED colour per pedal, indexed by pedal number, used by paintLed for both the glow and the
// lens.
const std::array<juce::uint32, kesto::numPedals> ledColours {
    0xffffae5e, 0xffff5a4a, 0xff8fffe6, 0xffd6caff, 0xffff5f7e, 0xffffffff
};


// Multiplies the display's pixels per content unit by the canvas scale, then caps the result at
// maxPictureScale. For example, 2.0 × 0.4 gives 0.8; 3.0 × 0.4 gives 1.2, which is capped to 1.0.
// Decoded frames are therefore never enlarged past their stored pixel size.
float pictureScaleFor (const Assets& assets, float pixelScale) { return std::min (pixelScale * assets.canvasScale(), maxPictureScale); }

/** A bottom-panel frame of the static background. */
void paintPanelFrame (juce::Graphics& g, juce::Rectangle<float> r)
{
    // A vertical gradient from the frame's top to its bottom, so each panel gets its own shading
    // whatever its height.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff19171d), 0.0f, r.getY(),
                                             juce::Colour (0xff131216), 0.0f, r.getBottom(), false));
    g.fillRoundedRectangle (r, 16.0f);
    g.setColour (juce::Colour (0xff27242c));
    // The border is inset half a unit so the 1-unit stroke lands on whole pixels at scale 1. The
    // max(0) keeps a rectangle under one unit from getting a negative size.
    g.drawRoundedRectangle (r.getX() + 0.5f, r.getY() + 0.5f,
                            std::max (0.0f, r.getWidth() - 1.0f), std::max (0.0f, r.getHeight() - 1.0f), 16.0f, 1.0f);
}

// Maps an image's own pixel rectangle onto r, scaling each axis on its own, then moves it to r's
// origin. For example, a 200×100 image placed into a 400×150 rectangle at (10, 20) scales by 2 and
// 1.5, then translates by (10, 20).
juce::AffineTransform stretchInto (const juce::Image& image, juce::Rectangle<float> r)
{
    return juce::AffineTransform::scale (r.getWidth() / (float) image.getWidth(),
                                         r.getHeight() / (float) image.getHeight())
        .translated (r.getX(), r.getY());
}
} // namespace

// Caches the raw parameter pointers once; every reader below treats a null pointer as "off" or
// order 0.
Board::Board (ProcessorLink& l, const Assets& a) : link (l), assets (a)
{
    orderValue = link.rawValue (kesto::paramId (ix::order));
    bypassValue = link.rawValue (kesto::paramId (ix::bypass));
    for (int p = 0; p < numPedals; ++p)
        pedalOnValue[(size_t) p] = link.rawValue (kesto::pedalOnParamId (p));
    // Each pedal starts exactly at its slot in the current order, so the first tick has nothing to
    // glide and the pedals count as resting.
    for (int p = 0; p < numPedals; ++p)
        pedals[(size_t) p].slotPosition = (float) slotOf (p);
}

//==============================================================================
kesto::PedalOrder Board::currentOrder() const
{
    // A missing order parameter decodes as order code 0.
    return kesto::decodeOrder (orderValue != nullptr ? (int) orderValue->load() : 0);
}

int Board::slotOf (int p) const
{
    // Returns the slot that holds pedal p in the current order. If the order does not contain p,
    // the pedal's own index is used, so the result always lies in 0..numPedals-1.
    const auto order = currentOrder();
    for (int slot = 0; slot < numPedals; ++slot)
        if (order[(size_t) slot] == p)
            return slot;
    return p;
}

bool Board::isPedalOn (int p) const
{
    const auto* v = pedalOnValue[(size_t) p];
    // A null parameter counts as off. Above 0.5 counts as on, so a host value in between still
    // gives a clear answer.
    return v != nullptr && v->load() > 0.5f;
}

bool Board::isBypassed() const
{
    return bypassValue != nullptr && bypassValue->load() > 0.5f;
}

bool Board::isLocked (int p) const
{
    // Locks live only as "lock0", "lock1", … properties of the UI tree, defaulting to unlocked;
    // pressPadlock toggles the same key.
    return (bool) link.uiTree().getProperty ("lock" + juce::String (p), false);
}

void Board::scheduleOrder (const kesto::PedalOrder& order, double time)
{
    // A time of -1 (anything not above 0) means no order is pending; commitPendingOrder and
    // finishRecall both test for a time above 0.
    pendingOrderValue = order;
    pendingOrderAt = time;
}

//==============================================================================
// The sound recall.

void Board::slideTo (const kesto::PedalOrder& order, double start)
{
    // For each pedal, finds its slot in the target order and starts a slide only if the pedal is
    // not already headed there. That means the pedal's current slide target when one is active,
    // otherwise its current position within 0.01.
    const auto current = currentOrder();
    int k = 0;
    for (int p = 0; p < numPedals; ++p)
    {
        const auto slot = (float) std::distance (order.begin(), std::find (order.begin(), order.end(), p));
        auto& pedal = pedals[(size_t) p];
        const bool off = pedal.slide.active ? pedal.slide.to != slot : std::abs (pedal.slotPosition - slot) > 0.01f;
        if (! off)
            continue;
        // Moving pedals start 0.08 s apart in pedal order and each slide lasts 0.9 s. Three moving
        // pedals start at start, start+0.08 and start+0.16, whichever pedals they are.
        pedal.slide = { true, pedal.slotPosition, slot, start + 0.08 * k++, 0.9 };
    }
    // The order parameter changes at start+0.45, mid-way through the first slide. When the target
    // equals the current order, any earlier pending order is cleared instead.
    scheduleOrder (order, order != current ? start + 0.45 : -1.0);
}

void Board::scheduleSwitches (const std::array<bool, numPedals>& on, double start)
{
    for (int p = 0; p < numPedals; ++p)
    {
        auto& pending = pedals[(size_t) p].pendingSwitch;
        // Only pedals whose on state differs get a switch. The switches are staggered 0.11 s per
        // pedal index after start+0.45, so pedal 2 switches at start+0.67.
        if (isPedalOn (p) != on[(size_t) p])
            pending = { start + 0.45 + 0.11 * p, on[(size_t) p] };
        else
            pending.time = -1.0; // an earlier recall's change is no longer wanted
    }
}

void Board::cancelRecall()
{
    // Drops every pending switch and stops slides where they are. tick then glides these pedals
    // from their current position to their slot in the real order.
    for (auto& pedal : pedals)
    {
        pedal.pendingSwitch.time = -1.0;
        if (pedal.slide.active)
        {
            pedal.slide.active = false; // the pedal glides to its slot in the new order from here
            pedal.hop = 0.0f;
        }
    }
    // Clears the pending order while keeping the stored order equal to the current one.
    scheduleOrder (currentOrder(), -1.0);
}

void Board::finishRecall()
{
    // Applies at once every switch and the order still waiting, instead of at their scheduled
    // times, then clears them all.
    for (int p = 0; p < numPedals; ++p)
    {
        auto& pending = pedals[(size_t) p].pendingSwitch;
        if (pending.time > 0.0)
            link.setValue (kesto::pedalOnParamId (p), pending.value ? 1.0f : 0.0f);
        pending.time = -1.0;
    }
    if (pendingOrderAt > 0.0)
        link.setPedalOrder (pendingOrderValue);
    scheduleOrder (pendingOrderValue, -1.0);
}

//==============================================================================
// Geometry of the shown poses.

bool Board::isResting (int p) const
{
    // Resting means the picture can come from the composite. The pedal is not lifted, hopping,
    // sliding or dragged, it sits within 0.002 of its slot, and its rest picture is decoded. Any
    // of these failing makes paintPedal draw it live.
    const auto& s = pedals[(size_t) p];
    return s.lift < 0.003f && s.hop < 0.001f && ! s.slide.active && p != draggedPedalIndex
        && std::abs (s.slotPosition - (float) slotOf (p)) < 0.002f
        && frameCache[(size_t) p][restFrame].isValid();
}

std::array<float, Board::numFrames> Board::shownWeights (int p) const
{
    const auto& s = pedals[(size_t) p];
    // A resting pedal's weights are returned untouched, because its composite picture uses only
    // the rest frame.
    auto w = poseWeights (s.lift, s.tiltX, s.tiltY);
    if (isResting (p))
        return w;

    // A pose not decoded yet shows as the lifted, untilted picture.
    const auto& frames = frameCache[(size_t) p];
    // Frame 0 and the lifted frame are kept as they are. Any other frame with weight but no
    // decoded picture hands its weight to the lifted frame, so the weights keep their sum.
    for (int f = 1; f < numFrames; ++f)
        if (f != liftedFrame && w[(size_t) f] > 0.0f && ! frames[(size_t) f].isValid())
        {
            w[liftedFrame] += w[(size_t) f];
            w[(size_t) f] = 0.0f;
        }
    return w;
}

PedalPose Board::pose (int p) const
{
    // The geometry is blended with the same shown weights the picture uses, so hit-tests on the
    // footswitch follow what is drawn.
    return { p, pedals[(size_t) p].slotPosition, blendGeometry (assets, shownWeights (p)) };
}

juce::Rectangle<float> Board::frameRectangle (float slot) const
{
    // The frame's crop origin is placed at the slot's board position, and the rectangle takes the
    // stored frame size in content units via canvasScale.
    const auto topLeft = boardPoint (assets, assets.cropOrigin, slot);
    return { topLeft.x, topLeft.y,
             (float) assets.frameWidth * assets.canvasScale(), (float) assets.frameHeight * assets.canvasScale() };
}

juce::Rectangle<float> Board::padlockBounds (int p) const
{
    const auto& s = pedals[(size_t) p];
    const auto b = pedalBounds (assets, s.slotPosition);
    // A 34×28 box centred under the pedal body, 8 units below it, rising 6 units at a full hop so
    // it follows the pedal.
    return { b.getX() + 0.5f * b.getWidth() - 17.0f, b.getBottom() + 8.0f - 6.0f * s.hop, 34.0f, 28.0f };
}

int Board::pedalBodyAt (juce::Point<float> pt) const
{
    // Bodies are enlarged by 4 units for easier hits. On overlap the lowest pedal index wins.
    for (int p = 0; p < numPedals; ++p)
        if (pedalBounds (assets, pedals[(size_t) p].slotPosition).expanded (4.0f).contains (pt))
            return p;
    return -1;
}

int Board::padlockAt (juce::Point<float> pt) const
{
    // Searched from the highest index, unlike pedalBodyAt.
    for (int p = numPedals - 1; p >= 0; --p)
        if (padlockBounds (p).contains (pt))
            return p;
    return -1;
}

int Board::footswitchAt (juce::Point<float> pt) const
{
    for (int p = 0; p < numPedals; ++p)
    {
        const auto cap = pose (p).footswitch (assets);
        // A hit within 1.05 times the cap radius of the current pose's footswitch centre, so it
        // tracks lift and tilt.
        if (pt.getDistanceFrom (cap.centre) < cap.radius * 1.05f)
            return p;
    }
    return -1;
}

//==============================================================================
// Pictures and caches.

juce::Image Board::decodeFrame (int p, int frame, float pictureScale) const
{
    const auto& data = assets.frameData[(size_t) p][(size_t) frame];
    // Empty data yields an invalid image. Callers check isValid, and decodeSomeFrames skips frames
    // with no data.
    if (data.isEmpty())
        return {};

    auto decoded = juce::ImageFileFormat::loadFrom (data.data, (size_t) data.size);
    // A failed decode is returned as is. A scale within 0.01 of 1 skips resampling.
    if (! decoded.isValid() || std::abs (pictureScale - 1.0f) < 0.01f)
        return decoded;

    // Each side keeps at least one pixel, so a tiny scale never gives an empty image.
    return decoded.rescaled (std::max (1, juce::roundToInt ((float) decoded.getWidth() * pictureScale)),
                             std::max (1, juce::roundToInt ((float) decoded.getHeight() * pictureScale)),
                             juce::Graphics::highResamplingQuality);
}

void Board::refreshFrameCache (float pictureScale)
{
    // The clamped pixel scale is stored so paintBase can notice a change, while frames are decoded
    // at the capped pictureScaleFor value.
    imageScale = pictureScale;
    const auto f = pictureScaleFor (assets, pictureScale);
    for (int p = 0; p < numPedals; ++p)
    {
        auto& frames = frameCache[(size_t) p];
        // Only rest and lifted are decoded here. Tilt poses come back later through
        // decodeSomeFrames, and until then shownWeights routes their weight to the lifted frame.
        for (auto& image : frames)
            image = {};
        frames[restFrame] = decodeFrame (p, restFrame, f);
        frames[liftedFrame] = decodeFrame (p, liftedFrame, f);
        // Bumping the generation makes lookOf differ, so collectChanges repaints this pedal's
        // frame.
        ++pictureGeneration[(size_t) p];
    }
}

void Board::refreshComposite (float pixelScale)
{
    // The background is painted in content units into an RGB image sized for the display, and is
    // rebuilt only when the pixel scale moves by more than 0.01.
    if (! backgroundCache.isValid() || std::abs (pixelScale - backgroundScale) > 0.01f)
    {
        backgroundCache = juce::Image (juce::Image::RGB,
                                       std::max (1, juce::roundToInt ((float) layout::contentWidth * pixelScale)),
                                       std::max (1, juce::roundToInt ((float) layout::contentHeight * pixelScale)), false);
        juce::Graphics bg (backgroundCache);
        bg.addTransform (juce::AffineTransform::scale ((float) backgroundCache.getWidth() / (float) layout::contentWidth,
                                                       (float) backgroundCache.getHeight() / (float) layout::contentHeight));
        paintBackground (bg);
        backgroundScale = pixelScale;
    }

    // The key holds the scale plus each pedal's slot when resting, or -1 when not. For example,
    // lifting pedal 1 changes its entry to -1, so the composite is rebuilt without it.
    auto key = juce::String (pixelScale) + ":";
    for (int p = 0; p < numPedals; ++p)
        key << (isResting (p) ? slotOf (p) : -1) << ",";

    if (key == compositeKeyText && compositeCache.isValid())
        return;

    compositeKeyText = key;
    // The composite is the background plus the rest picture of every resting pedal, clipped to the
    // board. Non-resting pedals are drawn live over it by paintPedal.
    compositeCache = backgroundCache.createCopy();
    juce::Graphics cg (compositeCache);
    cg.addTransform (juce::AffineTransform::scale ((float) compositeCache.getWidth() / (float) layout::contentWidth,
                                                   (float) compositeCache.getHeight() / (float) layout::contentHeight));
    cg.reduceClipRegion (layout::boardClip.toNearestInt());
    for (int p = 0; p < numPedals; ++p)
        if (isResting (p))
        {
            const auto& rest = frameCache[(size_t) p][restFrame];
            cg.drawImageTransformed (rest, stretchInto (rest, frameRectangle ((float) slotOf (p))));
        }
}

//==============================================================================
// Drawing.

void Board::paintBase (juce::Graphics& g, float pixelScale)
{
    // The picture scale is clamped to 0.3..4. The frame cache is rebuilt only for a change of at
    // least 0.01, which drops all decoded tilt poses.
    const auto pictureScale = juce::jlimit (0.3f, 4.0f, pixelScale);
    if (std::abs (pictureScale - imageScale) >= 0.01f)
        refreshFrameCache (pictureScale);

    refreshComposite (pixelScale);

    // Maps composite pixels back to content units, the inverse of the scale the composite was
    // painted with.
    const auto toContent = juce::AffineTransform::scale ((float) layout::contentWidth / (float) compositeCache.getWidth(),
                                                         (float) layout::contentHeight / (float) compositeCache.getHeight());
    // The GPU renderer keeps the whole picture as one texture: it is drawn whole there.
    if (dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*> (&g.getInternalContext()) == nullptr)
    {
        g.drawImageTransformed (compositeCache, toContent);
        return;
    }

    // The software renderer clips an image through an edge table as tall as the image,
    // which for the whole window costs more than the small areas an idle tick repaints:
    // only the part under the clip is drawn, copied to whole pixels as the whole was.
    const auto pixels = g.getClipBounds().toFloat()
                            .transformedBy (toContent.inverted())
                            .getSmallestIntegerContainer()
                            .expanded (1)
                            .getIntersection (compositeCache.getBounds());
    // The clip can fall wholly outside the composite, and then there is nothing to draw.
    if (pixels.isEmpty())
        return;

    juce::Graphics::ScopedSaveState saved (g);
    // The clipped part is placed on whole pixels at its own scale, so low quality copies it
    // without blurring.
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    // The sub-image is first moved to its pixel origin inside the composite, then scaled to
    // content units like the whole.
    g.drawImageTransformed (compositeCache.getClippedImage (pixels),
                            juce::AffineTransform::translation ((float) pixels.getX(), (float) pixels.getY()).followedBy (toContent));
}

void Board::paintBackground (juce::Graphics& g) const
{
    // Painted in content units; refreshComposite calls it only when the background scale changes.
    g.fillAll (juce::Colour (0xff0e0d11));
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff26232b), 800.0f, 180.0f,
                                             juce::Colour (0xff0b0a0d), 800.0f, 1010.0f, true));
    g.fillAll();

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff1b191f), 0.0f, 0.0f,
                                             juce::Colour (0xff141217), 0.0f, 72.0f, false));
    g.fillRect (layout::header);
    g.setColour (juce::Colour (0xff27242c));
    g.fillRect (layout::header.withY (layout::header.getBottom()).withHeight (1.0f));

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff1d1b22), 800.0f, 312.0f,
                                             juce::Colour (0xff0d0c10), 24.0f, 676.0f, true));
    g.fillRoundedRectangle (layout::board, 22.0f);

    if (assets.board.isValid())
    {
        juce::Graphics::ScopedSaveState saved (g);
        juce::Path clip;
        clip.addRoundedRectangle (layout::board, 22.0f);
        g.reduceClipRegion (clip);
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImageTransformed (assets.board, stretchInto (assets.board, layout::boardCanvas));
    }

    g.setColour (juce::Colour (0xff2a2730));
    // A one-unit border inset by half a unit around the board area.
    g.drawRoundedRectangle (24.5f, 92.5f, 1551.0f, 583.0f, 22.0f, 1.0f);

    // The frames of the LFO panel, the band panel and the output meter, and the spectrum well.
    paintPanelFrame (g, layout::lfoPanel);
    // These three frames and the well are part of the cached background, so the live panels draw
    // only their contents over them.
    paintPanelFrame (g, layout::bandPanel);
    paintPanelFrame (g, layout::meterPanel);
    g.setColour (juce::Colour (0xff0b0a0d));
    g.fillRoundedRectangle (layout::spectrumWell, 12.0f);

    g.setFont (makeFont (assets, 2, 10.0f, 0.2f));
    g.setColour (juce::Colour (palette::dim));
    g.drawText (utf8 ("\xe2\x9a\xa1 PEDALERA M\xc3\x81GICA  \xc2\xb7  EL CANDADO PROTEGE UN PEDAL  \xc2\xb7  "
                      "ARRASTRA UN PEDAL PARA CAMBIAR EL ORDEN  \xc2\xb7  PISA EL SWITCH"),
                layout::hintLine, juce::Justification::centred, false);
}

void Board::paintPedals (juce::Graphics& g, float pixelScale, const OverlayPainter& overlays)
{
    // Sorts pedals by 2·hop + lift ascending, so the most raised pedal is drawn last, on top. A
    // hop of 0.5 (key 1.0) beats a lift of 0.8 (key 0.8). The stable sort keeps pedal index order
    // on ties.
    std::array<int, numPedals> drawOrder {};
    std::iota (drawOrder.begin(), drawOrder.end(), 0);
    std::stable_sort (drawOrder.begin(), drawOrder.end(), [this] (int a, int b)
    {
        const auto& pa = pedals[(size_t) a];
        const auto& pb = pedals[(size_t) b];
        return 2.0f * pa.hop + pa.lift < 2.0f * pb.hop + pb.lift;
    });
    for (auto p : drawOrder)
        paintPedal (g, p, pixelScale, overlays);
}

void Board::paintPedal (juce::Graphics& g, int p, float pixelScale, const OverlayPainter& overlays)
{
    const auto& s = pedals[(size_t) p];
    auto& frames = frameCache[(size_t) p];
    // A pedal without its rest picture draws nothing, not even its LED or overlays.
    if (! frames[restFrame].isValid())
        return;

    const auto w = shownWeights (p);
    const auto r = frameRectangle (s.slotPosition);

    // A resting pedal is already in the composite, so only its overlays, LED and footswitch shadow
    // are drawn here.
    if (! isResting (p))
    {
        // The pictures are decoded at display size: on a whole-pixel origin the renderer
        // copies them instead of resampling (a shift of less than half a pixel).
        auto picture = r;
        // Rounds the origin to a whole pixel, plus 0.01 of a pixel. At x = 100.3 and scale 1.5
        // this gives 150.45 → 150 → 150.01 / 1.5 ≈ 100.007.
        if (pixelScale > 0.0f)
            picture.setPosition ((std::round (r.getX() * pixelScale) + 0.01f) / pixelScale,
                                 (std::round (r.getY() * pixelScale) + 0.01f) / pixelScale);

        std::array<int, numFrames> order {};
        int count = 0;
        // Only decoded frames with weight above 0.002 are drawn, sorted heaviest first, so the
        // opaque base is the dominant pose.
        for (int f = 0; f < numFrames; ++f)
            if (w[(size_t) f] > 0.002f && frames[(size_t) f].isValid())
                order[(size_t) count++] = f;
        std::stable_sort (order.begin(), order.begin() + count,
                          [&w] (int a, int b) { return w[(size_t) a] > w[(size_t) b]; });

        // Each over-draw at w_k / (w_1 + ... + w_k) leaves the weighted mean of the pictures.
        float sum = 0.0f;
        for (int k = 0; k < count; ++k)
        {
            const auto f = (size_t) order[(size_t) k];
            sum += w[f];
            // With weights 0.6, 0.3 and 0.1: the first frame is drawn opaque, the second at
            // 0.3/0.9, the third at 0.1/1.0. That leaves 0.6, 0.3 and 0.1 of each.
            g.setOpacity (k == 0 ? 1.0f : juce::jlimit (0.0f, 1.0f, w[f] / sum));
            g.drawImageTransformed (frames[f], stretchInto (frames[f], picture));
        }
        g.setOpacity (1.0f);
    }

    const PedalPose shown { p, s.slotPosition, blendGeometry (assets, w) };
    // Overlays get the blended pose, so readouts and knobs drawn on the pedal move with the
    // picture.
    if (overlays)
        overlays (g, shown);
    paintLed (g, shown);

    if (pressedFootswitchIndex == p)
    {
        const auto [f, radius] = shown.footswitch (assets);
        g.setColour (juce::Colour (0x40000000));
        // A flattened dark ellipse, shifted up, marks the footswitch while it is held.
        g.fillEllipse (f.x - 0.5f * radius, f.y - 0.4f * radius, radius, 0.8f * radius);
    }
}

void Board::paintLed (juce::Graphics& g, const PedalPose& shown) const
{
    const auto level = pedals[(size_t) shown.pedal].ledLevel;
    // The 0.02 cutoff matches lookOf, so an LED below it is neither drawn nor tracked for repaint.
    if (level <= 0.02f)
        return;

    const auto c = juce::Colour (ledColours[(size_t) shown.pedal]);
    const auto led = shown.led (assets);
    // The 54×54 box is the same one collectChanges adds for an LED change. When it lies outside
    // the clip, both gradients are skipped.
    if (! g.clipRegionIntersects (juce::Rectangle<float> (led.x - 27.0f, led.y - 27.0f, 54.0f, 54.0f).getSmallestIntegerContainer()))
        return;
    const auto alpha = juce::jlimit (0.0f, 1.0f, level);

    // A soft 26-unit radial glow, then a small white-to-colour lens offset up and left.
    g.setGradientFill (juce::ColourGradient (c.withAlpha (0.55f * alpha), led,
                                             c.withAlpha (0.0f), led.translated (26.0f, 0.0f), true));
    g.fillEllipse (led.x - 26.0f, led.y - 26.0f, 52.0f, 52.0f);

    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (alpha), led.translated (-1.0f, -1.0f),
                                             c.withAlpha (alpha), led.translated (4.0f, 3.0f), true));
    g.fillEllipse (led.x - 4.5f, led.y - 3.5f, 9.0f, 7.0f);
}

void Board::paintPadlocks (juce::Graphics& g) const
{
    for (int p = 0; p < numPedals; ++p)
        if (g.clipRegionIntersects (padlockBounds (p).getSmallestIntegerContainer().expanded (1)))
            paintPadlock (g, p);
}

void Board::paintPadlock (juce::Graphics& g, int p) const
{
    const auto b = padlockBounds (p);
    const bool locked = isLocked (p);
    const bool hovered = hoveredPadlockIndex == p;

    // A locked padlock gets a faint tint and an accent border; otherwise a dark body whose border
    // brightens on hover.
    g.setColour (juce::Colour (locked ? 0x2ed9b97a : 0xcc100f14));
    g.fillRoundedRectangle (b, 9.0f);
    g.setColour (juce::Colour (locked ? palette::accent : hovered ? palette::muted : 0xff3a3642));
    g.drawRoundedRectangle (b.getX() + 0.5f, b.getY() + 0.5f, 33.0f, 27.0f, 9.0f, 1.0f);

    const auto cx = b.getX() + 17.0f;
    const auto cy = b.getY() + 14.0f;
    g.setColour (juce::Colour (locked ? palette::lit : hovered ? palette::text : palette::muted));
    g.drawRoundedRectangle (cx - 7.0f, cy - 1.0f, 14.0f, 10.0f, 2.0f, 1.8f);

    juce::Path shackle;
    shackle.startNewSubPath (cx - 4.0f, cy - 1.0f);
    shackle.lineTo (cx - 4.0f, cy - 4.0f);
    const auto half = juce::MathConstants<float>::halfPi;
    // A locked shackle closes its arc and runs back down into the body. An unlocked one stops
    // short of the right leg, leaving the shackle open.
    shackle.addCentredArc (cx, cy - 4.0f, 4.0f, 4.0f, 0.0f, -half, locked ? half : 1.0995574f);
    if (locked)
        shackle.lineTo (cx + 4.0f, cy - 1.0f);
    g.strokePath (shackle, juce::PathStrokeType (1.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void Board::paintBypassOverlay (juce::Graphics& g) const
{
    g.setColour (juce::Colour (0x99070609));
    // Dims the whole board, then draws a message box centred over it.
    g.fillRoundedRectangle (layout::board, 22.0f);
    g.setColour (juce::Colour (0xe6140f12));
    g.fillRoundedRectangle (610.0f, 354.0f, 380.0f, 60.0f, 14.0f);
    g.setColour (juce::Colour (0xffff5a52));
    g.drawRoundedRectangle (610.5f, 354.5f, 379.0f, 59.0f, 14.0f, 1.5f);

    g.setFont (makeFont (assets, 0, 22.0f, 0.2f));
    g.setColour (juce::Colour (0xffffd6d3));
    g.drawText ("BYPASS", juce::Rectangle<float> (610.0f, 358.0f, 380.0f, 34.0f), juce::Justification::centred, false);

    g.setFont (makeFont (assets, 2, 10.0f));
    g.setColour (juce::Colour (0xffff8f88));
    g.drawText (utf8 ("est\xc3\xa1s escuchando el sonido original"),
                juce::Rectangle<float> (610.0f, 388.0f, 380.0f, 26.0f), juce::Justification::centred, false);
}

//==============================================================================
// Animation.

void Board::tick (double dt, double clock)
{
    // Frame-rate independent smoothing factors, 1 − e^(−rate·dt). At dt = 1/60, rate 14 moves
    // about 21% of the remaining gap per tick.
    const auto k14 = (float) (1.0 - std::exp (-14.0 * dt));
    const auto k10 = (float) (1.0 - std::exp (-10.0 * dt));
    const auto k12 = (float) (1.0 - std::exp (-12.0 * dt));

    for (int p = 0; p < numPedals; ++p)
    {
        auto& s = pedals[(size_t) p];
        const bool hoverLive = p == hoveredPedalIndex && draggedPedalIndex < 0;
        const float target = (hoverLive || p == draggedPedalIndex) ? 1.0f : 0.0f;
        // The lift target is at least the hop, so a pedal lifts while it hops during a slide even
        // if nobody hovers it.
        s.lift += (std::max (s.hop, target) - s.lift) * k14;

        // Tilt follows the pointer only while hovered with no drag in progress; otherwise it
        // settles back to flat.
        const auto tx = hoverLive ? s.targetTiltX : 0.0f;
        const auto ty = hoverLive ? s.targetTiltY : 0.0f;
        s.tiltX += (tx - s.tiltX) * k10;
        s.tiltY += (ty - s.tiltY) * k10;

        auto& slide = s.slide;
        if (slide.active)
        {
            // Before its staggered start (m < 0) a slide leaves the pedal where it is.
            const auto m = (clock - slide.start) / slide.duration;
            if (m >= 0.0)
            {
                const auto o = std::min (m, 1.0);
                // Cubic ease-in-out: progress 0.25 gives 0.0625, and 0.75 gives 0.9375. The hop
                // follows sin(π·o), peaking at mid-slide.
                const auto e = o < 0.5 ? 4.0 * o * o * o : 1.0 - std::pow (2.0 - 2.0 * o, 3.0) / 2.0;
                s.slotPosition = slide.from + (slide.to - slide.from) * (float) e;
                s.hop = (float) std::sin (juce::MathConstants<double>::pi * o);
                if (m >= 1.0)
                {
                    // The end snaps exactly onto the target so isResting's 0.002 test can pass.
                    s.slotPosition = slide.to;
                    s.hop = 0.0f;
                    slide.active = false;
                }
            }
        }
        else if (p != draggedPedalIndex)
        {
            // Glides to the slot in the current order; this is how pedals settle after
            // cancelRecall or a drag.
            s.slotPosition += ((float) slotOf (p) - s.slotPosition) * k10;
        }

        auto& pending = s.pendingSwitch;
        // Fires a switch scheduled by scheduleSwitches once the clock reaches it; times at or
        // below 0 mean none.
        if (pending.time > 0.0 && pending.time <= clock)
        {
            link.setValue (kesto::pedalOnParamId (p), pending.value ? 1.0f : 0.0f);
            pending.time = -1.0;
        }

        // The LED eases toward the parameter's state, so a host change fades in rather than
        // popping.
        s.ledLevel += ((isPedalOn (p) ? 1.0f : 0.0f) - s.ledLevel) * k12;
    }
}

void Board::commitPendingOrder (double clock)
{
    // Commits the order slideTo scheduled once its time arrives, then marks nothing pending.
    if (pendingOrderAt > 0.0 && pendingOrderAt <= clock)
    {
        link.setPedalOrder (pendingOrderValue);
        pendingOrderAt = -1.0;
    }
}

void Board::decodeSomeFrames (double clock)
{
    int budget = decodesPerTick;
    const auto f = pictureScaleFor (assets, imageScale);

    for (int p = 0; p < numPedals && budget > 0; ++p)
    {
        auto& s = pedals[(size_t) p];
        auto& frames = frameCache[(size_t) p];
        // A pedal counts as active when lifted, hovered or dragged; only active pedals get new
        // poses decoded.
        const bool active = s.lift > 0.01f || p == hoveredPedalIndex || p == draggedPedalIndex;

        if (! active)
        {
            // After six seconds inactive, tilt poses are dropped, but frame 0 and the lifted frame
            // stay.
            if (clock - s.lastActive > releaseAfterSeconds)
                for (int frame = 1; frame < numFrames; ++frame)
                    if (frame != liftedFrame && frames[(size_t) frame].isValid())
                    {
                        frames[(size_t) frame] = {};
                        ++pictureGeneration[(size_t) p];
                    }
            continue;
        }

        s.lastActive = clock;
        // Maps tilt −1..1 to 0..4 on a five-column grid where frame f sits at row (f−1)/5, column
        // (f−1)%5. For example, tiltX 0.5 and tiltY −1 give (3, 0), which is exactly frame 4.
        const auto ex = (juce::jlimit (-1.0f, 1.0f, s.targetTiltX) + 1.0f) * 2.0f;
        const auto ey = (juce::jlimit (-1.0f, 1.0f, s.targetTiltY) + 1.0f) * 2.0f;

        // Decode the poses nearest to where the pedal is tilting first.
        while (budget > 0)
        {
            int best = -1;
            float bestDistance = 0.0f;
            for (int frame = 1; frame < numFrames; ++frame)
            {
                // Skips frames already decoded and frames with no data, so the search ends once
                // nothing is left.
                if (frames[(size_t) frame].isValid() || assets.frameData[(size_t) p][(size_t) frame].isEmpty())
                    continue;
                const auto row = (float) ((frame - 1) / 5);
                const auto column = (float) ((frame - 1) % 5);
                const auto d = (column - ex) * (column - ex) + (row - ey) * (row - ey);
                if (best < 0 || d < bestDistance)
                {
                    best = frame;
                    bestDistance = d;
                }
            }
            if (best < 0)
                break;

            frames[(size_t) best] = decodeFrame (p, best, f);
            ++pictureGeneration[(size_t) p];
            --budget;
        }
    }
}

//==============================================================================
// What changed since the last tick.

bool Board::PedalLook::samePicture (const PedalLook& o) const
{
    // LED level and padlock state are left out here; collectChanges compares them separately, so
    // they repaint only their own small areas.
    return drawn == o.drawn && resting == o.resting && footswitchPressed == o.footswitchPressed && slot == o.slot
        && lift == o.lift && tiltX == o.tiltX && tiltY == o.tiltY && hop == o.hop && pictures == o.pictures;
}

Board::PedalLook Board::lookOf (int p) const
{
    const auto& s = pedals[(size_t) p];
    PedalLook look;
    look.drawn = frameCache[(size_t) p][restFrame].isValid();
    look.resting = isResting (p);
    look.footswitchPressed = pressedFootswitchIndex == p;
    look.pictures = pictureGeneration[(size_t) p];
    // A resting pedal is the composite's picture: its animation values no longer show.
    look.slot = look.resting ? (float) slotOf (p) : s.slotPosition;
    if (! look.resting)
    {
        look.lift = s.lift;
        look.tiltX = s.tiltX;
        look.tiltY = s.tiltY;
        look.hop = s.hop;
    }
    look.led = s.ledLevel > 0.02f ? s.ledLevel : 0.0f;
    if (look.led > 0.0f)
        look.ledAt = pose (p).led (assets);
    look.locked = isLocked (p);
    look.padlockHovered = hoveredPadlockIndex == p;
    look.padlock = padlockBounds (p);
    return look;
}

void Board::collectChanges (juce::RectangleList<float>& changed)
{
    const auto bypassed = isBypassed();
    // The first call only records the bypass state. Afterwards, a change repaints the whole board,
    // for the overlay.
    if (looksKnown && bypassed != lastBypassed)
        changed.add (layout::board);
    lastBypassed = bypassed;

    for (int p = 0; p < numPedals; ++p)
    {
        const auto look = lookOf (p);
        auto& last = lastLooks[(size_t) p];
        // The first call adds every pedal frame. Afterwards, both old and new frame rectangles are
        // added, so a moved pedal also clears its old spot.
        if (! looksKnown || ! look.samePicture (last))
        {
            // The picture with everything on it: screen, knobs, readouts, LED.
            changed.add (frameRectangle (look.slot));
            if (looksKnown)
                changed.add (frameRectangle (last.slot));
        }
        else if (look.led != last.led || look.ledAt != last.ledAt)
        {
            for (const auto led : { look.ledAt, last.ledAt })
                if (led != juce::Point<float>())
                    changed.add ({ led.x - 27.0f, led.y - 27.0f, 54.0f, 54.0f });
        }

        // Padlocks repaint on a lock, hover or position change, covering both old and new boxes,
        // since a hop moves them.
        if (! looksKnown || look.locked != last.locked || look.padlockHovered != last.padlockHovered
            || look.padlock != last.padlock)
        {
            changed.add (look.padlock);
            if (looksKnown)
                changed.add (last.padlock);
        }
        last = look;
    }
    looksKnown = true;
}

//==============================================================================
// Pointer steps of the board.

void Board::updateHover (juce::Point<float> pt)
{
    // Tilt targets are the pointer's offset from the body centre over half its size, clamped to
    // ±1. Thirty units right of centre on a 120-wide body gives 0.5.
    hoveredPedalIndex = pedalBodyAt (pt);
    if (hoveredPedalIndex >= 0)
    {
        auto& s = pedals[(size_t) hoveredPedalIndex];
        const auto b = pedalBounds (assets, s.slotPosition);
        s.targetTiltX = juce::jlimit (-1.0f, 1.0f, (pt.x - b.getCentreX()) / (b.getWidth() / 2.0f));
        s.targetTiltY = juce::jlimit (-1.0f, 1.0f, (pt.y - b.getCentreY()) / (b.getHeight() / 2.0f));
    }
    hoveredPadlockIndex = padlockAt (pt);
}

void Board::clearHover()
{
    // Without a hover, tick lets lift and tilt settle back to rest.
    hoveredPedalIndex = hoveredPadlockIndex = -1;
}

void Board::pressPadlock (int p)
{
    // Toggles the lock stored on the UI tree, which isLocked reads back.
    link.uiTree().setProperty ("lock" + juce::String (p), ! isLocked (p));
}

void Board::pressBody (int p)
{
    draggedPedalIndex = p;
    // The drag measures from where the pedal actually was, which may be mid-glide, not from its
    // slot.
    dragStartSlot = pedals[(size_t) p].slotPosition;
}

void Board::dragBody (juce::Point<float> pt, juce::Point<float> downAt, bool moved)
{
    // Nothing moves until the pointer has moved, so a plain click on a body does not disturb the
    // pedal.
    if (draggedPedalIndex < 0 || ! moved)
        return;

    auto& s = pedals[(size_t) draggedPedalIndex];
    const auto dx = pt.x - downAt.x;
    // Slot width is the distance between the first two slots in content units. Dragging 150 units
    // with 100-unit slots from slot 1 reaches 2.5. The −0.3..5.3 clamp lets the pedal overshoot
    // the ends slightly.
    const auto slotWidth = (assets.slots[1].x - assets.slots[0].x) * assets.canvasScale();
    if (slotWidth > 0.0f)
        s.slotPosition = juce::jlimit (-0.3f, 5.3f, dragStartSlot + dx / slotWidth);
    // Tilts toward the drag direction, fully at 120 units.
    s.targetTiltX = juce::jlimit (-1.0f, 1.0f, dx / 120.0f);
}

void Board::release (juce::Point<float> pt, bool moved)
{
    // The footswitch toggles only when released over the same footswitch it was pressed on;
    // sliding off cancels it.
    if (const auto p = pressedFootswitchIndex; p >= 0 && footswitchAt (pt) == p)
        link.setValue (kesto::pedalOnParamId (p), isPedalOn (p) ? 0.0f : 1.0f);

    if (draggedPedalIndex >= 0 && moved)
        dropDraggedPedal();
}

bool Board::hitTest (juce::Point<float> pt) const
{
    // The board takes the pointer only over a padlock, footswitch or pedal body, letting other
    // areas handle everything else.
    return padlockAt (pt) >= 0 || footswitchAt (pt) >= 0 || pedalBodyAt (pt) >= 0;
}

juce::MouseCursor::StandardCursorType Board::cursorAt (juce::Point<float> pt) const
{
    if (padlockAt (pt) >= 0 || footswitchAt (pt) >= 0)
        return juce::MouseCursor::PointingHandCursor;
    if (pedalBodyAt (pt) >= 0)
        return juce::MouseCursor::DraggingHandCursor;
    return juce::MouseCursor::NormalCursor;
}

bool Board::pressAt (const Pointer& e)
{
    const auto pt = e.at;
    if (e.popup)
        return false;
    if (const auto p = padlockAt (pt); p >= 0)      { pressPadlock (p); return true; }
    if (const auto p = footswitchAt (pt); p >= 0)   { pressFootswitch (p); return true; }
    if (const auto p = pedalBodyAt (pt); p >= 0)    { pressBody (p); return true; }
    return false;
}

void Board::dragTo (const Pointer& p)
{
    // Only a body press moves anything; footswitch and padlock presses ignore drags.
    if (draggedPedal() >= 0)
        dragBody (p.at, p.downAt, p.moved);
}

void Board::releaseAt (const Pointer& p)
{
    release (p.at, p.moved);
}

void Board::endPress()
{
    // Clears press state. tick then glides the pedal to its slot, which is the new one if release
    // already reordered.
    pressedFootswitchIndex = draggedPedalIndex = -1;
}

void Board::dropDraggedPedal()
{
    const auto p = draggedPedalIndex;
    const auto from = slotOf (p);
    // Halves go to the even slot; a position within a hair of a half (the float error
    // of a drag by exactly n + 0.5 slots) counts as that half.
    auto position = pedals[(size_t) p].slotPosition;
    // std::nearbyint under the default rounding mode sends exact halves to even. So 2.4996 becomes
    // 2.5 and then 2, while 3.5 becomes 4.
    if (const auto half = std::floor (position) + 0.5f; std::abs (position - half) < 1.0e-3f)
        position = half;
    // The target is clamped to a real slot; dropping within half a slot of the start changes
    // nothing.
    const auto to = juce::jlimit (0, numPedals - 1, (int) std::nearbyint (position));
    if (to == from)
        return;

    auto order = currentOrder();
    std::vector<int> chain (order.begin(), order.end());
    // Removing the pedal and re-inserting it shifts the pedals in between. For order [a, b, c, d],
    // moving a from slot 0 to slot 2 gives [b, c, a, d].
    chain.erase (chain.begin() + from);
    chain.insert (chain.begin() + to, p);
    std::copy (chain.begin(), chain.end(), order.begin());
    link.setPedalOrder (order);
}

} // namespace kui
