// The output meter: the loudness readout at its silence edge and the history bars from the published ring.
#include "EditorHarness.h"

namespace
{
using namespace editortest;
using kui::OutputMeter;

TEST (OutputMeterText, ReadsDashesAtTheSilenceFloorAndOneDecimalAboveIt)
{
    struct Case { float lufs; const char* text; };
    for (const auto c : { Case { -69.0f, "-- LUFS" }, Case { -68.96f, "-69.0 LUFS" }, Case { -70.0f, "-- LUFS" },
                          Case { -14.24f, "-14.2 LUFS" }, Case { -8.0f, "-8.0 LUFS" }, Case { 2.36f, "2.4 LUFS" },
                          Case { std::numeric_limits<float>::quiet_NaN(), "-- LUFS" } })
        EXPECT_EQ (OutputMeter::loudnessText (c.lufs), c.text) << c.lufs;
}

using OutputMeterTest = BoardFixture;

TEST_F (OutputMeterTest, TheBarsShowThe156NewestPeaksMirroredInTheLfoGradient)
{
    auto& published = processor.getPublished();
    // Write index 40: the newest entry is 39, the oldest shown (40 - 156) mod 512 = 396.
    for (int i = 0; i < 512; ++i)
        published.history[(size_t) i].store (0.0f);
    published.history[396].store (1.0f);
    published.history[39].store (1.0f);
    published.history[(40 - 156 + 78 + 512) % 512].store (0.25f);
    published.history[(40 - 156 + 100 + 512) % 512].store (std::numeric_limits<float>::infinity());
    published.historyWriteIndex.store (40);
    published.loudness.store (-14.24f);

    const auto& meter = content.outputMeter();
    EXPECT_NEAR (meter.barHalfHeight (0), 108.48f, 1.0e-3f);
    EXPECT_NEAR (meter.barHalfHeight (155), 108.48f, 1.0e-3f);
    EXPECT_NEAR (meter.barHalfHeight (78), std::pow (0.25f, 0.7f) * 108.48f, 1.0e-3f);
    EXPECT_FLOAT_EQ (meter.barHalfHeight (1), 1.0f) << "silence still shows a sliver";
    EXPECT_FLOAT_EQ (meter.barHalfHeight (100), 1.0f) << "a non-finite peak draws as silence";

    content.tick (1.0 / 30.0);
    EXPECT_TRUE (content.lastRepaintArea().containsRectangle ({ 1250, 735, 312, 216 }));
    const auto image = render (content, 2.0f);
    const auto at = [&] (float x, float y) { return pixelAt (image, { x, y }, 2.0f); };
    // Full bars at both ends, in LFO 1's and LFO 2's colours, mirrored about y 843.
    EXPECT_TRUE (near (at (1250.7f, 740.0f), kui::Knobs::lfoColour (0), 20)) << describe (at (1250.7f, 740.0f));
    EXPECT_TRUE (near (at (1560.7f, 945.0f), kui::Knobs::lfoColour (1), 20)) << describe (at (1560.7f, 945.0f));
    // The middle bar reaches about 41 units each way, in LFO 3's colour.
    EXPECT_TRUE (near (at (1406.7f, 805.0f), kui::Knobs::lfoColour (2), 30)) << describe (at (1406.7f, 805.0f));
    EXPECT_FALSE (near (at (1406.7f, 798.0f), kui::Knobs::lfoColour (2), 60));
    EXPECT_TRUE (near (at (1406.7f, 881.0f), kui::Knobs::lfoColour (2), 30)) << describe (at (1406.7f, 881.0f));

    // A history that stands still is not repainted; the readout only when its text changes.
    ticks (content, 0.2);
    EXPECT_FALSE (content.lastRepaintArea().intersectsRectangle ({ 1250, 700, 312, 260 }));
    published.loudness.store (-14.21f);
    content.tick (1.0 / 30.0);
    EXPECT_FALSE (content.lastRepaintArea().intersectsRectangle ({ 1250, 700, 312, 260 }));
    published.loudness.store (-75.0f);
    content.tick (1.0 / 30.0);
    EXPECT_TRUE (content.lastRepaintArea().containsRectangle ({ 1416, 700, 144, 18 }));
    EXPECT_FALSE (content.lastRepaintArea().intersectsRectangle ({ 1250, 735, 312, 200 }));
}
} // namespace
