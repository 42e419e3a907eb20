// Magic randomiser: properties over many seeded rolls, locks, statistics and purity.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "engine/KestoProcessor.h"
#include "presets/MagicRandomiser.h"

using namespace kesto;

namespace
{
// Positions of REBOTE and NIEBLA in the pedal list, the same order the factory table's plain chain
// uses.
constexpr int rebote = 4, niebla = 5;

// Decodes literals as UTF-8, so accented names and the middle dot become the intended text.
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

// A null style or intensity leaves that property out, which the fallback test depends on. Only
// locked pedals get a lockN property.
juce::ValueTree makeUi (const char* style, const char* inten, std::array<bool, numPedals> locks = {})
{
    juce::ValueTree ui ("UI");
    if (style != nullptr)
        ui.setProperty ("style", utf8 (style), nullptr);
    if (inten != nullptr)
        ui.setProperty ("inten", inten, nullptr);
    for (int p = 0; p < numPedals; ++p)
        if (locks[(size_t) p])
            ui.setProperty ("lock" + juce::String (p), true, nullptr);
    return ui;
}

PresetState roll (const PresetState& current, const juce::ValueTree& ui, juce::int64 seed)
{
    // A fresh generator per call, so the same current state, UI and seed always give an equal
    // roll.
    juce::Random random (seed);
    return generateMagicState (current, ui, random);
}

/** A sound unlike anything the generator makes: odd order, knobs, bands and LFOs. */
PresetState unusualSound (juce::int64 seed)
{
    // The seed drives order, switches and knobs. The rest is fixed at values a roll does not
    // produce: a gain of -20 dB is below every style's limit even at LOCO's scale, two solos are
    // on, and target 13 is used.
    juce::Random random (seed);
    PresetState s;
    s.order = decodeOrder (random.nextInt (numOrders));
    for (auto& on : s.on)
        on = random.nextBool();
    for (auto& k : s.knobs)
        k = random.nextFloat();
    s.bandGain = { -20.0f, 7.3f, -1.1f, 11.0f };
    s.bandMute = { true, true, false, true };
    s.bandSolo = { false, true, true, false };
    s.lfoTarget = { 13, 5, 18 };
    s.lfoDepth = { 0.95f, 0.05f, 0.5f };
    s.name = "Viejo";
    s.subtitle = "PRESET";
    return s;
}

// Number of pedals switched on, used for the intensity limits and the subtitle's pedal count.
int countOn (const PresetState& s) { return (int) std::count (s.on.begin(), s.on.end(), true); }

// Takes the order by value, so sorting leaves the caller's copy untouched. The sorted order equals
// 0..5 only when every pedal appears once.
bool isPermutation (PedalOrder order)
{
    std::sort (order.begin(), order.end());
    return order == PedalOrder { 0, 1, 2, 3, 4, 5 };
}

// The test's own statement of each style's rules, checked against every roll.
struct StyleSpec
{
    const char* name;
    std::array<const char*, 5> nouns;
    // Band gain limits in dB before the intensity scale.
    std::array<std::pair<float, float>, numBands> gainRange;
    // Bands this style is allowed to mute. The roll test expects false for the others.
    std::array<bool, numBands> mayMute;
};

// Array index is the Combo style number. The roll test treats 0 as VOCES and 2 as 808.
const StyleSpec styleSpecs[] = {
    { "VOCES", { "Voz", "Coro", "Susurro", "Eco", "Plegaria" }, { { { 0, 0 }, { -3, 0 }, { 0, 4 }, { -2, 3 } } }, { true, false, false, false } },
    { "MELODÍA", { "Pluck", "Recuerdo", "Cinta", "Atardecer", "Postal" }, { { { -2, 1 }, { -1, 2 }, { -1, 3 }, { -3, 2 } } }, { true, false, false, false } },
    { "808", { "Golpe", "Trueno", "Sub", "Barrio", "Calle" }, { { { 0, 4 }, { -2, 2 }, { -3, 1 }, { -6, 0 } } }, { false, false, false, true } },
    { "EXPERIM.", { "Portal", "Glitch", "Vórtice", "Órbita", "Señal" }, { { { -8, 6 }, { -8, 6 }, { -8, 6 }, { -8, 6 } } }, { true, true, true, true } },
};

// Per-intensity limits: how many pedals are on, the knob range, the number of LFOs with a target,
// the depth ceiling, and a factor applied to both band gain limits and gain step.
struct IntensitySpec
{
    const char* name;
    int minOn, maxOn;
    float knobLow, knobHigh; // knob range before the style rules
    int maxLfos;
    float maxDepth;
    float gainScale;
};

// For example, LOCO stretches EXPERIM.'s -8..6 dB gain range to -12.8..9.6 in 0.8 dB steps, while
// SUAVE halves it to -4..3 in 0.25 dB steps.
const IntensitySpec intensitySpecs[] = {
    { "SUAVE", 2, 3, 0.22f, 0.78f, 1, 0.6f, 0.5f },
    { "MEDIO", 2, 4, 0.052f, 0.948f, 2, 0.6f, 1.0f },
    { "LOCO", 3, 6, 0.02f, 0.98f, 3, 0.9f, 1.6f },
};

juce::StringArray utf8List (std::initializer_list<const char*> items)
{
    juce::StringArray list;
    for (auto item : items)
        list.add (utf8 (item));
    return list;
}

// Twelve entries, the count the coverage test expects to see.
const juce::StringArray adjectives = utf8List ({ "Eléctrica", "Nocturna", "Dorada", "Rota", "Lejana", "Fantasma",
                                                 "de Neón", "Oxidada", "Infinita", "Azul", "Salvaje", "de Cristal" });

struct Combo
{
    int style, intensity;
};

// gtest finds this through argument-dependent lookup and uses it to print the style and intensity
// names in failure messages.
void PrintTo (const Combo& c, std::ostream* os) { *os << styleSpecs[c.style].name << " " << intensitySpecs[c.intensity].name; }

class EveryRoll : public ::testing::TestWithParam<Combo>
{
};

// Seeds per combination. With twelve combinations the roll test makes 4800 rolls.
constexpr int numRolls = 400;
} // namespace

