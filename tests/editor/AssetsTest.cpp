// Geometry functions and loading rules of kui::Assets, on small hand-made resource sets.
#include "editor/Assets.h"

#include <gtest/gtest.h>

#include <map>
#include <numeric>
#include <string>

#include "TestNames.h"

namespace
{
using kui::Assets;
using Weights = std::array<float, Assets::numFrames>;

constexpr float slotStep = 317.286f;
constexpr float contentStep = slotStep * 2.0f / 3.0f; // 211.524 content units

// A geometry file with the shipped slots and crop; "rest" and "g22" carry distinct
// values, and the frames are written in an order other than their numbering.
const char* const sampleMeta = R"({
  "canvas": [2328, 828],
  "frames": {
    "g22": {
      "knobs": [ { "c": [1107, 300], "ux": [19, 0], "uz": [0, 17], "base": [1107, 320], "rOuter": 40, "s": 1 },
                 { "c": [1221, 300], "ux": [19, 0], "uz": [0, 17], "base": [1221, 320], "rOuter": 40, "s": 1 },
                 { "c": [1164, 360], "ux": [15, 0], "uz": [0, 13], "base": [1164, 380], "rOuter": 30, "s": 0.8 } ],
      "screen": [[1072, 280], [1256, 280], [1256, 204], [1072, 204]],
      "led": [1164, 470],
      "fs": { "c": [1164, 488], "r": 42 },
      "hull": [[1040, 180], [1290, 180], [1290, 590], [1040, 590], [1041, 181], [1289, 181], [1289, 589], [1041, 589]]
    },
    "rest": {
      "knobs": [ { "c": [1107.27, 321.23], "ux": [19.45, 0], "uz": [-0.10, 16.88], "base": [1107, 340], "rOuter": 32.22, "s": 1 },
                 { "c": [1220.73, 321.23], "ux": [19.45, 0], "uz": [0.10, 16.88], "base": [1221, 340], "rOuter": 32.22, "s": 1 },
                 { "c": [1164, 380.40], "ux": [15.56, 0], "uz": [0, 13.5], "base": [1164, 395], "rOuter": 25.95, "s": 0.8 } ],
      "screen": [[1072.5, 301.2], [1255.5, 301.2], [1254.7, 225.6], [1073.3, 225.6]],
      "led": [1164, 492.38],
      "fs": { "c": [1164, 510.15], "r": 38.21 },
      "hull": [[1042.1, 300], [1100, 205.5], [1285.9, 205.5], [1285.9, 400], [1200, 612.7], [1042.1, 612.7], [1050, 500], [1100, 250]]
    }
  },
  "slots": [[-793.2149, 0], [-475.9290, 0], [-158.6430, 0], [158.6430, 0], [475.9290, 0], [793.2149, 0]],
  "crop": [1024, 177, 1382, 743]
})";

// Serves a few named resources from strings; everything else is absent.
struct FakeResources
{
    // Maps a resource name to its contents; the lookup hands out pointers into these strings.
    std::map<std::string, std::string> files;

    // The returned function captures this, so the FakeResources must outlive every Assets built
    // from it. An unknown name gives a default-constructed ResourceData.
    Assets::ResourceLookup lookup() const
    {
        return [this] (const char* name) -> kui::ResourceData
        {
            const auto it = files.find (name);
            if (it == files.end())
                return {};
            return { it->second.data(), (std::uint32_t) it->second.size() };
        };
    }
};

// Fixture that supplies only sampleMeta, so every picture and font is absent.
class AssetsGeometry : public ::testing::Test
{
protected:
    // Declared before assets, so it is constructed first and its lookup is ready when Assets reads
    // meta_json.
    FakeResources resources { { { "meta_json", sampleMeta } } };
    Assets assets { resources.lookup() };
};

// Maps canvas x to content x at the shipped 2/3 board scale, plus the 24-unit left offset.
float contentX (float canvasX) { return canvasX * 2.0f / 3.0f + 24.0f; }

