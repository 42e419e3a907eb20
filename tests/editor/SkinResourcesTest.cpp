// The compiled-in skin: every resource present with its size, the shared assets object,
// and a geometry file that agrees with itself and with the pictures.
#include "editor/Assets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
using kui::Assets;

// Joins a pedal index and a frame name into a resource key, so pedal 2 with frame name F looks up
// "p2_F_png".
juce::String resourceName (int pedal, int frame)
{
    return "p" + juce::String (pedal) + "_" + Assets::frameName (frame) + "_png";
}

// Reads the embedded meta_json bytes with their explicit size, so no terminating zero is needed. A
// parse failure yields a void var, which the first geometry test's isObject assertion catches.
juce::var metaJson()
{
    const auto meta = Assets::findResource ("meta_json");
    return juce::JSON::parse (juce::String::fromUTF8 (static_cast<const char*> (meta.data), (int) meta.size));
}

// Euclidean length of a knob axis vector, used to compare how long the ux and uz axes are.
float length (juce::Point<float> v) { return std::hypot (v.x, v.y); }

// ---------------------------------------------------------------------------------------
TEST (SkinResources, allPedalPicturesArePresentAndDecodeTo358By566WithAlpha)
{
    // Every pedal and frame pair must have its own picture. ASSERT ends the test at the first
    // missing or undecodable one, since the later checks would read an empty image.
    for (int p = 0; p < Assets::numPedals; ++p)
        for (int f = 0; f < Assets::numFrames; ++f)
        {
            const auto name = resourceName (p, f);
            const auto r = Assets::findResource (name.toRawUTF8());
            ASSERT_FALSE (r.isEmpty()) << name;
            // Decodes straight from the compiled-in bytes. 358 by 566 is the same size as
            // assets->frameWidth and frameHeight below and the crop rectangle in the layout test.
            const auto image = juce::ImageFileFormat::loadFrom (r.data, r.size);
            ASSERT_TRUE (image.isValid()) << name;
            EXPECT_EQ (image.getWidth(), 358) << name;
            EXPECT_EQ (image.getHeight(), 566) << name;
            EXPECT_TRUE (image.hasAlphaChannel()) << name;
        }
}

TEST (SkinResources, boardFontsAndGeometryArePresent)
{
    const auto board = Assets::findResource ("board_png");
    ASSERT_FALSE (board.isEmpty());
    const auto image = juce::ImageFileFormat::loadFrom (board.data, board.size);
    // 2328 by 828 matches the "canvas" size recorded in meta_json, checked in
    // hasEveryKeyOfEveryFrame.
    EXPECT_EQ (image.getWidth(), 2328);
    EXPECT_EQ (image.getHeight(), 828);

    for (const auto* name : { "BricolageGrotesqueExtraBold_ttf", "BricolageGrotesqueBold_ttf",
                              "JetBrainsMonoRegular_ttf", "JetBrainsMonoSemiBold_ttf", "meta_json" })
        EXPECT_FALSE (Assets::findResource (name).isEmpty()) << name;

    // An unknown name and the empty name both come back as an empty resource, so callers test
    // isEmpty rather than expect a failure.
    EXPECT_TRUE (Assets::findResource ("p6_rest_png").isEmpty());
    EXPECT_TRUE (Assets::findResource ("").isEmpty());
}

// ---------------------------------------------------------------------------------------
TEST (SharedAssets, holdersShareOneObjectThatGoesWithTheLastAndLoadsAgain)
{
    // Two calls while a holder is alive must return the same object.
    auto first = Assets::get();
    auto second = Assets::get();
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first.get(), second.get());

    // The weak_ptr watches the object without keeping it alive. It expires only after both holders
    // let go, which shows that nothing else inside Assets keeps a reference.
    const std::weak_ptr<Assets> watch = first;
    first.reset();
    EXPECT_FALSE (watch.expired()); // the second holder keeps it
    second.reset();
    EXPECT_TRUE (watch.expired());

    // A new get after expiry builds a fresh object: watch stays expired, and frameData[5][25] is
    // filled again, so loading runs anew rather than reviving the old instance.
    const auto third = Assets::get();
    ASSERT_NE (third, nullptr);
    EXPECT_TRUE (watch.expired());
    EXPECT_FALSE (third->frameData[5][25].isEmpty());
    EXPECT_EQ (Assets::get().get(), third.get());
}