TEST (MagicRandomiser, RoundsToHalfStepsWithHalvesAwayFromZero)
{
    // Each case maps an input to its nearest multiple of 0.5, with exact quarters going away from
    // zero. For example, 0.25 goes to 0.5, -0.25 to -0.5, 1.3 to 1.5 and 0.2 to 0.
    const std::pair<float, float> cases[] = { { 0.25f, 0.5f }, { -0.25f, -0.5f }, { 0.75f, 1.0f }, { -0.75f, -1.0f },
                                              { 0.2f, 0.0f }, { 1.3f, 1.5f }, { -1.26f, -1.5f }, { 5.0f, 5.0f } };
    for (auto [x, expected] : cases)
    {
        EXPECT_EQ (magic::roundToHalf (x), expected) << x;
    }
}

TEST_P (EveryRoll, KeepsEveryRuleOfItsStyleAndIntensity)
{
    const auto& style = styleSpecs[GetParam().style];
    const auto& inten = intensitySpecs[GetParam().intensity];
    const auto ui = makeUi (style.name, inten.name);
    // Combo numbers follow styleSpecs and intensitySpecs: style 0 is VOCES, style 2 is 808, and
    // intensity 2 is LOCO.
    const bool voces = GetParam().style == 0, is808 = GetParam().style == 2, loco = GetParam().intensity == 2;

    for (int seed = 0; seed < numRolls; ++seed)
    {
        SCOPED_TRACE (seed);
        // Each seed is used both for the starting sound and for the roll, so a failure can be
        // reproduced from the traced seed alone.
        const auto r = roll (unusualSound (seed), ui, seed);

        EXPECT_GE (countOn (r), inten.minOn);
        EXPECT_LE (countOn (r), inten.maxOn);
        EXPECT_TRUE (isPermutation (r.order));

        // Knobs are indexed as 3 times the pedal plus the knob. They must lie within 0.02..0.98
        // and within the intensity's range, with 1e-6 slack for float rounding.
        for (int slot = 0; slot < numKnobSlots; ++slot)
        {
            const float k = r.knobs[(size_t) slot];
            if (slot != 9 && slot != 12) // GRAVEDAD TONO and REBOTE TIEMPO are drawn from their own grids
            {
                EXPECT_GE (k, 0.02f) << "slot " << slot;
                EXPECT_LE (k, 0.98f) << "slot " << slot;
                EXPECT_GE (k, inten.knobLow - 1.0e-6f) << "slot " << slot;
                EXPECT_LE (k, inten.knobHigh + 1.0e-6f) << "slot " << slot;
            }
        }

        // Style rules.
        if (voces)
        {
            // Slot 0 is the first pedal's first knob. VOCES caps it at 0.45.
            EXPECT_LE (r.knobs[0], 0.45f);
            for (int slot : { 2, 11, 17 })
            {
                EXPECT_LE (r.knobs[(size_t) slot], 0.6f) << "MEZCLA slot " << slot;
            }
        }
        // 808 has the opposite rule for the same knob.
        if (is808)
        {
            EXPECT_GE (r.knobs[0], 0.6f);
        }
        // Applies to every style. When the first pedal is on with its first knob above 0.75, slot
        // 17 is capped at 0.45.
        if (r.on[0] && r.knobs[0] > 0.75f)
        {
            EXPECT_LE (r.knobs[17], 0.45f);
        }
        // Slot 12 must map to a whole step from 0 to 5. Outside LOCO, 0.3125 × 8 − 1.5 gives 1;
        // under LOCO, 0.0625 × 8 − 0.5 gives 0.
        const float tiempo = r.knobs[12] * 8.0f - (loco ? 0.5f : 1.5f);
        EXPECT_NEAR (tiempo, std::round (tiempo), 1.0e-5f);
        EXPECT_GE (std::round (tiempo), 0.0f);
        EXPECT_LE (std::round (tiempo), 5.0f);
        EXPECT_LE (r.knobs[13], loco ? 0.85f : 0.7f);
        if (! loco)
        {
            // Slot 9 maps to semitones as k × 24 − 12, and outside LOCO it must land on the listed
            // intervals. For example, 0.5 gives 0, and 19/24 gives 7.
            const float semitones = r.knobs[9] * 24.0f - 12.0f;
            const std::set<int> steps { -12, -7, -5, 0, 5, 7, 12 };
            EXPECT_NEAR (semitones, std::round (semitones), 1.0e-4f);
            EXPECT_EQ (steps.count ((int) std::round (semitones)), 1u) << semitones;
        }
        else
        {
            EXPECT_GE (r.knobs[9], inten.knobLow);
            EXPECT_LE (r.knobs[9], inten.knobHigh);
        }

        // LFOs.
        int targeted = 0;
        // Shape is in 0..3, rate in 0..5 and target in 0..18. Target 0 means unassigned with zero
        // depth. Any other target t points at pedal (t − 1) / 3, so 13 is pedal 4's first knob.
        for (int i = 0; i < numLfos; ++i)
        {
            const int target = r.lfoTarget[(size_t) i];
            const float depth = r.lfoDepth[(size_t) i];
            EXPECT_GE (r.lfoShape[(size_t) i], 0);
            EXPECT_LE (r.lfoShape[(size_t) i], 3);
            EXPECT_GE (r.lfoRate[(size_t) i], 0);
            EXPECT_LE (r.lfoRate[(size_t) i], 5);
            EXPECT_NE (target, 13) << "never REBOTE TIEMPO";
            EXPECT_GE (target, 0);
            EXPECT_LE (target, 18);
            if (target == 0)
            {
                EXPECT_EQ (depth, 0.0f);
            }
            else
            {
                ++targeted;
                EXPECT_TRUE (r.on[(size_t) ((target - 1) / 3)]) << "targets only pedals that are on";
                EXPECT_GE (depth, 0.2f);
                // Depth for a targeted LFO lies in [0.2, maxDepth), with the upper end excluded.
                EXPECT_LT (depth, inten.maxDepth);
            }
        }
        EXPECT_LE (targeted, inten.maxLfos);

        // Bands.
        EXPECT_EQ (r.bandSolo, (std::array<bool, numBands> {}));
        // At most one band may be muted, and bands outside the style's mayMute list may not be
        // muted at all.
        EXPECT_LE (std::count (r.bandMute.begin(), r.bandMute.end(), true), 1);
        for (int b = 0; b < numBands; ++b)
        {
            const float gain = r.bandGain[(size_t) b];
            // Gain must be a whole number of steps of 0.5 times the scale. For example, 2.4 dB
            // under LOCO is 3 steps of 0.8.
            const float steps = gain / (0.5f * inten.gainScale);
            EXPECT_NEAR (steps, std::round (steps), 1.0e-4f) << "band " << b;
            EXPECT_GE (gain, style.gainRange[(size_t) b].first * inten.gainScale - 1.0e-4f) << "band " << b;
            EXPECT_LE (gain, style.gainRange[(size_t) b].second * inten.gainScale + 1.0e-4f) << "band " << b;
            if (! style.mayMute[(size_t) b])
            {
                EXPECT_FALSE (r.bandMute[(size_t) b]) << "band " << b;
            }
        }

        // Name and subtitle.
        const auto nouns = utf8List ({ style.nouns[0], style.nouns[1], style.nouns[2], style.nouns[3], style.nouns[4] });
        // The name reads noun, adjective, then " #" and two digits. The adjective is everything
        // after the first space, so two-word adjectives such as de Neón still match.
        const auto number = r.name.fromLastOccurrenceOf (" #", false, false);
        const auto words = r.name.upToLastOccurrenceOf (" #", false, false);
        const auto noun = words.upToFirstOccurrenceOf (" ", false, false);
        EXPECT_TRUE (nouns.contains (noun)) << r.name;
        EXPECT_TRUE (adjectives.contains (words.fromFirstOccurrenceOf (" ", false, false))) << r.name;
        EXPECT_TRUE (number.containsOnly ("0123456789") && number.length() == 2) << r.name;
        // Two digits and at least 10 means the number is in 10..99.
        EXPECT_GE (number.getIntValue(), 10);
        // The subtitle is style, intensity and pedal count, joined by middle dots.
        EXPECT_EQ (r.subtitle, utf8 (style.name) + utf8 (" · ") + inten.name + utf8 (" · ") + juce::String (countOn (r)) + " PEDALES");
    }
}

