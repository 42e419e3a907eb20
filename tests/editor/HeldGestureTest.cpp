// Host gestures as the editor's real handlers send them: a drag is one gesture from press to
// release, a wheel burst one until the wheel rests, a recall's knob spin one per knob it moves.
#include "EditorHarness.h"

#include <functional>

namespace
{
using namespace editortest;

/** Every parameter's gesture begins, ends and value changes, in the order the host would see
    them. A fault is a change outside a gesture of its parameter, a begin inside one, or an end
    without one. */
struct GestureLog : juce::AudioProcessorParameter::Listener
{
    struct Count
    {
        int begins = 0, ends = 0, changes = 0;
        bool open = false;
    };

    explicit GestureLog (KestoProcessor& p) : processor (p), counts ((size_t) p.getParameters().size())
    {
        for (auto* parameter : processor.getParameters())
            parameter->addListener (this);
    }
    ~GestureLog() override
    {
        for (auto* parameter : processor.getParameters())
            parameter->removeListener (this);
    }

    void parameterValueChanged (int index, float) override
    {
        auto& c = counts[(size_t) index];
        ++c.changes;
        if (! c.open)
            faults.push_back ("change outside a gesture of " + name (index));
    }

    void parameterGestureChanged (int index, bool starting) override
    {
        auto& c = counts[(size_t) index];
        if (starting == c.open)
            faults.push_back ((starting ? "nested begin of " : "end without begin of ") + name (index));
        c.open = starting;
        (starting ? c.begins : c.ends) += 1;
    }

    const Count& operator[] (const juce::String& id) const
    {
        return counts[(size_t) processor.getParameterTree().getParameter (id)->getParameterIndex()];
    }

    /** The ids of the parameters that saw anything. */
    std::vector<std::string> touched() const
    {
        std::vector<std::string> ids;
        for (size_t i = 0; i < counts.size(); ++i)
            if (counts[i].begins + counts[i].ends + counts[i].changes > 0)
                ids.push_back (name ((int) i));
        return ids;
    }

    std::string name (int index) const
    {
        return dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[index])->getParameterID().toStdString();
    }

    KestoProcessor& processor;
    std::vector<Count> counts;
    std::vector<std::string> faults;
};

struct GestureFixture : BoardFixture
{
    float value (const juce::String& id) { return processor.getParameterTree().getRawParameterValue (id)->load(); }
};

using HeldGestureTest = GestureFixture;

//==============================================================================
struct DragKind
{
    const char* name;
    juce::String id;
    std::function<void (KestoProcessor&)> setUp;
    std::function<juce::Point<float> (GestureFixture&)> pressAt;
    juce::Point<float> towardsMore; // one unit of pointer movement that raises the value
    bool writesOnPress;
};