// ---------------------------------------------------------------------------------------
struct BoardPointCase
{
    float slot;
    float expectedX; // content x of the crop origin at that slot
};

// Names the case in gtest failure output.
void PrintTo (const BoardPointCase& c, std::ostream* os) { *os << "slot " << c.slot; }

class BoardPointAtSlot : public AssetsGeometry, public ::testing::WithParamInterface<BoardPointCase>
{
};

TEST_P (BoardPointAtSlot, placesTheCropOriginWhereTheSlotsSay)
{
    const auto p = kui::boardPoint (assets, { 1024.0f, 177.0f }, GetParam().slot);
    EXPECT_NEAR (p.x, GetParam().expectedX, 0.01f);
    // Every slot offset has y 0, so y is the same at every slot: 177 × 2/3 + 92 = 210.
    EXPECT_NEAR (p.y, 177.0f * 2.0f / 3.0f + 92.0f, 0.01f);
}

// At slot 0 the crop origin sits at 1024 - 793.2149 = 230.785 canvas x, which is 230.785 × 2/3 +
// 24 = 177.86. Slot 2.5 lands halfway between ±158.643, i.e. offset 0. Slots above 5 stay at the
// last slot, slots below 0 continue the first step, and fractional slots interpolate linearly.
INSTANTIATE_TEST_SUITE_P (
    Slots, BoardPointAtSlot,
    ::testing::Values (BoardPointCase { 0.0f, 177.86f },
                       BoardPointCase { 1.0f, contentX (1024.0f - 475.929f) },
                       BoardPointCase { 2.5f, contentX (1024.0f) },                          // halfway between 2 and 3
                       BoardPointCase { 5.0f, contentX (1024.0f + 793.2149f) },
                       BoardPointCase { 5.3f, contentX (1024.0f + 793.2149f) },              // stays at slot 5
                       BoardPointCase { 7.0f, contentX (1024.0f + 793.2149f) },
                       BoardPointCase { -0.3f, 177.86f - 0.3f * contentStep },               // continues the first step
                       BoardPointCase { 3.25f, contentX (1024.0f + 158.643f + 0.25f * slotStep) }),
                          [] (const auto& test) { return testname::value ("Slot", test.param.slot); });

// The rest hull's box is 1285.9 - 1042.1 = 243.8 wide and 612.7 - 205.5 = 407.2 high in canvas
// units. Its top-left corner goes through boardPoint, while its size is only scaled by 2/3.
TEST_F (AssetsGeometry, pedalBoundsIsTheRestHullPlacedAtTheSlot)
{
    for (const float slot : { 0.0f, 2.5f, 5.0f })
    {
        const auto b = kui::pedalBounds (assets, slot);
        const auto topLeft = kui::boardPoint (assets, { 1042.1f, 205.5f }, slot);
        EXPECT_NEAR (b.getX(), topLeft.x, 1e-3f);
        EXPECT_NEAR (b.getY(), topLeft.y, 1e-3f);
        EXPECT_NEAR (b.getWidth(), 243.8f * 2.0f / 3.0f, 0.01f);
        EXPECT_NEAR (b.getHeight(), 407.2f * 2.0f / 3.0f, 0.01f);
    }
}

// ---------------------------------------------------------------------------------------
struct PoseCase
{
    const char* description;
    // Passed to poseWeights as given, including values outside their ranges.
    float lift, tiltX, tiltY;
    std::map<int, float> expected; // frame -> weight; all other frames 0
};

void PrintTo (const PoseCase& c, std::ostream* os) { *os << c.description; }

class PoseWeights : public ::testing::TestWithParam<PoseCase>
{
};

