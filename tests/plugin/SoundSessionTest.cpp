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

UiSettings ui;

/** A history of n entries "0".."n-1" at a position. */
SoundSession historyOf (int n, int position)
{
    SoundSession session { ui };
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
    EXPECT_EQ (SoundSession (ui).step (1), std::nullopt);

    session.restart (sound ("preset"));
    EXPECT_EQ (names (session), std::vector<juce::String> { "preset" });
    EXPECT_EQ (session.position(), 0);
    session.startIfEmpty (sound ("other"));
    EXPECT_EQ (session.history().front().name, "preset");
}

TEST (KestoPlugin, TheSoundsNameTravelsWithTheStateAndTheHistoryDoesNot)
{
    KestoPlugin a;
    EXPECT_EQ (a.captureSound().name, "Nuevo");
    EXPECT_EQ (a.captureSound().subtitle, "TODO APAGADO");
    juce::MemoryBlock unnamed;
    a.getStateInformation (unnamed); // a fresh plug-in: no name in it yet

    const auto subtitle = juce::String::fromUTF8 ("808 \xc2\xb7 LOCO");
    a.setParameterValue ("p2_on", 1.0f);
    a.getSoundSession().name = "Golpe Rota #12";
    a.getSoundSession().subtitle = subtitle;
    a.getSoundSession().restart (a.captureSound());
    a.getSoundSession().append (a.captureSound());
    juce::MemoryBlock named, again;
    a.getStateInformation (named);
    a.getStateInformation (again);
    EXPECT_EQ (named, again);

    // Restored into a plug-in that shows another sound: the name comes back with the sound,
    // the history stays the plug-in's own.
    KestoPlugin b;
    b.getSoundSession().name = "Mine";
    b.getSoundSession().subtitle = "PRESET";
    b.getSoundSession().restart (b.captureSound());
    b.setStateInformation (named.getData(), (int) named.getSize());
    EXPECT_EQ (b.getSoundSession().name, "Golpe Rota #12");
    EXPECT_EQ (b.getSoundSession().subtitle, subtitle);
    EXPECT_EQ (b.getSoundSession().size(), 1);
    EXPECT_FALSE (b.getSoundSession().history().front().on[2]);
    EXPECT_TRUE (b.captureSound().on[2]);
    EXPECT_EQ (b.captureSound().name, "Golpe Rota #12");

    // A state without a name (saved before names were kept, or by a plug-in that never named
    // its sound) leaves the name shown as it is, and the next save carries that name.
    b.setStateInformation (unnamed.getData(), (int) unnamed.getSize());
    EXPECT_FALSE (b.captureSound().on[2]);
    EXPECT_EQ (b.getSoundSession().name, "Golpe Rota #12");
    EXPECT_EQ (b.getSoundSession().subtitle, subtitle);
    juce::MemoryBlock resaved;
    b.getStateInformation (resaved);
    KestoPlugin c;
    c.setStateInformation (resaved.getData(), (int) resaved.getSize());
    EXPECT_EQ (c.getSoundSession().name, "Golpe Rota #12");

    KestoPlugin fresh;
    fresh.setStateInformation (unnamed.getData(), (int) unnamed.getSize());
    EXPECT_EQ (fresh.getSoundSession().name, "Nuevo");
    EXPECT_EQ (fresh.getSoundSession().subtitle, "TODO APAGADO");
}
