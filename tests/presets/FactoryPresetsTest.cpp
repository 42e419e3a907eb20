// Factory presets: the whole table as data, and applying a preset through the library.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "presets/FactoryPresets.h"
#include "engine/KestoProcessor.h"
#include "presets/PresetLibrary.h"

using namespace kesto;

namespace
{
/** One row of the preset tables, written the way the tables read: names, not indices. */
struct Expected
{
    // Compared exactly against the preset's name, and rows are listed in the order
    // createFactoryPresets returns them.
    const char* name;
    // Comma-separated pedal names from first to last in the chain. Each name is turned into an
    // index by pedalIndex, and expectedPairs checks that encodeOrder of the result equals
    // orderCode.
    const char* chain;
    // Numeric chain code written into the order pair. The first row's chain is the plain
    // BRASA…NIEBLA listing, and its code is 0.
    int orderCode;
    // Comma-separated names of pedals switched on. The word none parses to an empty list in
    // splitList, which leaves every pedal off.
    const char* pedalsOn;
    // Band gain values in band index order, written unchanged into the b<N>_gain pairs.
    std::array<float, numBands> gains;
    // Comma-separated band names to mute, or none.
    const char* muted;
    const char* knobs; // "k0 / k1 / k2" per pedal, pedals separated by "|"
    std::array<const char*, numLfos> lfos; // "shape, rate, depth, target"
};

// clang-format off
const Expected table[] = {
    { "Voz de fondo", "BRASA, POLVO, MAREA, GRAVEDAD, REBOTE, NIEBLA", 0, "BRASA, POLVO, MAREA, GRAVEDAD, NIEBLA", { 0, 0, 0, 0 }, "none",
      "0.69 / 0.42 / 0.82 | 0.56 / 0.27 / 0.63 | 0.33 / 0.65 / 0.78 | 0.16 / 0.5 / 0.67 | 0.44 / 0.58 / 0.37 | 0.75 / 0.48 / 0.56",
      { "Seno, 1/4, 0.35, BRASA - DRIVE", "Triangulo, 1/2, 0.4, MAREA - ANCHO", "Aleatorio, 1/8, 0, Sin asignar" } },
    { "Voz radio", "BRASA, POLVO, MAREA, GRAVEDAD, REBOTE, NIEBLA", 0, "BRASA, POLVO", { -24, 0, 2, -6 }, "Graves",
      "0.45 / 0.75 / 0.9 | 0.15 / 0.35 / 0.8 | 0.3 / 0.4 / 0.5 | 0.5 / 0.5 / 0 | 0.4 / 0.3 / 0.4 | 0.3 / 0.5 / 0.2",
      { "Seno, 1/4, 0, Sin asignar", "Triangulo, 1/2, 0, Sin asignar", "Aleatorio, 1/8, 0, Sin asignar" } },
    { "Voz espacial", "MAREA, REBOTE, NIEBLA, BRASA, POLVO, GRAVEDAD", 330, "MAREA, REBOTE, NIEBLA", { 0, 0, 2, 1 }, "Graves",
      "0.3 / 0.5 / 0.5 | 0.2 / 0.2 / 0.2 | 0.25 / 0.55 / 0.85 | 0.5 / 0.5 / 0.5 | 0.5 / 0.45 / 0.45 | 0.8 / 0.6 / 0.45",
      { "Seno, 1 compas, 0.3, MAREA - ANCHO", "Triangulo, 1/2, 0, Sin asignar", "Aleatorio, 1/8, 0, Sin asignar" } },
    { "Doblaje grave", "GRAVEDAD, MAREA, NIEBLA, BRASA, POLVO, REBOTE", 426, "MAREA, GRAVEDAD, NIEBLA", { 0, 0, 0, 0 }, "none",
      "0.3 / 0.5 / 0.5 | 0.2 / 0.2 / 0.2 | 0.2 / 0.4 / 0.6 | 0 / 0.35 / 0.45 | 0.5 / 0.3 / 0.4 | 0.45 / 0.5 / 0.25",
      { "Seno, 1/4, 0, Sin asignar", "Triangulo, 1/2, 0, Sin asignar", "Aleatorio, 1/8, 0, Sin asignar" } },
    { "Melodia triste", "POLVO, MAREA, REBOTE, NIEBLA, BRASA, GRAVEDAD", 160, "POLVO, MAREA, REBOTE, NIEBLA", { -2, 0, 0, -3 }, "none",
      "0.3 / 0.5 / 0.5 | 0.55 / 0.3 / 0.55 | 0.3 / 0.5 / 0.6 | 0.5 / 0.5 / 0.5 | 0.62 / 0.5 / 0.5 | 0.7 / 0.4 / 0.5",
      { "Aleatorio, 1/2, 0.3, POLVO - WOW", "Seno, 1 compas, 0.25, MAREA - ANCHO", "Aleatorio, 1/8, 0, Sin asignar" } },
    { "Pluck espacial", "MAREA, REBOTE, NIEBLA, BRASA, POLVO, GRAVEDAD", 330, "MAREA, REBOTE, NIEBLA", { -6, 0, 1, 3 }, "none",
      "0.3 / 0.5 / 0.5 | 0.2 / 0.2 / 0.2 | 0.4 / 0.45 / 0.9 | 0.5 / 0.5 / 0.5 | 0.25 / 0.55 / 0.3 | 0.85 / 0.7 / 0.5",
      { "Triangulo, 1/4, 0.35, MAREA - ANCHO", "Triangulo, 1/2, 0, Sin asignar", "Aleatorio, 1/8, 0, Sin asignar" } },
    { "Cassette viejo", "POLVO, BRASA, MAREA, GRAVEDAD, REBOTE, NIEBLA", 120, "BRASA, POLVO", { 0, 0, -2, -6 }, "none",
      "0.35 / 0.35 / 0.6 | 0.7 / 0.55 / 0.8 | 0.3 / 0.4 / 0.5 | 0.5 / 0.5 / 0.5 | 0.4 / 0.3 / 0.4 | 0.3 / 0.5 / 0.2",
      { "Aleatorio, 1/8, 0.4, POLVO - WOW", "Triangulo, 1/2, 0, Sin asignar", "Aleatorio, 1/8, 0, Sin asignar" } },
    { "808 sucio", "BRASA, GRAVEDAD, POLVO, MAREA, REBOTE, NIEBLA", 48, "BRASA", { 2, 0, -3, -12 }, "Agudos altos",
      "0.72 / 0.38 / 1 | 0.2 / 0.2 / 0.2 | 0.3 / 0.4 / 0.5 | 0.5 / 0.5 / 0.5 | 0.4 / 0.3 / 0.4 | 0.3 / 0.5 / 0.2",
      { "Seno, 1/4, 0, Sin asignar", "Triangulo, 1/2, 0, Sin asignar", "Aleatorio, 1/8, 0, Sin asignar" } },
    { "808 octava", "GRAVEDAD, BRASA, POLVO, MAREA, REBOTE, NIEBLA", 360, "BRASA, GRAVEDAD", { 3, 0, -2, -8 }, "none",
      "0.55 / 0.4 / 0.7 | 0.2 / 0.2 / 0.2 | 0.3 / 0.4 / 0.5 | 0 / 0.4 / 0.4 | 0.4 / 0.3 / 0.4 | 0.3 / 0.5 / 0.2",
      { "Seno, 1/4, 0, Sin asignar", "Triangulo, 1/2, 0, Sin asignar", "Aleatorio, 1/8, 0, Sin asignar" } },
    { "Trap eco", "BRASA, POLVO, MAREA, GRAVEDAD, REBOTE, NIEBLA", 0, "REBOTE, NIEBLA", { 0, 0, 0, 0 }, "Graves",
      "0.3 / 0.5 / 0.5 | 0.2 / 0.2 / 0.2 | 0.3 / 0.4 / 0.5 | 0.5 / 0.5 / 0.5 | 0.38 / 0.6 / 0.55 | 0.55 / 0.45 / 0.35",
      { "Cuadrada, 1/4, 0.5, NIEBLA - MEZCLA", "Triangulo, 1/2, 0, Sin asignar", "Aleatorio, 1/8, 0, Sin asignar" } },
    { "Sueno lejano", "POLVO, GRAVEDAD, MAREA, REBOTE, NIEBLA, BRASA", 177, "POLVO, MAREA, GRAVEDAD, REBOTE, NIEBLA", { -6, 0, 0, 2 }, "none",
      "0.3 / 0.5 / 0.5 | 0.45 / 0.25 / 0.6 | 0.25 / 0.6 / 0.8 | 1 / 0.65 / 0.3 | 0.7 / 0.6 / 0.6 | 0.95 / 0.75 / 0.6",
      { "Seno, 2 compases, 0.35, MAREA - ANCHO", "Aleatorio, 1/2, 0.3, BRASA - TONO", "Aleatorio, 1/8, 0, Sin asignar" } },
    { "Limpio (todo apagado)", "BRASA, POLVO, MAREA, GRAVEDAD, REBOTE, NIEBLA", 0, "none", { 0, 0, 0, 0 }, "none",
      "0.69 / 0.42 / 0.82 | 0.56 / 0.27 / 0.63 | 0.33 / 0.65 / 0.78 | 0.16 / 0.5 / 0.67 | 0.44 / 0.58 / 0.37 | 0.75 / 0.48 / 0.56",
      { "Seno, 1/4, 0, Sin asignar", "Triangulo, 1/2, 0, Sin asignar", "Aleatorio, 1/8, 0, Sin asignar" } },
};
// clang-format on

juce::StringArray splitList (const char* text, const char* separator)
{
    // Splits on any character of the separator with no quote characters, then trims each token and
    // drops empty ones. For example, "BRASA, POLVO" split on "," gives BRASA and POLVO, and "0.69
    // / 0.42 / 0.82" split on "/" gives three numbers.
    juce::StringArray items;
    items.addTokens (text, separator, "");
    items.trim();
    items.removeEmptyStrings();
    // A lone none is the table's word for an empty list. It stands only when it is the whole
    // entry.
    if (items.size() == 1 && items[0] == "none")
        items.clear();
    return items;
}

// Linear search over pedalNames. An unknown name records a non-fatal failure naming it, so the
// rest of the row is still checked, and returns -1.
int pedalIndex (const juce::String& name)
{
    for (int p = 0; p < numPedals; ++p)
        if (name == pedalNames[(size_t) p])
            return p;
    ADD_FAILURE() << "unknown pedal " << name;
    return -1;
}

// Same lookup over bandNames, used for the muted column.
int bandIndex (const juce::String& name)
{
    for (int b = 0; b < numBands; ++b)
        if (name == bandNames[(size_t) b])
            return b;
    ADD_FAILURE() << "unknown band " << name;
    return -1;
}

/** The (identifier, value) pairs a row stands for, in the stated pair order. */
std::vector<std::pair<juce::String, float>> expectedPairs (const Expected& e)
{
    // Builds the pairs in a fixed order: order; then each pedal's on flag and three knobs; then
    // each band's gain, mute and solo; then mix; then each LFO's shape, rate, depth and target.
    // The first test builds the same order independently from the ids.
    std::vector<std::pair<juce::String, float>> pairs;

    // The chain's indices are encoded here and compared with the written code. This ties the
    // human-readable chain to orderCode, so a wrong code in a row fails here.
    PedalOrder chain {};
    const auto chainNames = splitList (e.chain, ",");
    EXPECT_EQ (chainNames.size(), numPedals);
    for (int i = 0; i < numPedals; ++i)
        chain[(size_t) i] = pedalIndex (chainNames[i]);
    EXPECT_EQ (encodeOrder (chain), e.orderCode) << e.name;
    // The pair carries the written code as a float, not the chain itself.
    pairs.emplace_back ("order", (float) e.orderCode);

    // Zero-initialised, so only pedals named in the row are on.
    std::array<bool, numPedals> on {};
    for (auto& name : splitList (e.pedalsOn, ","))
        on[(size_t) pedalIndex (name)] = true;

    // The outer split on "|" gives one "k0 / k1 / k2" string per pedal, and each of those is split
    // again on "/" below.
    const auto pedalKnobs = splitList (e.knobs, "|");
    EXPECT_EQ (pedalKnobs.size(), numPedals);
    for (int p = 0; p < numPedals; ++p)
    {
        // Each pedal's on flag comes before its knobs, matching the pair order the first test
        // checks.
        pairs.emplace_back (pedalOnParamId (p), on[(size_t) p] ? 1.0f : 0.0f);
        const auto knobs = splitList (pedalKnobs[p].toRawUTF8(), "/");
        EXPECT_EQ (knobs.size(), numKnobsPerPedal);
        for (int k = 0; k < numKnobsPerPedal; ++k)
            pairs.emplace_back (knobParamId (p, k), knobs[k].getFloatValue());
    }

    // Only listed bands are set. Solo has no column, because factory rows never solo, so it is
    // written as 0.
    std::array<bool, numBands> muted {};
    for (auto& name : splitList (e.muted, ","))
        muted[(size_t) bandIndex (name)] = true;
    for (int b = 0; b < numBands; ++b)
    {
        // Produces b0, b1 and so on, the same ids the first test builds for the bands.
        const auto prefix = "b" + juce::String (b);
        pairs.emplace_back (prefix + "_gain", e.gains[(size_t) b]);
        pairs.emplace_back (prefix + "_mute", muted[(size_t) b] ? 1.0f : 0.0f);
        pairs.emplace_back (prefix + "_solo", 0.0f);
    }

    // Every row expects MIX fully at 1.0.
    pairs.emplace_back ("mix", 1.0f);

    for (int i = 0; i < numLfos; ++i)
    {
        // Fields are shape, rate, depth and target. Splitting on "," suits rows like "Seno, 1/4,
        // 0.35, BRASA - DRIVE", because no field contains a comma.
        const auto fields = splitList (e.lfos[(size_t) i], ",");
        EXPECT_EQ (fields.size(), 4);
        const auto prefix = "l" + juce::String (i);
        // Shape, rate and target are stored as indices into their choice lists. indexOf returns -1
        // for a spelling not in the list, which the EXPECT_GE checks below report with the
        // offending text.
        const int shape = lfoShapeChoices().indexOf (fields[0]);
        const int rate = lfoRateChoices().indexOf (fields[1]);
        const int target = lfoTargetChoices().indexOf (fields[3]);
        EXPECT_GE (shape, 0) << fields[0];
        EXPECT_GE (rate, 0) << fields[1];
        EXPECT_GE (target, 0) << fields[3];
        pairs.emplace_back (prefix + "_shape", (float) shape);
        pairs.emplace_back (prefix + "_rate", (float) rate);
        // Depth is the only LFO field written as a plain number.
        pairs.emplace_back (prefix + "_depth", fields[2].getFloatValue());
        pairs.emplace_back (prefix + "_target", (float) target);
    }
    return pairs;
}

// Converts the normalised 0..1 value into the parameter's own range. This lets table numbers such
// as an order code of 330 or a gain of -24 be compared directly.
float realValue (juce::RangedAudioParameter& p) { return p.convertFrom0to1 (p.getValue()); }

// These three ids are the ones a preset leaves alone. Every test below treats them apart from the
// rest.
bool isExcluded (const juce::String& id) { return id == "input" || id == "output" || id == "bypass"; }

/** Puts every parameter, excluded ones included, somewhere away from its default. */
void scramble (KestoProcessor& proc, juce::int64 seed)
{
    // Seeded, so each test's scrambled state is reproducible. nextFloat gives a normalised value
    // in [0, 1).
    juce::Random random (seed);
    for (auto* p : proc.getParameters())
        p->setValueNotifyingHost (random.nextFloat());
    // Forces a solo on whatever the random values were, so a preset has to clear it. The bandSolo
    // check in the applying test relies on this.
    proc.getParameterTree().getParameter ("b2_solo")->setValueNotifyingHost (1.0f);
}

/** Records every parameter's gestures and value changes, checking each change sits inside a
    gesture of its own parameter. */
struct GestureRecorder : juce::AudioProcessorParameter::Listener
{
    // Listens to every parameter. The tests create it after proc, so it is destroyed first and
    // removes itself while the parameters still exist.
    explicit GestureRecorder (KestoProcessor& p) : proc (p)
    {
        for (auto* param : proc.getParameters())
            param->addListener (this);
    }
    ~GestureRecorder() override
    {
        for (auto* param : proc.getParameters())
            param->removeListener (this);
    }