// All twelve style and intensity pairs. Test names follow the pattern Style2Intensity1.
INSTANTIATE_TEST_SUITE_P (StylesAndIntensities, EveryRoll,
                          ::testing::Values (Combo { 0, 0 }, Combo { 0, 1 }, Combo { 0, 2 }, Combo { 1, 0 }, Combo { 1, 1 }, Combo { 1, 2 },
                                             Combo { 2, 0 }, Combo { 2, 1 }, Combo { 2, 2 }, Combo { 3, 0 }, Combo { 3, 1 }, Combo { 3, 2 }),
                          [] (const auto& test) { return "Style" + std::to_string (test.param.style) + "Intensity" + std::to_string (test.param.intensity); });

TEST (MagicRandomiser, LockedPedalsKeepSwitchKnobsAndPositionWhateverElseIsLocked)
{
    const char* intensities[] = { "SUAVE", "MEDIO", "LOCO" };
    const int minOn[] = { 2, 2, 3 }, maxOn[] = { 3, 4, 6 };
    for (int seed = 0; seed < 600; ++seed)
    {
        SCOPED_TRACE (seed);
        // A separate generator picks the locks, so they do not consume the roll's random stream.
        juce::Random pick (seed + 99);
        std::array<bool, numPedals> locks {};
        for (auto& l : locks)
            l = pick.nextBool();
        // Intensity cycles with seed % 3 and style with seed % 4, so the combinations vary
        // together across seeds.
        const int i = seed % 3;
        const auto current = unusualSound (seed);
        const auto r = roll (current, makeUi (styleSpecs[seed % 4].name, intensities[i], locks), seed);

        int lockedOn = 0, unlocked = 0;
        for (int p = 0; p < numPedals; ++p)
        {
            if (! locks[(size_t) p])
            {
                ++unlocked;
                continue;
            }
            // Counts locked pedals already on. A roll cannot switch these off.
            lockedOn += current.on[(size_t) p] ? 1 : 0;
            EXPECT_EQ (r.on[(size_t) p], current.on[(size_t) p]) << "pedal " << p;
            for (int k = 0; k < 3; ++k)
            {
                EXPECT_EQ (r.knobs[(size_t) (3 * p + k)], current.knobs[(size_t) (3 * p + k)]) << "pedal " << p;
            }
            // A locked pedal must stay at the same position in the chain.
            const auto pos = std::find (current.order.begin(), current.order.end(), p) - current.order.begin();
            EXPECT_EQ (r.order[(size_t) pos], p) << "pedal " << p;
        }
        EXPECT_TRUE (isPermutation (r.order));
        // The intensity's limits are clamped to what the locks allow. For example, under SUAVE
        // with four locked pedals on, max(4, min(3, 6)) = 4, so both unlocked pedals stay off.
        EXPECT_GE (countOn (r), std::max (lockedOn, std::min (minOn[i], lockedOn + unlocked)));
        EXPECT_LE (countOn (r), std::max (lockedOn, std::min (maxOn[i], lockedOn + unlocked)));
    }
}