// Every frame is checked, and frames missing from expected must be 0 within 5e-4.
TEST_P (PoseWeights, putTheLiftOnTheNearestPoses)
{
    const auto& c = GetParam();
    const auto w = kui::poseWeights (c.lift, c.tiltX, c.tiltY);
    for (int f = 0; f < Assets::numFrames; ++f)
    {
        const auto it = c.expected.find (f);
        EXPECT_NEAR (w[(size_t) f], it == c.expected.end() ? 0.0f : it->second, 5e-4f)
            << "frame " << Assets::frameName (f);
    }
}

// Cubed bilinear weights at fx = fy = 0.25, normalised.
constexpr float a3 = 0.5625f * 0.5625f * 0.5625f, b3 = 0.1875f * 0.1875f * 0.1875f,
                e3 = 0.0625f * 0.0625f * 0.0625f, sum3 = a3 + 2 * b3 + e3;

// Frames are numbered 1 + 5 × row + column, with tiltY picking the row and tiltX the column, so
// g22 is 13 and g24 is 15. Clamping -4 and 9 gives column 0 and row 4, i.e. g40 = 21. At tilt
// -0.875 the grid position is 0.25 from g00 on both axes. The bilinear weights 0.5625, 0.1875,
// 0.1875 and 0.0625, cubed and normalised, leave 0.930 on g00. A tilt of -0.25 sits halfway
// between g21 and g22, so a 0.8 lift gives 0.4 to each and rest keeps 0.2.
INSTANTIATE_TEST_SUITE_P (
    Poses, PoseWeights,
    ::testing::Values (
        PoseCase { "no lift is the rest picture", 0.0f, 0.4f, -0.7f, { { 0, 1.0f } } },
        PoseCase { "a lift within 0.0005 adds no pose", 0.0005f, 0.0f, 0.0f, { { 0, 0.9995f } } },
        PoseCase { "full lift, no tilt is g22", 1.0f, 0.0f, 0.0f, { { 13, 1.0f } } },
        PoseCase { "full tilt up-left is g00", 1.0f, -1.0f, -1.0f, { { 1, 1.0f } } },
        PoseCase { "full tilt down-right is g44", 1.0f, 1.0f, 1.0f, { { 25, 1.0f } } },
        PoseCase { "tilt right only is g24", 1.0f, 1.0f, 0.0f, { { 15, 1.0f } } },
        PoseCase { "half lift shares rest and g22", 0.5f, 0.0f, 0.0f, { { 0, 0.5f }, { 13, 0.5f } } },
        PoseCase { "values outside the ranges are clamped", 3.0f, -4.0f, 9.0f, { { 21, 1.0f } } },
        PoseCase { "the nearest pose takes 93 %", 1.0f, -0.875f, -0.875f,
                   { { 1, 0.930f }, { 2, b3 / sum3 }, { 6, b3 / sum3 }, { 7, e3 / sum3 } } },
        PoseCase { "between columns the lift is shared", 0.8f, -0.25f, 0.0f,
                   { { 0, 0.2f }, { 12, 0.4f }, { 13, 0.4f } } }),
                          [] (const auto& test) { return testname::words (test.param.description); });

TEST (PoseWeightsSum, isOneAndNeverNegativeAcrossTheWholeRange)
{
    // Lift and tilts run past their ranges so that clamping is covered too. The weights must sum
    // to 1 within 1e-5, and none may be negative.
    for (float lift = -0.5f; lift <= 1.5f; lift += 0.125f)
        for (float tx = -1.3f; tx <= 1.3f; tx += 0.1f)
            for (float ty = -1.3f; ty <= 1.3f; ty += 0.1f)
            {
                const auto w = kui::poseWeights (lift, tx, ty);
                EXPECT_NEAR (std::accumulate (w.begin(), w.end(), 0.0f), 1.0f, 1e-5f);
                for (const float v : w)
                    ASSERT_GE (v, 0.0f) << lift << " " << tx << " " << ty;
            }
}