    // Counts every change per parameter index. A change whose index has no open gesture is counted
    // as outside a gesture.
    void parameterValueChanged (int index, float) override
    {
        ++changes[index];
        if (open.count (index) == 0)
            ++changesOutsideGesture;
    }
    // Tracks open gestures per index: a begin on an already open index counts as nested, and an
    // end on one that is not open counts as unmatched.
    void parameterGestureChanged (int index, bool starting) override
    {
        if (starting)
        {
            // set::insert returns false in its second member when the index is already present.
            if (! open.insert (index).second)
                ++nestedBegins;
            ++begins[index];
        }
        else
        {
            // erase returns how many elements were removed, so 0 means no gesture was open.
            if (open.erase (index) == 0)
                ++unmatchedEnds;
            ++ends[index];
        }
    }

    KestoProcessor& proc;
    // Indices with a begun but unfinished gesture. It is empty again after a well-formed preset
    // load.
    std::set<int> open;
    // Keyed by parameter index. begins and ends are compared as whole maps, so each parameter's
    // counts must match.
    std::map<int, int> begins, ends, changes;
    int changesOutsideGesture = 0, nestedBegins = 0, unmatchedEnds = 0;
};

// The parameter is a row index, used both into table and into createFactoryPresets.
class FactoryPresetTable : public ::testing::TestWithParam<int>
{
};
} // namespace

