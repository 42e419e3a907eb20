// The header's sound session: history trimming, the 60-entry cap, stepping; and the plug-in that keeps it.
#include <gtest/gtest.h>

#include <vector>

#include "plugin/KestoPlugin.h"
#include "presets/SoundSession.h"

namespace
{
PresetState sound (const char* name)
{
    PresetState s;
    s.name = name;
    return s;
}

std::vector<juce::String> names (const SoundSession& session)
{
    std::vector<juce::String> v;
    for (const auto& s : session.history())
        v.push_back (s.name);
    return v;
}

/** A history of n entries "0".."n-1" at a position. */
SoundSession historyOf (int n, int position)
{
    SoundSession session;
    for (int i = 0; i < n; ++i)
        session.append (sound (juce::String (i).toRawUTF8()));
    while (session.position() > position)
        session.step (-1);
    return session;
}
} // namespace

TEST (SoundSession, ARollKeepsTheLiveSoundAndDropsWhatFollowsThePosition)
{
    struct Case
    {
        const char* name;
        int size, position;
        std::vector<juce::String> expected; // after keepLive ("live") and append ("new")
        int finalPosition;
    };
    const std::vector<Case> cases {
        { "empty history", 0, -1, { "live", "new" }, 1 },
        { "one entry", 1, 0, { "live", "new" }, 1 },
        { "at the last of three", 3, 2, { "0", "1", "live", "new" }, 3 },
        { "at 2 of 5: 3 and 4 dropped first", 5, 2, { "0", "1", "live", "new" }, 3 },
        { "at 0 of 4", 4, 0, { "live", "new" }, 1 },
    };
    for (const auto& c : cases)
    {
        auto session = historyOf (c.size, c.position);
        session.keepLive (sound ("live"));
        session.append (sound ("new"));
        EXPECT_EQ (names (session), c.expected) << c.name;
        EXPECT_EQ (session.position(), c.finalPosition) << c.name;
    }
}

TEST (SoundSession, TheSixtyFirstEntryDropsTheOldest)
{
    auto session = historyOf (60, 59);
    session.keepLive (sound ("live"));
    session.append (sound ("new"));
    EXPECT_EQ (session.size(), 60);
    EXPECT_EQ (session.position(), 59);
    EXPECT_EQ (session.history().front().name, "1");
    EXPECT_EQ (session.history()[58].name, "live");
    EXPECT_EQ (session.history().back().name, "new");
}

TEST (SoundSession, SteppingClampsWithoutWrappingAndReportsOnlyMoves)
{
    auto session = historyOf (3, 1);
    EXPECT_EQ (session.step (+1), 2);
    EXPECT_EQ (session.step (+1), std::nullopt); // on the last entry
    EXPECT_EQ (session.position(), 2);
    EXPECT_EQ (session.step (-5), 0);            // a negative sum gives 0
    EXPECT_EQ (session.step (-1), std::nullopt);
    EXPECT_EQ (SoundSession().step (1), std::nullopt);

    session.restart (sound ("preset"));
    EXPECT_EQ (names (session), std::vector<juce::String> { "preset" });
    EXPECT_EQ (session.position(), 0);
    session.startIfEmpty (sound ("other"));
    EXPECT_EQ (session.history().front().name, "preset");
}

TEST (KestoPlugin, NamesTheCaptureAndKeepsItsSessionOutOfTheSavedState)
{
    KestoPlugin a;
    EXPECT_EQ (a.captureSound().name, "Nuevo");
    EXPECT_EQ (a.captureSound().subtitle, "TODO APAGADO");
    a.setParameterValue ("p2_on", 1.0f);
    juce::MemoryBlock before;
    a.getStateInformation (before);

    a.getSoundSession().name = "Golpe Rota #12";
    a.getSoundSession().restart (a.captureSound());
    juce::MemoryBlock after;
    a.getStateInformation (after);
    EXPECT_EQ (after, before); // the session never reaches the saved bytes
    EXPECT_EQ (a.captureSound().name, "Golpe Rota #12");
    EXPECT_TRUE (a.captureSound().on[2]);

    KestoPlugin b;
    b.getSoundSession().name = "Mine";
    b.getSoundSession().restart (b.captureSound());
    b.setStateInformation (after.getData(), (int) after.getSize());
    EXPECT_EQ (b.getSoundSession().name, "Mine");
    EXPECT_EQ (b.getSoundSession().size(), 1);
    EXPECT_FALSE (b.getSoundSession().history().front().on[2]);
    EXPECT_TRUE (b.captureSound().on[2]);
}
