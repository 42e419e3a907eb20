// The header's tempo display: taps, drag, wheel and typing set the player's tempo; a host's tempo is
// shown dimmed and takes no input; REBOTE's screen follows at once; pictures of both faces.
#include "EditorHarness.h"

namespace
{
using namespace editortest;
using kui::TempoDisplay;

/** A host that reports a tempo (and nothing else). */
struct TempoHost : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        return info;
    }
    double bpm = 128.0;
};

struct TempoDisplayTest : BoardFixture
{
    /** One block through the processor, so that it publishes whose tempo it runs at. */
    void processOneBlock()
    {
        processor.prepareToPlay (48000.0, 64);
        editortest::processOneBlock (processor);
    }

    TempoDisplay& display() { return content.tempo(); }
    juce::Point<float> readout() const { return TempoDisplay::partBounds (TempoDisplay::Part::readout).getCentre(); }
    juce::Point<float> tapButton() const { return TempoDisplay::partBounds (TempoDisplay::Part::tap).getCentre(); }
};

TEST_F (TempoDisplayTest, TapsSetTheMeanOfUpToFourIntervalsAndAPauseOfTwoSecondsStartsOver)
{
    struct Case
    {
        const char* name;
        std::vector<double> taps;
        double bpm;
    };
    const Case cases[] {
        { "one tap changes nothing", { 0.0 }, 100.0 },
        { "two taps half a second apart", { 0.0, 0.5 }, 120.0 },
        { "the mean of four uneven intervals", { 0.0, 0.6, 1.2, 1.8, 2.3 }, 104.3 },
        { "only the last four intervals count", { 0.0, 0.5, 1.0, 1.5, 2.0, 2.3, 2.6, 2.9, 3.2 }, 200.0 },
        { "a pause over 2 s starts over", { 0.0, 1.0, 3.5, 4.0 }, 120.0 },
        { "2 s exactly still counts, at the slowest tempo", { 0.0, 2.0 }, 40.0 },
        { "too fast is the fastest tempo", { 0.0, 0.1 }, 240.0 },
    };
    double start = 1000.0;
    for (const auto& c : cases)
    {
        processor.setPlayerTempo (100.0);
        start += 100.0; // far from the last case's taps
        for (const auto t : c.taps)
            display().tap (start + t);
        EXPECT_NEAR (processor.getPlayerTempo(), c.bpm, 1.0e-9) << c.name;
    }

    // The button itself, pressed twice about 0.3 s apart on the real clock: each press is timed
    // between the clock readings around it.
    processor.setPlayerTempo (100.0);
    const auto before1 = TempoDisplay::tapClock();
    pointer.press (tapButton());
    const auto after1 = TempoDisplay::tapClock();
    pointer.release (tapButton());
    juce::Thread::sleep (300);
    const auto before2 = TempoDisplay::tapClock();
    pointer.press (tapButton());
    const auto after2 = TempoDisplay::tapClock();
    pointer.release (tapButton());
    EXPECT_GE (processor.getPlayerTempo(), 60.0 / (after2 - before1) - 0.05);
    EXPECT_LE (processor.getPlayerTempo(), 60.0 / (before2 - after1) + 0.05);
    EXPECT_NEAR (processor.getPlayerTempo(), 200.0, 40.0);
}