TEST (FactoryPresets, AreTwelveInMenuOrderEachListingTheFiftyNonExcludedParametersInPairOrder)
{
    const auto presets = createFactoryPresets();
    // Fatal, so table[i] below cannot run past the table when the preset count differs.
    ASSERT_EQ (presets.size(), std::size (table));

    juce::StringArray pairOrder { "order" };
    for (int p = 0; p < numPedals; ++p)
        pairOrder.addArray (juce::StringArray { pedalOnParamId (p), knobParamId (p, 0), knobParamId (p, 1), knobParamId (p, 2) });
    for (int b = 0; b < numBands; ++b)
        for (auto suffix : { "_gain", "_mute", "_solo" })
            pairOrder.add ("b" + juce::String (b) + suffix);
    pairOrder.add ("mix");
    for (int i = 0; i < numLfos; ++i)
        for (auto suffix : { "_shape", "_rate", "_depth", "_target" })
            pairOrder.add ("l" + juce::String (i) + suffix);
    // 1 order, plus 4 per pedal, plus 3 per band, plus 1 mix, plus 4 per LFO must total 50. This
    // catches a change in any of those counts.
    ASSERT_EQ (pairOrder.size(), 50);

    for (size_t i = 0; i < presets.size(); ++i)
    {
        EXPECT_EQ (presets[i].name, juce::String (table[i].name));
        juce::StringArray ids;
        for (auto& [id, value] : presets[i].values)
            ids.add (id);
        // Compares the whole ordered id list, so a missing, extra or reordered pair fails with the
        // preset's name.
        EXPECT_EQ (ids, pairOrder) << presets[i].name;
    }
}