TEST (SharedAssets, loadTheFourTypefacesInOrderAndTheBoard)
{
    const auto assets = Assets::get();

    // The expected family and style for each typeface index, in the order typefaces and makeFont
    // index them.
    const struct
    {
        const char* family;
        const char* style;
    } expected[] = { { "Bricolage Grotesque", "ExtraBold" },
                     { "Bricolage Grotesque", "Bold" },
                     { "JetBrains Mono", "Regular" },
                     { "JetBrains Mono", "SemiBold" } };

    for (int i = 0; i < Assets::numTypefaces; ++i)
    {
        const auto& t = assets->typefaces[(size_t) i];
        ASSERT_NE (t, nullptr) << i;
        EXPECT_TRUE (t->getName().startsWith (expected[i].family)) << t->getName();
        // Spaces and hyphens are stripped so styles reported as "Extra Bold" or "Semi-Bold" still
        // match "ExtraBold" and "SemiBold".
        EXPECT_TRUE (t->getStyle().removeCharacters (" -").containsIgnoreCase (expected[i].style))
            << i << ": " << t->getStyle();

        // makeFont with index i must use typefaces[i] itself at the requested height, not an equal
        // copy.
        const auto font = kui::makeFont (*assets, i, 22.0f);
        EXPECT_FLOAT_EQ (font.getHeight(), 22.0f);
        EXPECT_EQ (font.getTypefacePtr().get(), t.get());
    }

    EXPECT_EQ (assets->frameWidth, 358);
    EXPECT_EQ (assets->frameHeight, 566);
    EXPECT_EQ (assets->board.getWidth(), 2328);
    EXPECT_EQ (assets->board.getHeight(), 828);
}

// ---------------------------------------------------------------------------------------
TEST (SkinGeometryFile, hasEveryKeyOfEveryFrame)
{
    const auto root = metaJson();
    ASSERT_TRUE (root.isObject());

    // A JSON number parses as int or double depending on its digits, so either is accepted. The
    // bool sums are nonzero when one of the two checks holds.
    const auto pairOk = [] (const juce::var& v)
    { return v.isArray() && v.size() == 2 && v[0].isDouble() + v[0].isInt() && v[1].isDouble() + v[1].isInt(); };

    for (int f = 0; f < Assets::numFrames; ++f)
    {
        const auto name = Assets::frameName (f);
        // Frames are keyed by their frame name under "frames". A missing key gives a void var,
        // which fails isObject.
        const auto frame = root["frames"][juce::Identifier (name)];
        ASSERT_TRUE (frame.isObject()) << name;

        const auto knobs = frame["knobs"];
        // Exactly three knobs, each with four coordinate pairs and two scalar sizes. The screen
        // has four corners and the hull eight points.
        ASSERT_TRUE (knobs.isArray() && knobs.size() == 3) << name;
        for (int k = 0; k < 3; ++k)
        {
            for (const auto* key : { "c", "ux", "uz", "base" })
                EXPECT_TRUE (pairOk (knobs[k][key])) << name << " knob " << k << " " << key;
            EXPECT_TRUE (knobs[k]["rOuter"].isDouble() || knobs[k]["rOuter"].isInt()) << name;
            EXPECT_TRUE (knobs[k]["s"].isDouble() || knobs[k]["s"].isInt()) << name;
        }

        ASSERT_TRUE (frame["screen"].isArray() && frame["screen"].size() == 4) << name;
        for (int i = 0; i < 4; ++i)
            EXPECT_TRUE (pairOk (frame["screen"][i])) << name;
        EXPECT_TRUE (pairOk (frame["led"])) << name;
        EXPECT_TRUE (pairOk (frame["fs"]["c"])) << name;
        EXPECT_TRUE (frame["fs"]["r"].isDouble() || frame["fs"]["r"].isInt()) << name;
        ASSERT_TRUE (frame["hull"].isArray() && frame["hull"].size() == 8) << name;
        for (int i = 0; i < 8; ++i)
            EXPECT_TRUE (pairOk (frame["hull"][i])) << name;
    }

    // With the crop origin 1024,177 and pictures of 358 by 566, 1024 + 358 = 1382 and 177 + 566 =
    // 743. So entries 2 and 3 are the crop's far edges, consistent with the picture size.
    EXPECT_EQ (root["crop"].size(), 4);
    EXPECT_EQ ((int) root["crop"][2], 1382);
    EXPECT_EQ ((int) root["crop"][3], 743);
    EXPECT_EQ ((int) root["canvas"][0], 2328);
    EXPECT_EQ ((int) root["canvas"][1], 828);
}