TEST (MagicRandomiser, WithEveryPedalLockedOnlyBandsLfosNameAndSubtitleChange)
{
    std::array<bool, numPedals> all;
    all.fill (true);
    const auto current = unusualSound (4);
    const auto r = roll (current, makeUi ("808", "LOCO", all), 4);

    EXPECT_EQ (r.on, current.on);
    EXPECT_EQ (r.knobs, current.knobs);
    EXPECT_EQ (r.order, current.order);
    // The starting gains of -20 and 11 dB lie outside 808's LOCO range, so any roll has to change
    // them.
    EXPECT_NE (r.bandGain, current.bandGain);
    EXPECT_EQ (r.bandSolo, (std::array<bool, numBands> {}));
    EXPECT_NE (r.name, current.name);
    // The pedal count comes from the unchanged switches.
    EXPECT_EQ (r.subtitle, "808" + utf8 (" · ") + "LOCO" + utf8 (" · ") + juce::String (countOn (current)) + " PEDALES");
}

TEST (MagicRandomiser, ThreeLockedPedalsThatAreOnLeaveEveryUnlockedPedalOffWithSuave)
{
    for (int seed = 0; seed < 100; ++seed)
    {
        PresetState current;
        current.on = { true, false, true, false, true, false };
        // Three locked pedals are on and SUAVE allows at most 3, so the bound is max(3, min(3, 6))
        // = 3 and the unlocked pedals must stay off.
        const auto r = roll (current, makeUi ("VOCES", "SUAVE", { true, false, true, false, true, false }), seed);
        EXPECT_EQ (r.on, current.on) << seed;
    }
}