TEST_P (FactoryPresetTable, HoldsTheValuesOfItsRow)
{
    const auto& row = table[GetParam()];
    const auto preset = createFactoryPresets()[(size_t) GetParam()];
    const auto expected = expectedPairs (row);
    // Fatal, so the loop below can index both vectors.
    ASSERT_EQ (preset.values.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (preset.values[i].first, expected[i].first);
        // EXPECT_FLOAT_EQ allows a few units in the last place, enough for values parsed from text
        // against values written in code.
        EXPECT_FLOAT_EQ (preset.values[i].second, expected[i].second) << row.name << " " << expected[i].first;
    }
}

TEST_P (FactoryPresetTable, AppliedOverAnyStateSetsItsValuesAndLeavesInputOutputAndBypass)
{
    const auto& row = table[GetParam()];
    KestoProcessor proc;
    PresetLibrary library (proc.getParameterTree());
    auto& tree = proc.getParameterTree();
    // Each preset starts from a different scrambled state, from seed 1000 plus its index, so no
    // result depends on a shared starting point.
    scramble (proc, 1000 + GetParam());
    // Read after scrambling and before loading, so equality afterwards shows that loading did not
    // touch these three values.
    const auto input = realValue (*tree.getParameter ("input"));
    const auto output = realValue (*tree.getParameter ("output"));
    const auto bypass = realValue (*tree.getParameter ("bypass"));

    library.loadFactoryPreset (GetParam());

    EXPECT_EQ (library.currentName, juce::String (row.name));
    for (auto& [id, value] : expectedPairs (row))
    {
        auto* param = tree.getParameter (id);
        ASSERT_NE (param, nullptr) << id;
        // The 1e-4 tolerance in real units absorbs the round trip through normalised values.
        EXPECT_NEAR (realValue (*param), value, 1.0e-4f) << row.name << " " << id;
    }
    EXPECT_EQ (realValue (*tree.getParameter ("input")), input);
    EXPECT_EQ (realValue (*tree.getParameter ("output")), output);
    EXPECT_EQ (realValue (*tree.getParameter ("bypass")), bypass);

    const auto state = proc.captureState();
    // Checks the processor's decoded chain, not just the order parameter's value.
    EXPECT_EQ (encodeOrder (state.order), row.orderCode);
    // scramble turned b2's solo on, so this shows loading clears it.
    EXPECT_EQ (state.bandSolo, (std::array<bool, numBands> {})) << "factory presets never solo";
}