TEST_F (TempoDisplayTest, DragWheelAndTypingSetTheTempoShiftFiner)
{
    const auto shift = juce::ModifierKeys::shiftModifier;
    const auto left = juce::ModifierKeys::leftButtonModifier;

    pointer.press (readout());
    pointer.drag (readout() - juce::Point<float> (0.0f, 20.0f)); // 20 units up
    pointer.release (readout() - juce::Point<float> (0.0f, 20.0f));
    EXPECT_DOUBLE_EQ (processor.getPlayerTempo(), 110.0);

    pointer.press (readout(), juce::ModifierKeys (left | shift));
    pointer.drag (readout() + juce::Point<float> (0.0f, 23.0f));
    pointer.release (readout() + juce::Point<float> (0.0f, 23.0f));
    EXPECT_NEAR (processor.getPlayerTempo(), 107.7, 1.0e-9); // 0.1 BPM a unit

    // A click without a move leaves a fractional tempo as it is.
    pointer.press (readout());
    pointer.release (readout());
    EXPECT_NEAR (processor.getPlayerTempo(), 107.7, 1.0e-9);

    processor.setPlayerTempo (100.0);
    const float notch = 50.0f / 256.0f;
    pointer.wheel (readout(), notch);
    EXPECT_DOUBLE_EQ (processor.getPlayerTempo(), 101.0);
    pointer.wheel (readout(), -2.0f * notch);
    EXPECT_DOUBLE_EQ (processor.getPlayerTempo(), 99.0);
    juce::ModifierKeys::currentModifiers = shift;
    pointer.wheel (readout(), notch);
    juce::ModifierKeys::currentModifiers = {};
    EXPECT_NEAR (processor.getPlayerTempo(), 99.1, 1.0e-9);
    pointer.wheel ({ 800.0f, 36.0f }, notch); // on the sound box: not the tempo's
    EXPECT_NEAR (processor.getPlayerTempo(), 99.1, 1.0e-9);

    // A double click opens the field on the tempo; return applies, escape does not.
    struct Typed
    {
        const char* text;
        juce::KeyPress key;
        double bpm;
    };
    const Typed typed[] {
        { "87.5", juce::KeyPress (juce::KeyPress::returnKey), 87.5 },
        { "150", juce::KeyPress (juce::KeyPress::escapeKey), 87.5 },
        { "300", juce::KeyPress (juce::KeyPress::returnKey), 240.0 },
        { "", juce::KeyPress (juce::KeyPress::returnKey), 240.0 },
        { "72,4", juce::KeyPress (juce::KeyPress::returnKey), 72.4 },
    };
    for (const auto& t : typed)
    {
        pointer.press (readout());
        pointer.release (readout());
        pointer.press (readout(), left, 2);
        pointer.release (readout());
        auto* field = display().field();
        ASSERT_NE (field, nullptr) << t.text;
        EXPECT_EQ (field->getText(), TempoDisplay::bpmText (processor.getPlayerTempo()));
        field->setText (t.text);
        if (&t == typed)
            keep (render (content, 2.0f), "tempo-typing.png");
        field->keyPressed (t.key);
        EXPECT_TRUE (pumpUntil ([this] { return display().field() == nullptr; }, 5000)) << t.text; // the field acts on a message
        EXPECT_NEAR (processor.getPlayerTempo(), t.bpm, 1.0e-9) << t.text;
    }
    EXPECT_DOUBLE_EQ ((double) processor.uiTree.getProperty ("tempo"), processor.getPlayerTempo());
}

TEST_F (TempoDisplayTest, AHostsTempoIsShownDimmedAndTakesNoInputAndTheScreensFollowAtOnce)
{
    const float scale = 2.0f;
    const auto figures = juce::Rectangle<float> (1076.0f, 35.0f, 62.0f, 18.0f);
    const auto brightest = [&] (const juce::Image& image)
    {
        float best = 0.0f;
        for (float y = figures.getY(); y < figures.getBottom(); y += 0.5f)
            for (float x = figures.getX(); x < figures.getRight(); x += 0.5f)
                best = std::max (best, pixelAt (image, { x, y }, scale).getPerceivedBrightness());
        return best;
    };

    // The player's own: the screen of REBOTE shows it as soon as it is set, no audio needed.
    processor.setPlayerTempo (93.0);
    ticks (content, 0.1);
    EXPECT_FLOAT_EQ (content.screens().state (4).tempo, 93.0f);
    EXPECT_TRUE (content.tempo().hitTest (tapButton()));
    const auto own = render (content, scale);
    keep (own, "tempo-own.png");

    // A change repaints the display, and nothing of the header besides it.
    pointer.wheel (readout(), 50.0f / 256.0f);
    content.tick (1.0 / 30.0);
    const auto box = kui::layout::tempoDisplay.getSmallestIntegerContainer();
    EXPECT_TRUE (content.lastRepaintArea().intersects (box));
    for (const auto& r : content.lastRepaintArea())
        EXPECT_TRUE (r.getBottom() > 72 || box.expanded (2).contains (r)) << r.toString();

    TempoHost host;
    processor.setPlayHead (&host);
    processOneBlock();
    ticks (content, 0.1);
    EXPECT_FLOAT_EQ (content.screens().state (4).tempo, 128.0f);
    const auto hosted = render (content, scale);
    keep (hosted, "tempo-host.png");
    EXPECT_GT (brightest (own), brightest (hosted) + 0.2f) << "the host's tempo is drawn dimmed";

    for (const auto at : { readout(), tapButton() })
    {
        EXPECT_FALSE (content.tempo().hitTest (at));
        EXPECT_EQ (content.tempo().cursorAt (at), juce::MouseCursor::NormalCursor);
    }
    pointer.press (readout());
    pointer.drag (readout() - juce::Point<float> (0.0f, 40.0f));
    pointer.release (readout() - juce::Point<float> (0.0f, 40.0f));
    pointer.wheel (readout(), 1.0f);
    display().tap (10.0);
    display().tap (10.5);
    EXPECT_DOUBLE_EQ (processor.getPlayerTempo(), 94.0) << "the player's tempo waits, untouched";

    // The host stops reporting a tempo: the player's is back.
    processor.setPlayHead (nullptr);
    processOneBlock();
    ticks (content, 0.1);
    EXPECT_FLOAT_EQ (content.screens().state (4).tempo, 94.0f);
}

} // namespace
