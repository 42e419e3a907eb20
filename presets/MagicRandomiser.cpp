// Magic randomiser: pedals, order, knobs, style rules, LFOs, band EQ, name and subtitle.
#include "presets/MagicRandomiser.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <vector>

using namespace kesto;

namespace
{
// Order matches the styles table, which generateMagicState indexes by the enum's value; intensity
// works the same way.
enum class Style { voces, melodia, n808, experim };
enum class Intensity { suave, medio, loco };

// Pedal p owns knob slots 3 * p to 3 * p + 2, which the slots below follow: gravedad (3) has 9 to
// 11.
constexpr int brasa = 0, gravedad = 3, rebote = 4, niebla = 5;

// Knob slots the rules touch.
constexpr int brasaDrive = 0, brasaMezcla = 2, gravedadTono = 9, gravedadMezcla = 11;
constexpr int reboteTiempo = 12, reboteRepet = 13, nieblaMezcla = 17;

// Per style: the name matched against the UI text, a pick weight per pedal, and the nouns for
// names.
struct StyleTable
{
    const char* name;
    std::array<float, numPedals> weights;
    std::array<const char*, 5> nouns;
};

// Texts are UTF-8.
const std::array<StyleTable, 4> styles { {
    { "VOCES", { 0.35f, 0.3f, 0.75f, 0.35f, 0.8f, 0.85f }, { "Voz", "Coro", "Susurro", "Eco", "Plegaria" } },
    { "MELODÍA", { 0.35f, 0.8f, 0.7f, 0.3f, 0.6f, 0.75f }, { "Pluck", "Recuerdo", "Cinta", "Atardecer", "Postal" } },
    { "808", { 0.9f, 0.55f, 0.25f, 0.6f, 0.25f, 0.2f }, { "Golpe", "Trueno", "Sub", "Barrio", "Calle" } },
    { "EXPERIM.", { 0.6f, 0.6f, 0.6f, 0.6f, 0.6f, 0.6f }, { "Portal", "Glitch", "Vórtice", "Órbita", "Señal" } },
} };

// Per intensity: the range of pedals to switch on, how far knobs stray from 0.5, and the band gain
// factor.
struct IntensityTable
{
    const char* name;
    int minOn, maxOn;
    float spread;
    float gainScale;
};

const std::array<IntensityTable, 3> intensities { {
    { "SUAVE", 2, 3, 0.2f, 0.5f },
    { "MEDIO", 2, 4, 0.32f, 1.0f },
    { "LOCO", 3, 6, 0.5f, 1.6f },
} };

const std::array<const char*, 12> adjectives { "Eléctrica", "Nocturna", "Dorada", "Rota", "Lejana", "Fantasma",
                                               "de Neón", "Oxidada", "Infinita", "Azul", "Salvaje", "de Cristal" };

// Semitone steps GRAVEDAD may land on outside "LOCO": octaves, fifths, fourths, unison.
constexpr std::array<int, 7> pitchSteps { -12, -7, -5, 0, 5, 7, 12 };

juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

// Only three names are compared; the fourth, and any unknown text, fall through to experim.
Style styleFrom (const juce::String& text)
{
    for (size_t i = 0; i < 3; ++i)
        if (text == utf8 (styles[i].name))
            return (Style) i;
    return Style::experim;
}

Intensity intensityFrom (const juce::String& text)
{
    if (text == intensities[0].name) return Intensity::suave;
    if (text == intensities[1].name) return Intensity::medio;
    return Intensity::loco;
}

// The top two bits of one 32-bit draw.
int twoBitDraw (juce::Random& random) { return (int) ((juce::uint32) random.nextInt() >> 30); }

// Locked pedals keep their switch and count toward the target; unlocked ones are switched off and
// become candidates, then picked one at a time by weight until the target is met or none remain.
void switchPedalsOn (PresetState& r, const std::array<bool, numPedals>& locked, const StyleTable& style,
                     const IntensityTable& inten, juce::Random& random)
{
    // nextInt(n) gives 0..n-1, so MEDIO's 2..4 is 2 + nextInt(3).
    const int target = inten.minOn + random.nextInt (inten.maxOn - inten.minOn + 1);
    int count = 0;
    std::vector<int> candidates;
    for (int p = 0; p < numPedals; ++p)
    {
        if (locked[(size_t) p])
        {
            count += r.on[(size_t) p] ? 1 : 0;
        }
        else
        {
            r.on[(size_t) p] = false;
            candidates.push_back (p);
        }
    }

    while (count < target && ! candidates.empty())
    {
        float sum = 0.0f;
        for (int p : candidates)
            sum += style.weights[(size_t) p];

        // Roulette pick: t starts in [0, sum) and loses each candidate's weight in turn until it
        // reaches 0. With weights 0.35, 0.3, 0.75 (sum 1.4) and t = 0.5: 0.15, then -0.15, so the
        // second candidate wins.
        float t = random.nextFloat() * sum;
        // Last candidate, in case float rounding leaves t above 0 after every weight.
        size_t chosen = candidates.size() - 1;
        for (size_t i = 0; i < candidates.size(); ++i)
        {
            t -= style.weights[(size_t) candidates[i]];
            if (t <= 0.0f)
            {
                chosen = i;
                break;
            }
        }
        r.on[(size_t) candidates[chosen]] = true;
        ++count;
        candidates.erase (candidates.begin() + (std::ptrdiff_t) chosen);
    }
}

// Only positions holding unlocked pedals are shuffled among themselves; locked pedals and
// out-of-range entries keep their places.
void shuffleOrder (PresetState& r, const std::array<bool, numPedals>& locked, juce::Random& random)
{
    std::vector<size_t> positions;
    std::vector<int> pedals;
    for (size_t pos = 0; pos < (size_t) numPedals; ++pos)
    {
        const int pedal = r.order[pos];
        if (pedal >= 0 && pedal < numPedals && ! locked[(size_t) pedal])
        {
            positions.push_back (pos);
            pedals.push_back (pedal);
        }
    }

    for (int l = (int) pedals.size() - 1; l >= 1; --l)
        std::swap (pedals[(size_t) l], pedals[(size_t) random.nextInt (l + 1)]);

    // Echo then reverb at the tail of the chain, most of the time.
    if (random.nextFloat() < 0.75f)
    {
        // rebote moves to the end, then niebla after it: with both unlocked, niebla takes the last
        // unlocked position and rebote the one before, though a locked pedal may still follow.
        for (int tail : { rebote, niebla })
        {
            auto it = std::find (pedals.begin(), pedals.end(), tail);
            if (it != pedals.end())
            {
                pedals.erase (it);
                pedals.push_back (tail);
            }
        }
    }

    for (size_t i = 0; i < positions.size(); ++i)
        r.order[positions[i]] = pedals[i];
}

void applyStyleRules (PresetState& r, const std::array<bool, numPedals>& locked, Style style,
                      Intensity inten, juce::Random& random)
{
    auto& k = r.knobs;
    const bool loco = inten == Intensity::loco;

    if (! locked[brasa])
    {
        if (style == Style::voces)
            k[brasaDrive] = std::min (k[brasaDrive], 0.45f);
        else if (style == Style::n808)
            k[brasaDrive] = std::max (k[brasaDrive], 0.6f);
    }

    if (style == Style::voces)
        for (auto [pedal, slot] : std::array<std::pair<int, int>, 3> { { { brasa, brasaMezcla }, { gravedad, gravedadMezcla }, { niebla, nieblaMezcla } } })
            if (! locked[(size_t) pedal])
                k[(size_t) slot] = std::min (k[(size_t) slot], 0.6f);

    // A hard drive into a wet reverb turns to mush.
    if (! locked[niebla] && r.on[brasa] && k[brasaDrive] > 0.75f)
        k[nieblaMezcla] = std::min (k[nieblaMezcla], 0.45f);

    if (! locked[rebote])
    {
        // The middle of one tempo division: 1/8T..1/2, or 1/16..1/4D with "LOCO".
        const float e = loco ? 0.0f : 1.0f;
        // (n + 0.5 + e) / 8 with n in 0..5 puts the knob in the middle of one eighth of its range:
        // 1.5/8 = 0.1875 to 6.5/8 = 0.8125 normally, 0.0625 to 0.6875 with loco, one eighth lower.
        k[reboteTiempo] = ((float) random.nextInt (6) + 0.5f + e) / 8.0f;
        k[reboteRepet] = std::min (k[reboteRepet], loco ? 0.85f : 0.7f);
    }

    // Maps a semitone step s in -12..12 to (s + 12) / 24: a fifth up (7) gives 19/24 ≈ 0.79,
    // unison 0.5. Under loco the knob keeps its random draw.
    if (! locked[gravedad] && ! loco)
        k[gravedadTono] = (float) (pitchSteps[(size_t) random.nextInt (7)] + 12) / 24.0f;
}

// Each LFO gets a fresh shape and rate and starts off (no target, depth 0); only the first used,
// 0–1, 1–2 or 1–3 by intensity, may get a target.
void assignLfos (PresetState& r, Intensity inten, juce::Random& random)
{
    int used = 0;
    switch (inten)
    {
        case Intensity::suave: used = random.nextInt (2); break;
        case Intensity::medio: used = 1 + random.nextInt (2); break;
        case Intensity::loco: used = 1 + random.nextInt (3); break;
    }

    std::vector<int> onList;
    for (int p = 0; p < numPedals; ++p)
        if (r.on[(size_t) p])
            onList.push_back (p);

    const float depthRange = inten == Intensity::loco ? 0.7f : 0.4f;
    for (size_t i = 0; i < (size_t) numLfos; ++i)
    {
        r.lfoShape[i] = twoBitDraw (random);
        r.lfoRate[i] = random.nextInt (6);
        r.lfoTarget[i] = 0;
        r.lfoDepth[i] = 0.0f;

        if ((int) i < used && ! onList.empty())
        {
            const int pedal = onList[(size_t) random.nextInt ((int) onList.size())];
            const int knob = random.nextInt (3);
            // Modulating the echo time would warble the pitch of every repeat.
            if (pedal == rebote && knob == 0)
                continue;
            // Target is knob slot + 1: pedal 5, knob 2 gives 3 * 5 + 2 + 1 = 18. A skipped draw
            // above leaves that LFO off, so fewer than used may end up active.
            r.lfoTarget[i] = 3 * pedal + knob + 1;
            // Depth 0.2 to 0.6, or 0.2 to 0.9 with loco.
            r.lfoDepth[i] = 0.2f + random.nextFloat() * depthRange;
        }
    }
}

// Clears all mutes and solos; at most one band ends muted.
void drawBands (PresetState& r, Style style, float g, juce::Random& random)
{
    r.bandMute = {};
    r.bandSolo = {};

    std::array<float, 4> u {};
    for (auto& x : u)
        x = random.nextFloat();
    // h rounds to the nearest 0.5 before scaling by the intensity's factor: with suave's 0.5, 3 *
    // 0.9 - 3 = -0.3 rounds to -0.5, then becomes -0.25.
    const auto h = [g] (float x) { return magic::roundToHalf (x) * g; };

    auto& gain = r.bandGain;
    switch (style)
    {
        case Style::voces:
            gain = { 0.0f, h (3 * u[0] - 3), h (4 * u[1]), h (5 * u[2] - 2) };
            r.bandMute[0] = u[3] < 0.5f;
            break;
        case Style::melodia:
            gain = { h (3 * u[0] - 2), h (3 * u[1] - 1), h (4 * u[2] - 1), h (5 * u[3] - 3) };
            r.bandMute[0] = random.nextFloat() < 0.25f;
            break;
        case Style::n808:
            gain = { h (4 * u[0]), h (4 * u[1] - 2), h (4 * u[2] - 3), h (6 * u[3] - 6) };
            r.bandMute[3] = random.nextFloat() < 0.4f;
            break;
        case Style::experim:
            gain = { h (14 * u[0] - 8), h (14 * u[1] - 8), h (14 * u[2] - 8), h (14 * u[3] - 8) };
            if (random.nextFloat() < 0.3f)
                r.bandMute[(size_t) twoBitDraw (random)] = true;
            break;
    }

    for (auto& x : gain)
        x = juce::jlimit (-24.0f, 12.0f, x) + 0.0f; // + 0 turns -0 into 0
}
} // namespace