// ---------------------------------------------------------------------------------------
TEST_F (AssetsGeometry, blendOfRestAloneIsTheRestRecord)
{
    // Value-initialised, so every frame but rest has weight 0.
    Weights w {};
    w[0] = 1.0f;
    const auto g = kui::blendGeometry (assets, w);
    const auto& rest = assets.frames[0];
    // Exact equality: a weight of 1 with all others 0 must reproduce rest's numbers without
    // rounding.
    for (size_t k = 0; k < 3; ++k)
    {
        EXPECT_EQ (g.knobs[k].c, rest.knobs[k].c);
        EXPECT_EQ (g.knobs[k].ux, rest.knobs[k].ux);
        EXPECT_EQ (g.knobs[k].uz, rest.knobs[k].uz);
        EXPECT_EQ (g.knobs[k].base, rest.knobs[k].base);
        EXPECT_EQ (g.knobs[k].rOuter, rest.knobs[k].rOuter);
    }
    EXPECT_FLOAT_EQ (g.knobs[0].rOuter, 32.22f);
    EXPECT_FLOAT_EQ (g.fsRadius, 38.21f);
    EXPECT_EQ (g.screen, rest.screen);
    EXPECT_EQ (g.led, rest.led);
    EXPECT_EQ (g.fsCentre, rest.fsCentre);
    EXPECT_EQ (g.hullBounds, rest.hullBounds);
}

TEST_F (AssetsGeometry, evenBlendOfRestAndG22IsHalfwayButKeepsTheRestHull)
{
    // Half lift without tilt weights rest and g22 by 0.5 each, so every blended value is their
    // mean, e.g. rOuter (32.22 + 40) / 2 = 36.11.
    const auto w = kui::poseWeights (0.5f, 0.0f, 0.0f);
    const auto g = kui::blendGeometry (assets, w);
    EXPECT_NEAR (g.knobs[0].rOuter, (32.22f + 40.0f) / 2, 1e-4f);
    EXPECT_NEAR (g.knobs[2].rOuter, (25.95f + 30.0f) / 2, 1e-4f);
    EXPECT_NEAR (g.fsRadius, (38.21f + 42.0f) / 2, 1e-4f);
    EXPECT_NEAR (g.knobs[0].c.y, (321.23f + 300.0f) / 2, 1e-3f);
    EXPECT_NEAR (g.screen[3].x, (1073.3f + 1072.0f) / 2, 1e-3f);
    EXPECT_NEAR (g.led.y, (492.38f + 470.0f) / 2, 1e-3f);
    // The hull box stays rest's both at half weight and, below, with all the weight on g22.
    EXPECT_EQ (g.hullBounds, assets.frames[0].hullBounds);

    Weights lifted {};
    // All the weight goes to g22, at index 13.
    lifted[13] = 1.0f;
    EXPECT_EQ (kui::blendGeometry (assets, lifted).hullBounds, assets.frames[0].hullBounds);
}