TEST (MagicRandomiser, UnknownOrMissingSettingsActAsTheirStatedFallbacks)
{
    const auto current = unusualSound (1);
    for (int seed = 0; seed < 50; ++seed)
    {
        // An unknown style acts as EXPERIM. and an unknown intensity as LOCO. Lower-case spellings
        // count as unknown.
        EXPECT_EQ (roll (current, makeUi ("FOLK", "EXTREMO"), seed), roll (current, makeUi ("EXPERIM.", "LOCO"), seed));
        EXPECT_EQ (roll (current, makeUi ("voces", "suave"), seed), roll (current, makeUi ("EXPERIM.", "LOCO"), seed))
            << "names are compared exactly";
        // A missing property, or an invalid tree, acts as VOCES and MEDIO.
        EXPECT_EQ (roll (current, juce::ValueTree ("UI"), seed), roll (current, makeUi ("VOCES", "MEDIO"), seed));
        EXPECT_EQ (roll (current, juce::ValueTree(), seed), roll (current, makeUi ("VOCES", "MEDIO"), seed));
    }
    EXPECT_TRUE (roll (current, makeUi ("FOLK", "EXTREMO"), 3).subtitle.startsWith ("EXPERIM." + utf8 (" · ") + "LOCO"));
}

TEST (MagicRandomiser, VocesNeverMovesGravesAndMutesItAboutHalfTheTime)
{
    const auto ui = makeUi ("VOCES", "LOCO");
    int muted = 0;
    constexpr int rolls = 2000;
    for (int seed = 0; seed < rolls; ++seed)
    {
        const auto r = roll (unusualSound (seed), ui, seed);
        // VOCES allows band 0 only a 0..0 dB gain range.
        EXPECT_EQ (r.bandGain[0], 0.0f);
        muted += r.bandMute[0] ? 1 : 0;
    }
    // Over 2000 rolls the mute rate must fall between 45 and 55 percent.
    EXPECT_NEAR (muted / (double) rolls, 0.5, 0.05);
}

TEST (MagicRandomiser, EchoThenReverbEndTheChainThreeTimesInFour)
{
    const auto ui = makeUi ("EXPERIM.", "MEDIO");
    int tail = 0;
    constexpr int rolls = 3000;
    for (int seed = 0; seed < rolls; ++seed)
    {
        // Starts from a default state, so only the roll's chain rule shapes the order.
        const auto r = roll (PresetState {}, ui, seed);
        tail += (r.order[4] == rebote && r.order[5] == niebla) ? 1 : 0;
    }
    // 75 % by the rule, plus the shuffles that land there by chance (1 in 30 of the rest).
    EXPECT_NEAR (tail / (double) rolls, 0.75 + 0.25 / 30.0, 0.035);
}