namespace magic
{
// round(2x) / 2: 1.3 gives round(2.6) = 3, so 1.5; halves round away from zero, so 1.25 also gives
// 1.5.
float roundToHalf (float x) noexcept { return std::round (2.0f * x) / 2.0f; }
} // namespace magic

PresetState generateMagicState (const PresetState& current, const juce::ValueTree& uiTree)
{
    juce::Random random; // randomly seeded, one per roll
    return generateMagicState (current, uiTree, random);
}

// Draws come in a fixed sequence, so a Random with a given seed yields the same state each time;
// locked pedals keep their switch, position and knobs.
PresetState generateMagicState (const PresetState& current, const juce::ValueTree& uiTree, juce::Random& random)
{
    const auto style = styleFrom (uiTree.getProperty ("style", "VOCES").toString());
    const auto inten = intensityFrom (uiTree.getProperty ("inten", "MEDIO").toString());
    const auto& styleTable = styles[(size_t) style];
    const auto& intenTable = intensities[(size_t) inten];

    std::array<bool, numPedals> locked {};
    for (int p = 0; p < numPedals; ++p)
        locked[(size_t) p] = (bool) uiTree.getProperty ("lock" + juce::String (p), false);

    PresetState r = current;

    switchPedalsOn (r, locked, styleTable, intenTable, random);
    shuffleOrder (r, locked, random);

    const float spread = intenTable.spread;
    // Unlocked knobs: 0.5 ± 1.4 × spread, clamped to 0.02..0.98. suave (0.2) spans 0.22..0.78,
    // medio about 0.05..0.95, and loco's ±0.7 is cut by the clamp.
    for (int p = 0; p < numPedals; ++p)
        if (! locked[(size_t) p])
            for (int k = 0; k < numKnobsPerPedal; ++k)
                r.knobs[(size_t) (3 * p + k)] = juce::jlimit (0.02f, 0.98f, 0.5f + (2.0f * random.nextFloat() - 1.0f) * 1.4f * spread);

    // Style rules run after the knob draw so their caps act on the drawn values, and after
    // switchPedalsOn because one rule reads whether brasa is on.
    applyStyleRules (r, locked, style, inten, random);
    assignLfos (r, inten, random);
    drawBands (r, style, intenTable.gainScale, random);

    const int number = 10 + random.nextInt (90);
    const auto adjective = utf8 (adjectives[(size_t) random.nextInt ((int) adjectives.size())]);
    const auto noun = utf8 (styleTable.nouns[(size_t) random.nextInt ((int) styleTable.nouns.size())]);
    r.name = noun + " " + adjective + " #" + juce::String (number);

    const auto pedalsOn = (int) std::count (r.on.begin(), r.on.end(), true);
    const auto dot = utf8 (" · ");
    r.subtitle = utf8 (styleTable.name) + dot + intenTable.name + dot + juce::String (pedalsOn) + " PEDALES";
    return r;
}
