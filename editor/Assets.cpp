// Loading of the shared skin assets and the geometry functions of the board.
#include "editor/Assets.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "editor/Layout.h"

#if __has_include(<BinaryData.h>)
 #include <BinaryData.h>
 // When the generated BinaryData header is present, resources come from it. Otherwise findResource
 // returns empty data for every name, and loading falls back to the defaults declared in the
 // header.
 #define KESTO_HAS_RESOURCES 1
#else
 #define KESTO_HAS_RESOURCES 0
#endif

namespace kui
{
namespace
{
// These names are in the same order as Assets::typefaces, so entry i fills typefaces[i].
// makeFont's typefaceIndex therefore selects by this order.
constexpr const char* typefaceResources[Assets::numTypefaces] = {
    "BricolageGrotesqueExtraBold_ttf",
    "BricolageGrotesqueBold_ttf",
    "JetBrainsMonoRegular_ttf",
    "JetBrainsMonoSemiBold_ttf",
};

// A geometry file may lack keys or elements: every read checks what is there and
// takes 0 for anything missing or not a number.
float number (const juce::var& v)
{
    // Only numeric vars count: a string such as "12" or a bool gives 0 rather than being
    // converted. The cast through double treats int, int64 and double alike.
    if (v.isInt() || v.isInt64() || v.isDouble())
        return static_cast<float> (static_cast<double> (v));
    return 0.0f;
}

// The function returns a reference, so a miss must refer to something that outlives the call; the
// function-local empty var serves every miss. A non-array var and any index outside 0..size-1 both
// end up there.
const juce::var& element (const juce::var& array, int index)
{
    static const juce::var none;
    if (const auto* a = array.getArray(); a != nullptr && juce::isPositiveAndBelow (index, a->size()))
        return a->getReference (index);
    return none;
}

// Non-object vars and absent keys both return the shared void var. Callers can therefore test
// isVoid() to tell an absent key from a present value.
const juce::var& property (const juce::var& object, const char* key)
{
    static const juce::var none;
    if (auto* o = object.getDynamicObject())
        if (const auto* p = o->getProperties().getVarPointer (juce::Identifier (key)))
            return *p;
    return none;
}

// For [3, "x"], index 1 gives 0 because the element is not a number, and index 5 gives 0 because
// it is absent.
float numberAt (const juce::var& array, int index) { return number (element (array, index)); }

// A short or missing pair gives 0 for each absent coordinate, so an absent point reads as (0, 0).
juce::Point<float> pointOf (const juce::var& pair)
{
    return { numberAt (pair, 0), numberAt (pair, 1) };
}

// The box is seeded from the first point, not from the origin, so points far from (0, 0) keep a
// tight box. For [[2,5],[8,1]], lo is (2,1) and hi is (8,5), giving (2, 1, 6, 4). An empty or
// non-array list gives an empty rectangle.
juce::Rectangle<float> boundsOf (const juce::var& points)
{
    const auto* list = points.getArray();
    if (list == nullptr || list->isEmpty())
        return {};

    auto lo = pointOf (list->getReference (0));
    auto hi = lo;
    for (const auto& item : *list)
    {
        const auto p = pointOf (item);
        lo = { std::min (lo.x, p.x), std::min (lo.y, p.y) };
        hi = { std::max (hi.x, p.x), std::max (hi.y, p.y) };
    }
    return { lo.x, lo.y, hi.x - lo.x, hi.y - lo.y };
}

// A knob entry that is not an object keeps the FrameGeometry defaults. An object knob takes (0, 0)
// for each missing point. rOuter and fsRadius are overwritten only when their key is present, so
// their defaults survive absence, while a present non-number becomes 0.
FrameGeometry readFrame (const juce::var& frame)
{
    FrameGeometry g;
    const auto& knobs = property (frame, "knobs");
    // Only three knobs are read, matching the array; any further entries in the file are ignored.
    for (int k = 0; k < 3; ++k)
    {
        const auto& knob = element (knobs, k);
        if (knob.getDynamicObject() == nullptr)
            continue;
        auto& out = g.knobs[(size_t) k];
        out.c = pointOf (property (knob, "c"));
        out.ux = pointOf (property (knob, "ux"));
        out.uz = pointOf (property (knob, "uz"));
        out.base = pointOf (property (knob, "base"));
        if (const auto& r = property (knob, "rOuter"); ! r.isVoid())
            out.rOuter = number (r);
    }

    const auto& screen = property (frame, "screen");
    // Corners are stored in file order, which must match the corner order documented on
    // FrameGeometry::screen.
    for (int i = 0; i < 4; ++i)
        g.screen[(size_t) i] = pointOf (element (screen, i));

    g.led = pointOf (property (frame, "led"));

    const auto& fs = property (frame, "fs");
    g.fsCentre = pointOf (property (fs, "c"));
    if (const auto& r = property (fs, "r"); ! r.isVoid())
        g.fsRadius = number (r);

    // The hull point list is reduced to its bounding box; the points themselves are not kept.
    g.hullBounds = boundsOf (property (frame, "hull"));
    return g;
}

// Empty data gives a null image without calling the decoder. Undecodable bytes give an invalid
// image, which callers test with isValid().
juce::Image decode (const ResourceData& r)
{
    if (r.isEmpty())
        return {};
    return juce::ImageFileFormat::loadFrom (r.data, (size_t) r.size);
}
} // namespace

ResourceData Assets::findResource (const char* name)
{
#if KESTO_HAS_RESOURCES
    int size = 0;
    // A found name with zero size is treated as absent, consistent with ResourceData::isEmpty.
    if (const auto* data = BinaryData::getNamedResource (name, size); data != nullptr && size > 0)
        return { data, (std::uint32_t) size };
#else
    juce::ignoreUnused (name);
#endif
    return {};
}

juce::String Assets::frameName (int frame)
{
    // Out-of-range indices, negatives included, read as "rest".
    if (frame <= 0 || frame >= numFrames)
        return "rest";
    // Frames 1..25 form a 5x5 grid, row g/5 then column g%5. Frame 8 gives g=7 and "g12"; frame 25
    // gives "g44".
    const int g = frame - 1;
    return "g" + juce::String (g / 5) + juce::String (g % 5);
}

std::shared_ptr<Assets> Assets::get()
{
    static std::mutex lock;
    // The instance is held weakly, so it does not keep itself alive. Once every caller drops its
    // pointer, the next get() loads everything again. The mutex makes concurrent first calls share
    // one load, and loading runs while the lock is held.
    static std::weak_ptr<Assets> shared;

    const std::lock_guard<std::mutex> guard (lock);
    auto assets = shared.lock();
    if (assets == nullptr)
    {
        assets = std::make_shared<Assets>();
        shared = assets;
    }
    return assets;
}

Assets::Assets (const ResourceLookup& lookup)
{
    for (int i = 0; i < numTypefaces; ++i)
        if (const auto font = lookup (typefaceResources[i]); ! font.isEmpty())
            typefaces[(size_t) i] = juce::Typeface::createSystemTypefaceFor (font.data, (size_t) font.size);

    for (int p = 0; p < numPedals; ++p)
        for (int f = 0; f < numFrames; ++f)
        {
            // Pedal 3, frame 22 gives g=21, so the name is "p3_g41_png".
            const auto name = "p" + juce::String (p) + "_" + frameName (f) + "_png";
            frameData[(size_t) p][(size_t) f] = lookup (name.toRawUTF8());
        }

    // Only the first picture is decoded, for its size; the rest stay compressed
    // until the board needs them.
    if (const auto probe = decode (frameData[0][0]); probe.isValid())
    {
        // Pedal 0's rest picture sets the size assumed for every frame picture. If it does not
        // decode, the 358x566 defaults stay.
        frameWidth = probe.getWidth();
        frameHeight = probe.getHeight();
    }

    board = decode (lookup ("board_png"));

    juce::String json;
    if (const auto meta = lookup ("meta_json"); ! meta.isEmpty())
        json = juce::String::fromUTF8 (static_cast<const char*> (meta.data), (int) meta.size);
    readGeometry (json);
}

void Assets::readGeometry (const juce::String& json)
{
    // property and element accept any var, so a failed parse or a missing key yields zeros rather
    // than an error. canvasSize, rOuter and fsRadius keep their defaults in that case.
    const auto root = juce::JSON::parse (json);

    const auto& slotList = property (root, "slots");
    for (int i = 0; i < numSlots; ++i)
        slots[(size_t) i] = pointOf (element (slotList, i));

    const auto& crop = property (root, "crop");
    // crop is a bare two-number array, read by index.
    cropOrigin = { numberAt (crop, 0), numberAt (crop, 1) };

    // A canvas that is missing, zero or negative on either axis keeps the default size. This also
    // keeps canvasScale's divisor positive.
    if (const auto canvas = pointOf (property (root, "canvas")); canvas.x > 0.0f && canvas.y > 0.0f)
        canvasSize = canvas;

    const auto& frameObjects = property (root, "frames");
    for (int f = 0; f < numFrames; ++f)
        frames[(size_t) f] = readFrame (property (frameObjects, frameName (f).toRawUTF8()));
}

float Assets::canvasScale() const noexcept
{
    return layout::boardCanvas.getWidth() / canvasSize.x;
}

// The function starts from a default font of that height, so an out-of-range index or a missing
// typeface still gives a usable font. A kerning of 0 leaves the font's own kerning untouched.
juce::Font makeFont (const Assets& assets, int typefaceIndex, float height, float kerning)
{
    auto font = juce::Font (height);
    if (juce::isPositiveAndBelow (typefaceIndex, Assets::numTypefaces))
        if (const auto& typeface = assets.typefaces[(size_t) typefaceIndex]; typeface != nullptr)
            font = juce::Font (typeface).withHeight (height);
    if (kerning != 0.0f)
        font.setExtraKerningFactor (kerning);
    return font;
}

juce::Point<float> boardPoint (const Assets& assets, juce::Point<float> canvasPoint, float slotPosition)
{
    // The position interpolates between neighbouring slot offsets. For 2.25, k=2 and k1=3, so the
    // offset is s2 + (s3 - s2) * 0.25. From 5 upward both ends are slot 5, so the offset stays at
    // s5. The sum is then scaled into content units and shifted to the board canvas origin.
    const int k = juce::jlimit (0, Assets::numSlots - 1, (int) std::floor (slotPosition));
    const int k1 = std::min (k + 1, Assets::numSlots - 1);
    const auto& s0 = assets.slots[(size_t) k];
    const auto& s1 = assets.slots[(size_t) k1];
    const auto offset = s0 + (s1 - s0) * (slotPosition - (float) k);
    const auto scale = assets.canvasScale();
    return { (canvasPoint.x + offset.x) * scale + layout::boardCanvas.getX(),
             (canvasPoint.y + offset.y) * scale + layout::boardCanvas.getY() };
}

juce::Rectangle<float> pedalBounds (const Assets& assets, float slotPosition)
{
    const auto& hull = assets.frames[0].hullBounds;
    // boardPoint only translates and scales by a positive factor, so mapped corners stay top-left
    // and bottom-right.
    return juce::Rectangle<float>::leftTopRightBottom (
        boardPoint (assets, hull.getTopLeft(), slotPosition).x,
        boardPoint (assets, hull.getTopLeft(), slotPosition).y,
        boardPoint (assets, hull.getBottomRight(), slotPosition).x,
        boardPoint (assets, hull.getBottomRight(), slotPosition).y);
}

// Weight 1-L goes to the rest frame and L to the 5x5 tilt grid. Each tilt maps to grid coordinate
// (t+1)*2, in 0..4. Cells are clamped to 0..3, so a tilt of exactly 1 gives ix=3, fx=1 and lands
// wholly on the last column.
std::array<float, Assets::numFrames> poseWeights (float lift, float tiltX, float tiltY)
{
    std::array<float, Assets::numFrames> w {};
    const float L = juce::jlimit (0.0f, 1.0f, lift);
    w[0] = 1.0f - L;
    // At near-zero lift, only the rest weight is set and the grid pass is skipped.
    if (L <= 0.0005f)
        return w;

    const float gx = (juce::jlimit (-1.0f, 1.0f, tiltX) + 1.0f) * 2.0f;
    const float gy = (juce::jlimit (-1.0f, 1.0f, tiltY) + 1.0f) * 2.0f;
    const int ix = juce::jlimit (0, 3, (int) std::floor (gx));
    const int iy = juce::jlimit (0, 3, (int) std::floor (gy));
    const float fx = gx - (float) ix;
    const float fy = gy - (float) iy;

    // Cubing before normalising lets the nearest pose dominate, so blends of
    // neighbouring pictures stay close to one sharp picture.
    const auto cube = [] (float v) { return v * v * v; };
    // At zero tilt, gx=gy=2 and fx=fy=0, so all of L goes to frame 13 ("g22"). With fx=0.25 and
    // fy=0, the cubes are 0.421875 and 0.015625, giving shares of about 0.964 and 0.036. The
    // corner products sum to 1, so one of them is at least 0.25 and sum is never zero.
    const std::array<float, 4> c { cube ((1.0f - fx) * (1.0f - fy)), cube (fx * (1.0f - fy)),
                                   cube ((1.0f - fx) * fy), cube (fx * fy) };
    const float sum = c[0] + c[1] + c[2] + c[3];
    // Cell (ix, iy) and its right, lower and lower-right neighbours are frames 1+5*row+col,
    // matching frameName's row-first naming.
    const std::array<int, 4> frame { 1 + 5 * iy + ix, 2 + 5 * iy + ix,
                                     1 + 5 * (iy + 1) + ix, 2 + 5 * (iy + 1) + ix };
    for (size_t i = 0; i < 4; ++i)
        w[(size_t) frame[i]] += c[i] / sum * L;
    return w;
}

FrameGeometry blendGeometry (const Assets& assets, const std::array<float, Assets::numFrames>& weights)
{
    FrameGeometry out;
    // Point fields start at the origin, but rOuter and fsRadius have nonzero defaults, so they are
    // zeroed before accumulating.
    for (auto& k : out.knobs)
        k.rOuter = 0.0f;
    out.fsRadius = 0.0f;

    for (size_t f = 0; f < (size_t) Assets::numFrames; ++f)
    {
        const float w = weights[f];
        // Zero, negative and NaN weights are skipped. The result is a true mean only when the
        // weights sum to 1, as poseWeights' do.
        if (! (w > 0.0f))
            continue;
        const auto& g = assets.frames[f];
        for (size_t k = 0; k < 3; ++k)
        {
            out.knobs[k].c += g.knobs[k].c * w;
            out.knobs[k].ux += g.knobs[k].ux * w;
            out.knobs[k].uz += g.knobs[k].uz * w;
            out.knobs[k].base += g.knobs[k].base * w;
            out.knobs[k].rOuter += g.knobs[k].rOuter * w;
        }
        for (size_t i = 0; i < 4; ++i)
            out.screen[i] += g.screen[i] * w;
        out.led += g.led * w;
        out.fsCentre += g.fsCentre * w;
        out.fsRadius += g.fsRadius * w;
    }
    out.hullBounds = assets.frames[0].hullBounds;
    return out;
}

} // namespace kui