// Range is half-open, so the params are 0 to 11. They are named Preset0 to Preset11.
INSTANTIATE_TEST_SUITE_P (AllTwelve, FactoryPresetTable, ::testing::Range (0, 12),
                          [] (const auto& test) { return "Preset" + std::to_string (test.param); });

TEST (FactoryPresets, CleanPresetRestoresTheFullDefaultStateButTheThreeExcludedParameters)
{
    KestoProcessor proc;
    PresetLibrary library (proc.getParameterTree());
    scramble (proc, 7);
    std::map<juce::String, float> before;
    // Normalised values are stored, and only the excluded ids are read back. Keys use the
    // parameter id, so the map does not depend on parameter order.
    for (auto* p : proc.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            before[ranged->getParameterID()] = ranged->getValue();

    // Index 11 is the all-off row. This test requires each of its non-excluded values to equal the
    // parameter's default, and its knobs match row 0's.
    library.loadFactoryPreset (11);

    for (auto* p : proc.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        // Fatal, because the id and default below need a ranged parameter.
        ASSERT_NE (ranged, nullptr);
        const auto id = ranged->getParameterID();
        if (isExcluded (id))
        {
            EXPECT_EQ (ranged->getValue(), before[id]) << id;
        }
        else
        {
            EXPECT_NEAR (ranged->getValue(), ranged->getDefaultValue(), 1.0e-6f) << id;
        }
    }
}

TEST (FactoryPresets, AnIndexOutsideTheListChangesNothingAndSendsNoGesture)
{
    KestoProcessor proc;
    PresetLibrary library (proc.getParameterTree());
    scramble (proc, 3);
    const auto before = proc.captureState();
    // A marker name, so any rename by a rejected load is visible.
    library.currentName = "Mine";

    // Created after scramble so that scramble's own changes are not counted.
    GestureRecorder recorder (proc);
    // Covers one below the first index, one past the last, and one far outside the list.
    for (int index : { -1, 12, 1000 })
        library.loadFactoryPreset (index);

    EXPECT_EQ (proc.captureState(), before);
    EXPECT_EQ (library.currentName, "Mine");
    // Empty maps mean not a single gesture or value change reached any parameter.
    EXPECT_TRUE (recorder.begins.empty());
    EXPECT_TRUE (recorder.changes.empty());
}

TEST (FactoryPresets, EveryChangeIsOneCompleteHostGestureAndExcludedParametersGetNone)
{
    KestoProcessor proc;
    PresetLibrary library (proc.getParameterTree());
    scramble (proc, 11);
    GestureRecorder recorder (proc);

    // Index 2 is Voz espacial.
    library.loadFactoryPreset (2);

    EXPECT_EQ (recorder.changesOutsideGesture, 0);
    EXPECT_EQ (recorder.nestedBegins, 0);
    EXPECT_EQ (recorder.unmatchedEnds, 0);
    EXPECT_TRUE (recorder.open.empty());
    // Whole-map equality, so each parameter that began a gesture ended it as often.
    EXPECT_EQ (recorder.begins, recorder.ends);
    for (auto* p : proc.getParameters())
    {
        const auto id = dynamic_cast<juce::RangedAudioParameter*> (p)->getParameterID();
        const int index = p->getParameterIndex();
        if (isExcluded (id))
        {
            // count rather than operator[], so the check does not insert a zero entry.
            EXPECT_EQ (recorder.begins.count (index), 0u) << id;
        }
        else
        {
            EXPECT_GE (recorder.begins[index], 1) << id; // reset to default, then the preset's value
        }
    }
}