TEST (SkinGeometryFile, slotsAreEvenlySpacedAndCentredAndTheCropMatchesTheFrames)
{
    const auto assets = Assets::get();
    for (int i = 0; i < Assets::numSlots; ++i)
    {
        // The 2.5 offset spaces slots 317.286 apart, starting at -793.215 for slot 0 and reaching
        // +793.215 for slot 5, all on y = 0.
        EXPECT_NEAR (assets->slots[(size_t) i].x, (i - 2.5f) * 317.286f, 2e-3f) << i;
        EXPECT_EQ (assets->slots[(size_t) i].y, 0.0f);
    }
    EXPECT_EQ (assets->cropOrigin, juce::Point<float> (1024.0f, 177.0f));
    // Pins where boardPoint puts the crop origin when its last argument is 0.0f, tying the board
    // mapping to the crop.
    EXPECT_NEAR (kui::boardPoint (*assets, assets->cropOrigin, 0.0f).x, 177.86f, 0.01f);
}

TEST (SkinGeometryFile, restHullIsTheBoxTheLayoutIsBuiltAround)
{
    const auto assets = Assets::get();
    // The hull bounds of frame 0 are checked with looser tolerance on height than on position.
    const auto hull = assets->frames[0].hullBounds;
    EXPECT_NEAR (hull.getX(), 1042.1f, 3.0f);
    EXPECT_NEAR (hull.getY(), 205.5f, 3.0f);
    EXPECT_NEAR (hull.getWidth(), 243.8f, 4.0f);
    EXPECT_NEAR (hull.getHeight(), 407.2f, 6.0f);
}