// Press, three steps that change the value (the last far past the top), two more past it, release.
TEST_F (HeldGestureTest, EveryDragKindIsOneGestureFromPressToReleaseAndWritesNothingPastTheEnd)
{
    const DragKind kinds[] {
        { "pedal knob (POLVO WOW)", "p1_k0", [] (KestoProcessor& p) { p.setParameterValue ("p1_k0", 0.3f); },
          [] (GestureFixture& f) { return f.knobCentre (3); }, { 0.0f, -1.0f }, false },
        { "knob with an LFO on it (MAREA VELOC.)", "p2_k0",
          [] (KestoProcessor& p)
          {
              p.setParameterValue ("p2_k0", 0.3f);
              p.setParameterValue ("l0_target", 7.0f);
              p.setParameterValue ("l0_depth", 0.6f);
          },
          [] (GestureFixture& f) { return f.knobCentre (6); }, { 0.0f, -1.0f }, false },
        { "MIX", "mix", [] (KestoProcessor& p) { p.setParameterValue ("mix", 0.3f); },
          [] (GestureFixture&) { return juce::Point<float> { 1360.0f, 36.0f }; }, { 0.0f, -1.0f }, false },
        { "band gain (AGUDOS)", "b2_gain", [] (KestoProcessor& p) { p.setParameterValue ("b2_gain", 0.0f); },
          [] (GestureFixture&) { return juce::Point<float> { kui::layout::bandColumn (2).getCentreX(), 850.0f }; }, { 0.0f, -1.0f }, false },
        { "LFO depth (LFO 2)", "l1_depth", [] (KestoProcessor& p) { p.setParameterValue ("l1_depth", 0.0f); },
          [] (GestureFixture&) { return juce::Point<float> { 136.0f + 0.3f * 202.0f, 726.0f + 84.0f + 60.0f }; }, { 1.0f, 0.0f }, true },
    };

    for (const auto& kind : kinds)
    {
        SCOPED_TRACE (kind.name);
        kind.setUp (processor);
        const auto at = kind.pressAt (*this);
        GestureLog log (processor);

        pointer.press (at);
        EXPECT_EQ (log[kind.id].begins, 1) << "the press opens the gesture";
        const auto startValue = value (kind.id);
        for (const auto distance : { 30.0f, 60.0f, 400.0f })
            pointer.drag (at + kind.towardsMore * distance);
        const auto top = value (kind.id);
        EXPECT_GT (top, startValue);
        EXPECT_FLOAT_EQ (top, processor.getParameterTree().getParameter (kind.id)->convertFrom0to1 (1.0f));
        const auto changesAtTheTop = log[kind.id].changes;
        EXPECT_EQ (changesAtTheTop, 3 + (kind.writesOnPress ? 1 : 0));

        for (const auto distance : { 450.0f, 500.0f })
            pointer.drag (at + kind.towardsMore * distance);
        EXPECT_EQ (log[kind.id].changes, changesAtTheTop) << "past the end nothing more is sent";
        pointer.drag (at + kind.towardsMore * 30.0f); // and back within the range, still the same gesture
        EXPECT_LT (value (kind.id), top);
        EXPECT_EQ (log[kind.id].begins, 1);
        EXPECT_EQ (log[kind.id].ends, 0) << "no end before the release";

        pointer.release (at);
        EXPECT_EQ (log[kind.id].begins, 1);
        EXPECT_EQ (log[kind.id].ends, 1);
        EXPECT_EQ (log.touched(), std::vector<std::string> { kind.id.toStdString() });
        EXPECT_TRUE (log.faults.empty()) << log.faults.front();
    }
}

TEST_F (HeldGestureTest, AnEditorClosedMidDragEndsTheGesture)
{
    processor.setParameterValue ("mix", 0.3f);
    GestureLog log (processor);
    {
        Content other { processor, assets };
        Pointer hand { other };
        hand.press ({ 1360.0f, 36.0f });
        hand.drag ({ 1360.0f, 10.0f });
        EXPECT_EQ (log["mix"].ends, 0);
    }
    EXPECT_EQ (log["mix"].begins, 1);
    EXPECT_EQ (log["mix"].ends, 1);
    EXPECT_TRUE (log.faults.empty()) << log.faults.front();
}

//==============================================================================
// Steps 0.1 s apart are one burst; it ends once the wheel has rested, or at the next press.
TEST_F (HeldGestureTest, AWheelBurstIsOneGestureEndedByARestOrAPress)
{
    struct WheelKind
    {
        const char* name;
        juce::String id;
        float start, top;
        std::function<juce::Point<float> (GestureFixture&)> at;
    };
    const WheelKind kinds[] {
        { "knob (REBOTE TIEMPO)", "p4_k0", 0.5f, 1.0f, [] (GestureFixture& f) { return f.knobCentre (12); } },
        { "band gain (GRAVES)", "b0_gain", 0.0f, 12.0f,
          [] (GestureFixture&) { return juce::Point<float> { kui::layout::bandColumn (0).getCentreX(), 850.0f }; } },
    };

    for (const auto& kind : kinds)
    {
        SCOPED_TRACE (kind.name);
        processor.setParameterValue (kind.id, kind.start);
        const auto at = kind.at (*this);
        GestureLog log (processor);

        for (int step = 0; step < 3; ++step)
        {
            pointer.wheel (at, 0.25f);
            ticks (content, 0.1);
        }
        EXPECT_GT (value (kind.id), kind.start);
        EXPECT_EQ (log[kind.id].changes, 3);
        EXPECT_EQ (log[kind.id].begins, 1);
        content.tick (kui::HeldGesture::wheelPause - 0.2); // rested 0.1 to 0.14 s less than the pause
        EXPECT_EQ (log[kind.id].ends, 0) << "still within the pause";
        content.tick (0.25);
        EXPECT_EQ (log[kind.id].ends, 1) << "the wheel rested";

        // A new burst, ended at once by a press anywhere.
        pointer.wheel (at, -0.25f);
        EXPECT_EQ (log[kind.id].begins, 2);
        pointer.press ({ 60.0f, 200.0f });
        EXPECT_EQ (log[kind.id].ends, 2);
        pointer.release ({ 60.0f, 200.0f });

        // At the range end a step changes nothing and opens nothing.
        processor.setParameterValue (kind.id, kind.top);
        const auto before = log[kind.id];
        pointer.wheel (at, 1.0f);
        EXPECT_EQ (log[kind.id].begins, before.begins);
        EXPECT_EQ (log[kind.id].changes, before.changes);
        EXPECT_TRUE (log.faults.empty()) << log.faults.front();
    }
}