// ---------------------------------------------------------------------------------------
TEST_F (AssetsGeometry, framesAreReadByNameWithTheHullReducedToItsBox)
{
    // Frames are looked up by name, so g22 lands at index 13 even though the file lists it first.
    // Rest's eight hull points reduce to their box, from (1042.1, 205.5) to (1285.9, 612.7).
    const auto& rest = assets.frames[0];
    EXPECT_EQ (rest.knobs[0].c, juce::Point<float> (1107.27f, 321.23f));
    EXPECT_EQ (rest.knobs[0].uz, juce::Point<float> (-0.10f, 16.88f));
    EXPECT_FLOAT_EQ (rest.knobs[2].rOuter, 25.95f);
    EXPECT_EQ (rest.screen[0], juce::Point<float> (1072.5f, 301.2f));
    EXPECT_EQ (rest.screen[2], juce::Point<float> (1254.7f, 225.6f));
    EXPECT_EQ (rest.fsCentre, juce::Point<float> (1164.0f, 510.15f));
    EXPECT_NEAR (rest.hullBounds.getX(), 1042.1f, 1e-3f);
    EXPECT_NEAR (rest.hullBounds.getY(), 205.5f, 1e-3f);
    EXPECT_NEAR (rest.hullBounds.getWidth(), 243.8f, 1e-3f);
    EXPECT_NEAR (rest.hullBounds.getHeight(), 407.2f, 1e-3f);

    EXPECT_FLOAT_EQ (assets.frames[13].fsRadius, 42.0f);
    EXPECT_EQ (assets.frames[13].knobs[2].c, juce::Point<float> (1164.0f, 360.0f));

    // frames absent from the file keep their defaults
    EXPECT_EQ (assets.frames[1].knobs[0].c, juce::Point<float>());
    // Defaults for a frame the file leaves out: knob centre at the origin, rOuter 20 and fsRadius
    // 10.
    EXPECT_FLOAT_EQ (assets.frames[1].knobs[0].rOuter, 20.0f);
    EXPECT_FLOAT_EQ (assets.frames[25].fsRadius, 10.0f);

    // The first two crop numbers set cropOrigin, and slots are read as points.
    EXPECT_EQ (assets.cropOrigin, juce::Point<float> (1024.0f, 177.0f));
    EXPECT_EQ (assets.slots[5], juce::Point<float> (793.2149f, 0.0f));
}

// canvasScale comes out as 1552 / canvas width: 2328 gives 2/3 and 1164 gives 4/3. A zero width or
// a canvas that is not an array falls back to 2328 × 828.
TEST (AssetsLoading, theFilesCanvasSetsTheBoardScaleAndAMissingOneKeepsTheShippedCanvas)
{
    const struct { const char* description; const char* json; juce::Point<float> canvas; float scale; } cases[] = {
        { "half the canvas", R"({"canvas": [1164, 414], "crop": [300, 60]})", { 1164.0f, 414.0f }, 4.0f / 3.0f },
        { "none", R"({"crop": [300, 60]})", { 2328.0f, 828.0f }, 2.0f / 3.0f },
        { "a zero width", R"({"canvas": [0, 414], "crop": [300, 60]})", { 2328.0f, 828.0f }, 2.0f / 3.0f },
        { "not a size", R"({"canvas": "wide", "crop": [300, 60]})", { 2328.0f, 828.0f }, 2.0f / 3.0f },
    };
    for (const auto& c : cases)
    {
        const FakeResources r { { { "meta_json", c.json } } };
        const Assets assets (r.lookup());
        EXPECT_EQ (assets.canvasSize, c.canvas) << c.description;
        EXPECT_NEAR (assets.canvasScale(), c.scale, 1.0e-6f) << c.description;
        // The canvas spans the board's width, whatever its size: a canvas point goes to point x scale + (24, 92).
        const auto corner = kui::boardPoint (assets, { 300.0f, 60.0f }, 0.0f);
        EXPECT_NEAR (corner.x, 300.0f * c.scale + 24.0f, 1.0e-3f) << c.description;
        EXPECT_NEAR (corner.y, 60.0f * c.scale + 92.0f, 1.0e-3f) << c.description;
    }
}

struct FrameNameCase
{
    int frame;
    const char* name;
};

void PrintTo (const FrameNameCase& c, std::ostream* os) { *os << c.name; }

class FrameNames : public ::testing::TestWithParam<FrameNameCase>
{
};

// Frame f, counting from 1, is named g followed by the row (f - 1) / 5 and the column (f - 1) % 5,
// e.g. 6 gives g10 and 13 gives g22.
TEST_P (FrameNames, followRowThenColumn)
{
    EXPECT_EQ (Assets::frameName (GetParam().frame), juce::String (GetParam().name));
}