TEST (MagicRandomiser, StyleWeightsSteerWhichPedalsComeOn)
{
    constexpr int rolls = 2000;
    std::array<int, numPedals> on808 {}, onVoces {};
    for (int seed = 0; seed < rolls; ++seed)
    {
        const auto a = roll (PresetState {}, makeUi ("808", "MEDIO"), seed);
        const auto b = roll (PresetState {}, makeUi ("VOCES", "MEDIO"), seed);
        for (int p = 0; p < numPedals; ++p)
        {
            on808[(size_t) p] += a.on[(size_t) p] ? 1 : 0;
            onVoces[(size_t) p] += b.on[(size_t) p] ? 1 : 0;
        }
    }
    // Counts from 2000 seeded rolls. A factor of 1.6 leaves room for random spread while still
    // showing the weighting.
    EXPECT_GT (on808[0], 1.6 * on808[niebla]) << "808 favours BRASA (0.9) over NIEBLA (0.2)";
    EXPECT_GT (onVoces[niebla], 1.6 * onVoces[1]) << "VOCES favours NIEBLA (0.85) over POLVO (0.3)";
}

TEST (MagicRandomiser, EveryWordShapeAndNumberCanBeDrawn)
{
    std::set<juce::String> nouns, adjectivesSeen;
    std::set<int> shapes, numbers, mutedBands;
    for (int seed = 0; seed < 3000; ++seed)
    {
        // EXPERIM. at LOCO may mute any band and allows the most LFOs, so one setting can reach
        // every word, number, shape and band.
        const auto r = roll (PresetState {}, makeUi ("EXPERIM.", "LOCO"), seed);
        const auto words = r.name.upToLastOccurrenceOf (" #", false, false);
        nouns.insert (words.upToFirstOccurrenceOf (" ", false, false));
        adjectivesSeen.insert (words.fromFirstOccurrenceOf (" ", false, false));
        // Splits on "#" alone, so the number parses without the space before it.
        numbers.insert (r.name.fromLastOccurrenceOf ("#", false, false).getIntValue());
        for (int i = 0; i < numLfos; ++i)
            shapes.insert (r.lfoShape[(size_t) i]);
        for (int b = 0; b < numBands; ++b)
            if (r.bandMute[(size_t) b])
                mutedBands.insert (b);
    }
    EXPECT_EQ (nouns.size(), 5u);
    EXPECT_EQ (adjectivesSeen.size(), 12u);
    // Ninety distinct numbers running from 10 to 99 means every two-digit number was drawn.
    EXPECT_EQ (numbers.size(), 90u);
    EXPECT_EQ (*numbers.begin(), 10);
    EXPECT_EQ (*numbers.rbegin(), 99);
    EXPECT_EQ (shapes.size(), 4u);
    EXPECT_EQ (mutedBands.size(), 4u);
}

TEST (MagicRandomiser, ASeedReproducesARollAndAFreshSourceIsUsedOtherwise)
{
    const auto ui = makeUi ("MELODÍA", "MEDIO");
    const auto current = unusualSound (2);
    // Equal seeds give equal rolls, and the neighbouring seed gives a different one.
    EXPECT_EQ (roll (current, ui, 1234), roll (current, ui, 1234));
    EXPECT_NE (roll (current, ui, 1234), roll (current, ui, 1235));

    std::set<juce::String> names;
    // Called without a generator, each call draws from its own source, so twenty calls should give
    // mostly different names.
    for (int i = 0; i < 20; ++i)
        names.insert (generateMagicState (current, ui).name);
    EXPECT_GT (names.size(), 10u);
}

TEST (MagicRandomiser, ChangesNothingInTheProcessor)
{
    KestoProcessor proc;
    // A non-default style and a lock, so the roll reads a UI that differs from the fallbacks.
    proc.uiTree.setProperty ("style", utf8 ("MELODÍA"));
    proc.uiTree.setProperty ("lock2", true);
    proc.setParameterValue ("p0_on", 1.0f);
    proc.setParameterValue ("mix", 0.4f);
    const auto before = proc.captureState();
    const auto uiBefore = proc.uiTree.snapshot();
    std::vector<float> values;
    for (auto* p : proc.getParameters())
        values.push_back (p->getValue());

    const auto r = generateMagicState (before, proc.uiTree.snapshot());

    // The roll really produced something new, so the unchanged processor below is not just an
    // empty roll.
    EXPECT_NE (r, before);
    EXPECT_EQ (proc.captureState(), before);
    EXPECT_TRUE (proc.uiTree.snapshot().isEquivalentTo (uiBefore));
    for (auto* p : proc.getParameters())
    {
        // Compares normalised values by parameter index, since the stored values were collected in
        // that order.
        EXPECT_EQ (p->getValue(), values[(size_t) p->getParameterIndex()]);
    }
}
