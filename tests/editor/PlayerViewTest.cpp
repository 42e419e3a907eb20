// The whole board with the real skin as a player sees it, at the smallest and largest window scales;
// the pictures are kept in the build folder (shots/) for a person to look at.
#include "EditorHarness.h"

namespace
{
using namespace editortest;

void keep (const juce::Image& image, const juce::String& name)
{
    const auto folder = juce::File (KESTO_BINARY_DIR).getChildFile ("shots");
    folder.createDirectory();
    const auto file = folder.getChildFile (name);
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
}

struct PlayerView : ::testing::Test
{
    PrivateFolders folders;
    KestoProcessor processor;
    Content content { processor, kui::Assets::get() };
    Pointer pointer { content };
};

TEST_F (PlayerView, SixPedalsOneOffTwoLfoRingsAndAReadoutAtBothEndScales)
{
    for (int p = 0; p < 6; ++p)
        processor.setParameterValue (kesto::pedalOnParamId (p), p == 3 ? 0.0f : 1.0f);
    processor.setParameterValue ("p0_k0", 0.5f);      // BRASA DRIVE, swept by LFO 1
    processor.setParameterValue ("l0_target", 1.0f);
    processor.setParameterValue ("l0_depth", 0.6f);
    processor.getPublished().modulatedKnob[0].store (0.72f);
    processor.setParameterValue ("p5_k1", 0.3f);      // NIEBLA BRILLO, swept by LFO 3
    processor.setParameterValue ("l2_target", 17.0f);
    processor.setParameterValue ("l2_depth", 0.35f);
    processor.getPublished().modulatedKnob[16].store (0.2f);
    processor.setParameterValue ("p4_k0", 0.5f);      // REBOTE TIEMPO: "1/4" in its readout

    render (content, 0.8f);
    const auto& assets = content.getAssets();
    const auto tiempo = content.board().pose (4).knob (assets, 0);
    pointer.move (tiempo.c);
    ticks (content, 2.0);
    ASSERT_EQ (content.knobs().hoveredKnob(), 12);
    EXPECT_EQ (kui::Knobs::formatValue (4, 0, 0.5f), "1/4");

    for (const float scale : { 0.8f, 1.5f })
    {
        // A new pixel scale decodes the pictures again, a few per tick: let them catch up.
        render (content, scale);
        ticks (content, 1.0);
        const auto image = render (content, scale);
        keep (image, "board-" + juce::String (scale, 1) + ".png");
        const auto at = [&] (juce::Point<float> p) { return pixelAt (image, p, scale); };

        // The readout box sits above the hovered knob, dark with light-gold text.
        const auto face = content.board().pose (4).knob (assets, 0);
        EXPECT_TRUE (near (at (face.c.translated (-10.0f, -29.0f)), juce::Colour (0xff0d0c10), 24))
            << describe (at (face.c.translated (-10.0f, -29.0f)));

        // The two rings in their LFOs' colours, the rest of the knobs without.
        const auto angle = [] (float v) { return v * 270.0f - 135.0f; };
        const auto drive = content.board().pose (0).knob (assets, 0);
        const auto brillo = content.board().pose (5).knob (assets, 1);
        EXPECT_TRUE (near (at (drive.at (angle (0.5f), 1.95f)), kui::Knobs::lfoColour (0), 40))
            << describe (at (drive.at (angle (0.5f), 1.95f)));
        EXPECT_TRUE (near (at (brillo.at (angle (0.3f), 2.39f)), kui::Knobs::lfoColour (2), 40))
            << describe (at (brillo.at (angle (0.3f), 2.39f)));

        // GRAVEDAD's LED is dark while its neighbours glow.
        const auto glow = [&] (int p)
        {
            const auto led = content.board().pose (p).led (assets);
            const auto c = at (led.translated (0.0f, -7.0f));
            return c.getBrightness();
        };
        EXPECT_LT (glow (3) + 0.05f, glow (2));
        EXPECT_LT (glow (3) + 0.05f, glow (5));
    }
}
} // namespace