// Row-then-column order puts g04 at 5, with g10 right after it at 6.
INSTANTIATE_TEST_SUITE_P (Frames, FrameNames,
                          ::testing::Values (FrameNameCase { 0, "rest" }, FrameNameCase { 1, "g00" },
                                             FrameNameCase { 5, "g04" }, FrameNameCase { 6, "g10" },
                                             FrameNameCase { 13, "g22" }, FrameNameCase { 21, "g40" },
                                             FrameNameCase { 25, "g44" }),
                          [] (const auto& test) { return std::string (test.param.name); });

// ---------------------------------------------------------------------------------------
TEST (AssetsLoading, withNoResourcesKeepsEveryDefault)
{
    // An empty FakeResources makes every lookup fail.
    const FakeResources none;
    const Assets assets (none.lookup());

    for (const auto& t : assets.typefaces)
        EXPECT_EQ (t, nullptr);
    for (const auto& pedal : assets.frameData)
        for (const auto& frame : pedal)
            EXPECT_TRUE (frame.isEmpty());
    // The frame size defaults to 358 × 566 when no rest picture is found.
    EXPECT_EQ (assets.frameWidth, 358);
    EXPECT_EQ (assets.frameHeight, 566);
    EXPECT_FALSE (assets.board.isValid());
    for (const auto& f : assets.frames)
    {
        EXPECT_FLOAT_EQ (f.knobs[1].rOuter, 20.0f);
        EXPECT_FLOAT_EQ (f.fsRadius, 10.0f);
        EXPECT_TRUE (f.hullBounds.isEmpty());
    }
    EXPECT_EQ (assets.slots[3], juce::Point<float>());

    // fonts fall back to the default typeface at the requested height
    const auto font = kui::makeFont (assets, 0, 17.0f);
    EXPECT_FLOAT_EQ (font.getHeight(), 17.0f);
    EXPECT_NE (font.getTypefacePtr(), nullptr);
}

// Only pedal 0's rest picture is decoded, to get the frame size. Other frames are kept as pointers
// to their bytes, so junk that could not decode still loads.
TEST (AssetsLoading, storesFramePointersWithoutDecodingAndProbesOnlyPedalZerosRest)
{
    // a 3 x 2 PNG as pedal 0's rest picture; every other frame is junk that would not decode
    juce::Image probe (juce::Image::ARGB, 3, 2, true);
    juce::MemoryOutputStream png;
    juce::PNGImageFormat().writeImageToStream (probe, png);

    FakeResources r;
    // The map's copy is what Assets sees, so comparing against this string's data() shows the
    // bytes are referenced, not copied.
    r.files["p0_rest_png"] = std::string (static_cast<const char*> (png.getData()), png.getDataSize());
    r.files["p4_g31_png"] = "not a picture";
    r.files["p5_g44_png"] = "x";
    const Assets assets (r.lookup());

    // The 3 × 2 size can only come from decoding p0_rest_png.
    EXPECT_EQ (assets.frameWidth, 3);
    EXPECT_EQ (assets.frameHeight, 2);
    EXPECT_EQ (assets.frameData[0][0].data, r.files["p0_rest_png"].data());
    // Index 17 is g31 (1 + 3 × 5 + 1). Its junk bytes are kept as found: 13 bytes for "not a
    // picture".
    EXPECT_EQ (assets.frameData[4][17].data, r.files["p4_g31_png"].data());
    EXPECT_EQ (assets.frameData[4][17].size, 13u);
    EXPECT_EQ (assets.frameData[5][25].size, 1u);
    // g30 of pedal 4 was not supplied, so its entry stays empty.
    EXPECT_TRUE (assets.frameData[4][16].isEmpty());
}

// ---------------------------------------------------------------------------------------
struct MalformedCase
{
    const char* description;
    const char* json;
};

void PrintTo (const MalformedCase& c, std::ostream* os) { *os << c.description; }

class MalformedMeta : public ::testing::TestWithParam<MalformedCase>
{
};