// Every frame: the parts are where the layout expects them and inside its picture.
TEST (SkinGeometryFile, everyFrameIsLaidOutConsistentlyInsideTheCrop)
{
    const auto assets = Assets::get();
    // The pictures' area in canvas coordinates: the crop origin plus the 358 by 566 picture size.
    const juce::Rectangle<float> crop (1024.0f, 177.0f, 358.0f, 566.0f);

    for (int f = 0; f < Assets::numFrames; ++f)
    {
        SCOPED_TRACE (Assets::frameName (f).toStdString());
        const auto& g = assets->frames[(size_t) f];

        for (const auto& k : g.knobs)
        {
            // the hit radius covers the whole face, which is seen from above
            EXPECT_GE (k.rOuter, length (k.ux));
            EXPECT_GE (k.rOuter, length (k.uz));
            // uz must be shorter than ux but more than half of it, since the face is foreshortened
            // when seen from above. uz.y must be positive and ux.x must point right.
            EXPECT_GT (length (k.uz), 0.5f * length (k.ux));
            EXPECT_LT (length (k.uz), length (k.ux));
            EXPECT_GT (k.uz.y, 0.0f);
            EXPECT_GT (k.ux.x, 0.0f);
            EXPECT_TRUE (crop.contains (k.c));
            EXPECT_TRUE (crop.reduced (1.0f).contains (k.c - k.uz)); // the zero mark
        }
        // The order across is knob 0, knob 2, knob 1. Knob 2 sits lower and is smaller than knob
        // 0.
        EXPECT_LT (g.knobs[0].c.x, g.knobs[2].c.x);
        EXPECT_LT (g.knobs[2].c.x, g.knobs[1].c.x);
        EXPECT_GT (g.knobs[2].c.y, std::max (g.knobs[0].c.y, g.knobs[1].c.y));
        EXPECT_LT (length (g.knobs[2].ux), length (g.knobs[0].ux));

        // screen corners: bottom-left, bottom-right, top-right, top-left
        const auto& s = g.screen;
        // Bottom corners lie below their top corners, and the whole screen lies above knobs 0 and
        // 1.
        EXPECT_LT (s[0].x, s[1].x);
        EXPECT_LT (s[3].x, s[2].x);
        EXPECT_GT (s[0].y, s[3].y);
        EXPECT_GT (s[1].y, s[2].y);
        for (const auto& corner : s)
            EXPECT_TRUE (crop.contains (corner));
        EXPECT_LT (std::max (s[0].y, s[1].y), std::min (g.knobs[0].c.y, g.knobs[1].c.y));

        // LED above the footswitch, both below the knobs
        EXPECT_GT (g.led.y, g.knobs[2].c.y);
        EXPECT_LT (g.led.y, g.fsCentre.y);
        // A footswitch radius above 10 canvas pixels keeps it a usable target.
        EXPECT_GT (g.fsRadius, 10.0f);
        EXPECT_TRUE (crop.contains (g.led));
        EXPECT_TRUE (crop.contains (g.fsCentre));
    }
}

TEST (SkinGeometryFile, liftedPosesRiseAndTiltTowardsTheirRowAndColumn)
{
    const auto assets = Assets::get();
    const auto& rest = assets->frames[0];
    // Frames 1 to 25 form a five by five grid read row by row, frame 1 + 5·row + column. Frame 13
    // = 1 + 5·2 + 2 is the centre.
    const auto& g22 = assets->frames[13];

    // g22 is the rest pose raised by about 22 canvas pixels
    for (size_t k = 0; k < 3; ++k)
    {
        EXPECT_NEAR (g22.knobs[k].c.x, rest.knobs[k].c.x, 0.5f);
        EXPECT_NEAR (rest.knobs[k].c.y - g22.knobs[k].c.y, 22.0f, 3.0f);
    }
    EXPECT_NEAR (rest.fsCentre.y - g22.fsCentre.y, 22.0f, 3.0f);

    for (int r = 0; r < 5; ++r)
    {
        // Column 0 and column 4 of each row must sit more than 8 pixels either side of the centre
        // pose, with knob 0's ux tilted in opposite directions.
        const auto& left = assets->frames[(size_t) (1 + 5 * r)];
        const auto& right = assets->frames[(size_t) (5 + 5 * r)];
        EXPECT_LT (left.knobs[0].c.x, g22.knobs[0].c.x - 8.0f) << r;
        EXPECT_GT (right.knobs[0].c.x, g22.knobs[0].c.x + 8.0f) << r;
        EXPECT_LT (left.knobs[0].ux.y * right.knobs[0].ux.y, 0.0f) << r; // tilted opposite ways
    }
    for (int c = 0; c < 5; ++c)
    {
        // In each column the top row frame (1 + c) has a smaller uz.y than the centre, and the
        // bottom row frame (21 + c) a larger one.
        const auto& top = assets->frames[(size_t) (1 + c)];
        const auto& bottom = assets->frames[(size_t) (21 + c)];
        EXPECT_LT (top.knobs[0].uz.y, g22.knobs[0].uz.y) << c;
        EXPECT_GT (bottom.knobs[0].uz.y, g22.knobs[0].uz.y) << c;
    }
}