//==============================================================================
// A recall spins the knobs it changes, each as one gesture from its first step to its arrival;
// knobs it leaves alone see nothing. A drag on a spinning knob and a preset loaded mid-spin keep
// every gesture well formed.
TEST_F (HeldGestureTest, ARecallSpinsEachMovedKnobAsOneGestureAndLeavesTheOthersAlone)
{
    processor.setParameterValue ("p1_k1", 0.2f);
    processor.setParameterValue ("p2_k1", 0.7f);
    auto sound = content.actions().liveSound();
    sound.knobs[4] = 0.9f;  // POLVO RUIDO
    sound.knobs[7] = 0.1f;  // MAREA
    GestureLog log (processor);

    content.actions().recallSnapshot (sound, 0.0);
    ticks (content, 0.6);
    EXPECT_EQ (log["p1_k1"].begins, 1);
    EXPECT_EQ (log["p1_k1"].ends, 0) << "open while the knob spins";
    ticks (content, 2.0);
    for (const auto* id : { "p1_k1", "p2_k1" })
    {
        EXPECT_EQ (log[id].begins, 1) << id;
        EXPECT_EQ (log[id].ends, 1) << id;
        EXPECT_GT (log[id].changes, 10) << id;
    }
    EXPECT_NEAR (value ("p1_k1"), 0.9f, 1.0e-4f);
    for (int i = 0; i < 18; ++i)
        if (i != 4 && i != 7)
        {
            const auto id = kesto::knobParamId (i / 3, i % 3);
            EXPECT_EQ (log[id].begins + log[id].changes, 0) << id;
        }

    // Grabbing a knob mid-spin: the drag joins the spin's gesture; released, the spin goes on.
    sound.knobs[4] = 0.1f;
    content.actions().recallSnapshot (sound, 0.0);
    ticks (content, 0.5);
    ASSERT_TRUE (content.knobs().morph (4).active);
    const auto at = content.board().pose (1).knob (content.getAssets(), 1).c;
    pointer.press (at);
    pointer.drag (at.translated (0.0f, -20.0f));
    pointer.release (at.translated (0.0f, -20.0f));
    EXPECT_EQ (log["p1_k1"].begins, 2);
    EXPECT_EQ (log["p1_k1"].ends, 1) << "the spin still holds it";
    ticks (content, 2.0);
    EXPECT_EQ (log["p1_k1"].ends, 2);

    // A preset chosen mid-spin writes its own complete gestures, never inside the spin's.
    sound.knobs[4] = 0.8f;
    content.actions().recallSnapshot (sound, 0.0);
    ticks (content, 0.5);
    ASSERT_TRUE (content.knobs().morph (4).active);
    content.actions().applyPresetMenuResult (1, {});
    ticks (content, 2.0);
    EXPECT_FALSE (content.knobs().morph (4).active);
    EXPECT_EQ (log["p1_k1"].begins, log["p1_k1"].ends);
    EXPECT_TRUE (log.faults.empty()) << log.faults.front();
}
} // namespace