// Whatever the file holds, present numbers are read, missing ones are 0 and radii keep
// their defaults; nothing is read past the elements that exist.
TEST_P (MalformedMeta, readsWhatIsPresentAndZeroForTheRest)
{
    // Only frames and slots from index 1 on are checked, plus rest fields that no case sets, so
    // the assertions hold for every file below.
    const FakeResources r { { { "meta_json", GetParam().json } } };
    const Assets assets (r.lookup());
    const auto& rest = assets.frames[0];

    for (int f = 1; f < Assets::numFrames; ++f)
        EXPECT_FLOAT_EQ (assets.frames[(size_t) f].fsRadius, 10.0f);
    for (int i = 1; i < Assets::numSlots; ++i)
        EXPECT_EQ (assets.slots[(size_t) i], juce::Point<float>());
    EXPECT_FLOAT_EQ (rest.knobs[1].rOuter, 20.0f);
    EXPECT_EQ (rest.knobs[2].c, juce::Point<float>());
    EXPECT_EQ (rest.screen[3], juce::Point<float>());
}

// Each case breaks the file in a different way: unparsable text, the wrong top-level kind, wrong
// value kinds, arrays that are too short, and strings or nulls where numbers belong.
INSTANTIATE_TEST_SUITE_P (
    Files, MalformedMeta,
    ::testing::Values (
        MalformedCase { "empty text", "" },
        MalformedCase { "not JSON", "{{{ frames" },
        MalformedCase { "an array at the top", "[1, 2, 3]" },
        MalformedCase { "wrong kinds everywhere", R"({"slots": "six", "crop": {"x": 1}, "frames": [1, 2]})" },
        MalformedCase { "short arrays",
                        R"({"slots": [[5]], "crop": [1024],
                            "frames": {"rest": {"knobs": [{"c": [7]}], "screen": [[1, 2]],
                                                "led": [], "fs": {"c": [3]}, "hull": [[1, 2], [4]]}}})" },
        MalformedCase { "strings and nulls for numbers",
                        R"({"slots": [["a", null]], "frames": {"rest": {"knobs": [{"c": ["x", "y"], "rOuter": null}],
                            "fs": {"r": "big"}, "hull": "none"}}})" }),
                          [] (const auto& test) { return testname::words (test.param.description); });

TEST (MalformedMetaValues, shortArraysKeepTheNumbersThatArePresent)
{
    // Missing coordinates read as 0: crop [1024] gives (1024, 0) and knob c [7] gives (7, 0). The
    // hull points (1, 2) and (4, 0) give a box at x 1, y 0, 3 wide and 2 high. fs has no r, so its
    // radius stays 10.
    const FakeResources r { { { "meta_json",
                                R"({"slots": [[5]], "crop": [1024],
                                    "frames": {"rest": {"knobs": [{"c": [7], "rOuter": 33}], "screen": [[1, 2]],
                                                        "fs": {"c": [3]}, "hull": [[1, 2], [4]]}}})" } } };
    const Assets assets (r.lookup());
    const auto& rest = assets.frames[0];
    // slots [[5]] fills only the x of slot 0.
    EXPECT_EQ (assets.slots[0], juce::Point<float> (5.0f, 0.0f));
    EXPECT_EQ (assets.cropOrigin, juce::Point<float> (1024.0f, 0.0f));
    EXPECT_EQ (rest.knobs[0].c, juce::Point<float> (7.0f, 0.0f));
    EXPECT_FLOAT_EQ (rest.knobs[0].rOuter, 33.0f);
    EXPECT_EQ (rest.screen[0], juce::Point<float> (1.0f, 2.0f));
    EXPECT_EQ (rest.fsCentre, juce::Point<float> (3.0f, 0.0f));
    EXPECT_FLOAT_EQ (rest.fsRadius, 10.0f);
    EXPECT_EQ (rest.hullBounds, juce::Rectangle<float> (1.0f, 0.0f, 3.0f, 2.0f));
}

} // namespace