// The pictures and the geometry describe the same pedal: inside the outline the pedal is
// solid, outside it there is no more than its soft shadow, which is gone at the border.
TEST (SkinGeometryFile, landsOnThePicturesOfEveryPedal)
{
    const auto assets = Assets::get();
    const auto origin = assets->cropOrigin;

    for (int p = 0; p < Assets::numPedals; ++p)
        for (int f = 0; f < Assets::numFrames; ++f)
        {
            SCOPED_TRACE (resourceName (p, f).toStdString());
            // Each pedal's frame is decoded again from its raw bytes, so the check covers the data
            // that is drawn.
            const auto& d = assets->frameData[(size_t) p][(size_t) f];
            const auto image = juce::ImageFileFormat::loadFrom (d.data, d.size);
            ASSERT_TRUE (image.isValid());
            // Canvas coordinates minus the crop origin, rounded, give the picture pixel. For
            // example, canvas (1100, 300) reads pixel (76, 123).
            const auto alphaAt = [&] (juce::Point<float> canvas)
            {
                const auto q = (canvas - origin).roundToInt();
                return image.getPixelAt (q.x, q.y).getAlpha();
            };

            const auto& g = assets->frames[(size_t) f];
            for (const auto& k : g.knobs)
                EXPECT_EQ (alphaAt (k.c), 255);
            // The midpoint of opposite corners 0 and 2 lies inside the screen quad.
            EXPECT_EQ (alphaAt ((g.screen[0] + g.screen[2]) * 0.5f), 255);
            EXPECT_EQ (alphaAt (g.led), 255);
            EXPECT_EQ (alphaAt (g.fsCentre), 255);

            // just inside the outline is pedal; just outside it at most soft shadow
            const auto& hull = g.hullBounds;
            // Points 14 and 16 pixels inside the hull must be fully opaque. Points 5 pixels left
            // of it and 4 pixels above it must stay under alpha 160.
            EXPECT_EQ (alphaAt ({ hull.getCentreX(), hull.getY() + 14.0f }), 255);
            EXPECT_EQ (alphaAt ({ hull.getX() + 16.0f, hull.getCentreY() }), 255);
            EXPECT_LT (alphaAt ({ hull.getX() - 5.0f, hull.getY() + 40.0f }), 160);
            // The point above the hull is checked only when it still falls below the picture's top
            // row; otherwise it would read a row outside the image.
            if (hull.getY() - 4.0f > origin.y)
            {
                EXPECT_LT (alphaAt ({ hull.getCentreX(), hull.getY() - 4.0f }), 160);
            }

            // the shadow has faded out at the border, so the crop leaves no seam on the board
            // (a lifted pedal's own top edge may touch the picture's top)
            const auto body = hull.expanded (1.5f);
            // Adds the origin back to each border pixel before testing it against the hull grown
            // by 1.5 pixels, so pedal pixels touching the border are skipped. The highest
            // remaining alpha is kept.
            int edge = 0;
            const auto checkEdge = [&] (int x, int y)
            {
                if (! body.contains (origin + juce::Point<float> ((float) x, (float) y)))
                    edge = std::max (edge, (int) image.getPixelAt (x, y).getAlpha());
            };
            for (int x = 0; x < image.getWidth(); ++x)
            {
                checkEdge (x, 0);
                checkEdge (x, image.getHeight() - 1);
            }
            for (int y = 0; y < image.getHeight(); ++y)
            {
                checkEdge (0, y);
                checkEdge (image.getWidth() - 1, y);
            }
            // A border alpha under 8 leaves no visible seam where the crop is laid onto the board.
            EXPECT_LT (edge, 8);
        }
}

} // namespace
