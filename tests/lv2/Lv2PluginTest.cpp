// The LV2 plug-in as a host sees it: the bundle's description (what generic views draw and
// automate) and the sound, bypass, time and state through the ports.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <thread>

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/port-props/port-props.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>
#include <lv2/units/units.h>

#include "Lv2Host.h"
#include "StateBlob.h"

using lv2host::Instance;
using lv2host::firstParameterPort;
using lv2host::numParameters;
using lv2host::savedValue;

namespace
{
const lv2host::World& world()
{
    static const lv2host::World w (KESTO_LV2_BUNDLE);
    return w;
}

constexpr const char* rdfs = "http://www.w3.org/2000/01/rdf-schema#";
constexpr const char* foaf = "http://xmlns.com/foaf/0.1/";
constexpr const char* doap = "http://usefulinc.com/ns/doap#";

/** A node's single value for a predicate, as text ("" when absent). */
std::string valueOf (const LilvNode* subject, const std::string& predicate)
{
    LilvNode* p = world().uri (predicate.c_str());
    LilvNode* v = lilv_world_get (world().get(), subject, p, nullptr);
    const std::string text = v == nullptr ? "" : lilv_node_is_uri (v) ? lilv_node_as_uri (v) : lilv_node_as_string (v);
    lilv_node_free (v);
    lilv_node_free (p);
    return text;
}

/** The parameter identifiers in host order, as the families follow each other. */
std::vector<std::string> parameterIds()
{
    std::vector<std::string> ids;
    for (int p = 0; p < 6; ++p)
    {
        ids.push_back ("p" + std::to_string (p) + "_on");
        for (int k = 0; k < 3; ++k)
            ids.push_back ("p" + std::to_string (p) + "_k" + std::to_string (k));
    }
    ids.push_back ("order");
    for (int b = 0; b < 4; ++b)
        for (const char* what : { "_gain", "_mute", "_solo" })
            ids.push_back ("b" + std::to_string (b) + what);
    for (int l = 0; l < 3; ++l)
        for (const char* what : { "_shape", "_rate", "_depth", "_target" })
            ids.push_back ("l" + std::to_string (l) + what);
    for (const char* id : { "input", "output", "mix", "bypass" })
        ids.push_back (id);
    return ids;
}

struct PortView
{
    const LilvPort* port = nullptr;
    std::string symbol, name;
    float minimum = 0, maximum = 0, defaultValue = 0;
    bool input = false, control = false;

    bool has (const char* property) const
    {
        LilvNode* p = world().uri (property);
        const bool yes = lilv_port_has_property (world().plugin(), port, p);
        lilv_node_free (p);
        return yes;
    }

    std::string unit() const
    {
        LilvNode* predicate = world().uri (LV2_UNITS__unit);
        LilvNodes* units = lilv_port_get_value (world().plugin(), port, predicate);
        const std::string text = units == nullptr ? "" : lilv_node_as_uri (lilv_nodes_get_first (units));
        lilv_nodes_free (units);
        lilv_node_free (predicate);
        return text;
    }

    std::map<float, std::string> scalePoints() const
    {
        std::map<float, std::string> points;
        LilvScalePoints* all = lilv_port_get_scale_points (world().plugin(), port);
        LILV_FOREACH (scale_points, i, all)
        {
            const LilvScalePoint* point = lilv_scale_points_get (all, i);
            points[lilv_node_as_float (lilv_scale_point_get_value (point))] = lilv_node_as_string (lilv_scale_point_get_label (point));
        }
        lilv_scale_points_free (all);
        return points;
    }
};

PortView portAt (uint32_t index)
{
    PortView v;
    const auto* plugin = world().plugin();
    v.port = lilv_plugin_get_port_by_index (plugin, index);
    v.symbol = lilv_node_as_string (lilv_port_get_symbol (plugin, v.port));
    LilvNode* name = lilv_port_get_name (plugin, v.port);
    v.name = lilv_node_as_string (name);
    lilv_node_free (name);
    LilvNode *minimum = nullptr, *maximum = nullptr, *defaultValue = nullptr;
    lilv_port_get_range (plugin, v.port, &defaultValue, &minimum, &maximum);
    v.minimum = minimum != nullptr ? lilv_node_as_float (minimum) : NAN;
    v.maximum = maximum != nullptr ? lilv_node_as_float (maximum) : NAN;
    v.defaultValue = defaultValue != nullptr ? lilv_node_as_float (defaultValue) : NAN;
    for (auto* n : { minimum, maximum, defaultValue })
        lilv_node_free (n);
    LilvNode* inputClass = world().uri (LV2_CORE__InputPort);
    LilvNode* controlClass = world().uri (LV2_CORE__ControlPort);
    v.input = lilv_port_is_a (plugin, v.port, inputClass);
    v.control = lilv_port_is_a (plugin, v.port, controlClass);
    lilv_node_free (inputClass);
    lilv_node_free (controlClass);
    return v;
}

} // namespace

// Generic views (Ardour's, jalv's) and automation read the ports: one control input per
// parameter in host order, named and ranged as the plug-in's window shows them, choices with
// their labels at their values, switches as switches, gains in dB, and the host's own ports.
TEST (Lv2Bundle, DeclaresOneControlPortPerParameterAsTheHostShowsIt)
{
    ASSERT_EQ (lilv_plugin_get_num_ports (world().plugin()), firstParameterPort + numParameters + 3);
    const char* audio[] { "audio_in_1", "audio_in_2", "audio_out_1", "audio_out_2" };
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ (portAt (i).symbol, audio[i]);

    const auto ids = parameterIds();
    for (uint32_t i = 0; i < numParameters; ++i)
    {
        const auto p = portAt (firstParameterPort + i);
        EXPECT_EQ (p.symbol, ids[i]);
        EXPECT_TRUE (p.input && p.control) << p.symbol;
        EXPECT_LE (p.minimum, p.defaultValue) << p.symbol;
        EXPECT_LE (p.defaultValue, p.maximum) << p.symbol;
        const bool toggle = p.has (LV2_CORE__toggled), choice = p.has (LV2_CORE__enumeration);
        const auto points = p.scalePoints();
        if (choice)
        {
            EXPECT_TRUE (p.has (LV2_CORE__integer)) << p.symbol;
            EXPECT_EQ (p.minimum, 0.0f) << p.symbol;
            ASSERT_EQ (points.size(), (size_t) p.maximum + 1) << p.symbol;
            float expected = 0.0f;
            for (const auto& [value, label] : points)
                EXPECT_EQ (value, expected++) << p.symbol << " " << label;
        }
        else
        {
            EXPECT_TRUE (points.empty()) << p.symbol;
        }
        if (toggle)
            EXPECT_TRUE (p.minimum == 0.0f && p.maximum == 1.0f) << p.symbol;
    }

    struct Expected
    {
        const char* symbol;
        const char* name;
        float minimum, maximum, defaultValue;
        const char* property; // toggled, integer or enumeration; nullptr: a plain number
        bool decibels;
    };
    const Expected table[] {
        { "p0_on", "BRASA encendido", 0, 1, 0, LV2_CORE__toggled, false },
        { "p0_k0", "BRASA DRIVE", 0, 1, 0.69f, nullptr, false },
        { "p5_k1", "NIEBLA BRILLO", 0, 1, 0.48f, nullptr, false },
        { "order", "Orden de pedales", 0, 719, 0, LV2_CORE__integer, false },
        { "b0_gain", "Banda Graves", -24, 12, 0, nullptr, true },
        { "b3_solo", "Solo Agudos altos", 0, 1, 0, LV2_CORE__toggled, false },
        { "l0_rate", "LFO 1 ritmo", 0, 5, 2, LV2_CORE__enumeration, false },
        { "l2_shape", "LFO 3 forma", 0, 3, 3, LV2_CORE__enumeration, false },
        { "l1_depth", "LFO 2 profundidad", 0, 1, 0, nullptr, false },
        { "l1_target", "LFO 2 destino", 0, 18, 0, LV2_CORE__enumeration, false },
        { "input", "Entrada", -24, 24, 0, nullptr, true },
        { "output", "Salida", -24, 12, 0, nullptr, true },
        { "mix", "Mix", 0, 1, 1, nullptr, false },
        { "bypass", "Bypass", 0, 1, 0, LV2_CORE__toggled, false },
    };
    for (const auto& e : table)
    {
        const auto index = (uint32_t) (std::find (ids.begin(), ids.end(), e.symbol) - ids.begin());
        const auto p = portAt (firstParameterPort + index);
        EXPECT_EQ (p.name, e.name);
        EXPECT_EQ (p.minimum, e.minimum) << e.symbol;
        EXPECT_EQ (p.maximum, e.maximum) << e.symbol;
        EXPECT_FLOAT_EQ (p.defaultValue, e.defaultValue) << e.symbol;
        for (const char* property : { LV2_CORE__toggled, LV2_CORE__integer, LV2_CORE__enumeration })
            if (e.property != nullptr && std::strcmp (property, e.property) == 0)
                EXPECT_TRUE (p.has (property)) << e.symbol << " " << property;
        if (e.property == nullptr)
            EXPECT_FALSE (p.has (LV2_CORE__toggled) || p.has (LV2_CORE__integer)) << e.symbol;
        EXPECT_EQ (p.unit(), e.decibels ? LV2_UNITS__db : "") << e.symbol;
    }

    using Points = std::map<float, std::string>;
    EXPECT_EQ (portAt (firstParameterPort + 38).scalePoints(),
               (Points { { 0, "1/16" }, { 1, "1/8" }, { 2, "1/4" }, { 3, "1/2" }, { 4, "1 compas" }, { 5, "2 compases" } }));
    EXPECT_EQ (portAt (firstParameterPort + 45).scalePoints(),
               (Points { { 0, "Seno" }, { 1, "Triangulo" }, { 2, "Cuadrada" }, { 3, "Aleatorio" } }));
    const auto targets = portAt (firstParameterPort + 44).scalePoints();
    ASSERT_EQ (targets.size(), 19u);
    EXPECT_EQ (targets.at (0), "Sin asignar");
    EXPECT_EQ (targets.at (13), "REBOTE - TIEMPO");
    EXPECT_EQ (targets.at (18), "NIEBLA - MEZCLA");

    // The host's ports: bypass, latency and the transport.
    const auto enabled = portAt (firstParameterPort + numParameters);
    EXPECT_EQ (enabled.symbol, "enabled");
    EXPECT_TRUE (enabled.input && enabled.control && enabled.defaultValue == 1.0f);
    LilvNode* enabledDesignation = world().uri (LV2_CORE__enabled);
    EXPECT_EQ (lilv_plugin_get_port_by_designation (world().plugin(), nullptr, enabledDesignation), enabled.port);
    const auto latency = portAt (firstParameterPort + numParameters + 1);
    EXPECT_FALSE (latency.input);
    EXPECT_TRUE (latency.has (LV2_CORE__reportsLatency));
    EXPECT_EQ (lilv_plugin_get_latency_port_index (world().plugin()), firstParameterPort + numParameters + 1);
    LilvNode* supports = world().uri (LV2_ATOM__supports);
    LilvNode* timePosition = world().uri (LV2_TIME__Position);
    LilvNode* midiEvent = world().uri (LV2_MIDI__MidiEvent);
    LilvNodes* supported = lilv_port_get_value (world().plugin(), portAt (firstParameterPort + numParameters + 2).port, supports);
    EXPECT_TRUE (supported != nullptr && lilv_nodes_contains (supported, timePosition));
    // Hosts give a MIDI input to the port that takes MIDI events.
    EXPECT_TRUE (supported != nullptr && lilv_nodes_contains (supported, midiEvent));
    EXPECT_TRUE (lilv_port_supports_event (world().plugin(), portAt (firstParameterPort + numParameters + 2).port, midiEvent));
    lilv_nodes_free (supported);
    for (auto* n : { enabledDesignation, supports, timePosition, midiEvent })
        lilv_node_free (n);
}

// An empty IRI (<>) reads as the description file itself; lv2:minorVersion 0 marks a
// development build.
TEST (Lv2Bundle, NamesAHomepageAMailboxAndAReleaseVersion)
{
    const LilvNode* plugin = lilv_plugin_get_uri (world().plugin());
    LilvNode* maintainerPredicate = world().uri ((std::string (doap) + "maintainer").c_str());
    LilvNode* maintainer = lilv_world_get (world().get(), plugin, maintainerPredicate, nullptr);
    ASSERT_NE (maintainer, nullptr);
    const auto homepage = valueOf (maintainer, std::string (foaf) + "homepage");
    EXPECT_EQ (homepage.rfind ("https://", 0), 0u) << homepage;
    EXPECT_EQ (homepage.find (".ttl"), std::string::npos) << homepage;
    const auto mailbox = valueOf (maintainer, std::string (foaf) + "mbox");
    EXPECT_EQ (mailbox.rfind ("mailto:", 0), 0u) << mailbox;
    EXPECT_NE (mailbox.find ('@'), std::string::npos) << mailbox;
    EXPECT_EQ (valueOf (plugin, std::string (doap) + "homepage"), homepage);
    EXPECT_EQ (valueOf (plugin, std::string (doap) + "name"), "KESTO");
    lilv_node_free (maintainer);
    lilv_node_free (maintainerPredicate);

    // The version, as hosts read it: from the manifest, without loading the description.
    lv2host::World manifestOnly (KESTO_LV2_BUNDLE, false);
    const LilvNode* listed = lilv_plugin_get_uri (manifestOnly.plugin());
    const auto read = [&] (const char* predicate)
    {
        LilvNode* p = manifestOnly.uri (predicate);
        LilvNode* v = lilv_world_get (manifestOnly.get(), listed, p, nullptr);
        const int number = v != nullptr && lilv_node_is_int (v) ? lilv_node_as_int (v) : -1;
        lilv_node_free (v);
        lilv_node_free (p);
        return number;
    };
    const int minor = read (LV2_CORE__minorVersion), micro = read (LV2_CORE__microVersion);
    EXPECT_GT (minor, 0) << "minor version 0 marks a development build";
    EXPECT_EQ (minor % 2, 0);
    EXPECT_EQ (micro % 2, 0);
    EXPECT_EQ (std::to_string (minor), valueOf (plugin, LV2_CORE__minorVersion));
}

namespace
{
struct Session
{
    Instance& plugin;
    std::vector<float> left = std::vector<float> (Instance::maxBlock), right = std::vector<float> (Instance::maxBlock);
    double phase = 0.0;

    /** One block of a 220 Hz sine at half scale. */
    void block (uint32_t frames = 256)
    {
        for (uint32_t i = 0; i < frames; ++i)
        {
            left[i] = right[i] = 0.5f * (float) std::sin (phase);
            phase += 2.0 * M_PI * 220.0 / 48000.0;
        }
        plugin.run (left.data(), right.data(), frames);
    }

    void play (double seconds)
    {
        for (int n = 0; n < (int) (seconds * 48000.0 / 256.0); ++n)
            block();
    }

    /** The largest difference between the last block's output and its input. */
    float departure() const
    {
        float d = 0.0f;
        for (int i = 0; i < 256; ++i)
            d = std::max ({ d, std::abs (plugin.output (0)[i] - left[(size_t) i]), std::abs (plugin.output (1)[i] - right[(size_t) i]) });
        return d;
    }
};
} // namespace

// Each port drives its own parameter: a value written to one port is the value the plug-in
// saves for that parameter (so also what its window shows), clamped to the range and snapped
// to whole values where the parameter has them; a value no parameter can hold changes nothing.
TEST (Lv2Plugin, EachPortSetsItsOwnParameter)
{
    const auto ids = parameterIds();
    // Half the ports at a time (even, then odd), each at a value of its own away from its
    // default, so that a port driving a neighbour's parameter shows.
    for (size_t half = 0; half < 2; ++half)
    {
        Instance plugin (world());
        Session run { plugin };
        std::vector<float> expected (ids.size());
        for (size_t i = 0; i < ids.size(); ++i)
        {
            const auto p = portAt (firstParameterPort + (uint32_t) i);
            expected[i] = p.defaultValue;
            if (i % 2 != half)
                continue;
            const bool whole = p.has (LV2_CORE__toggled) || p.has (LV2_CORE__integer);
            expected[i] = whole ? (p.defaultValue == p.maximum ? p.minimum : p.maximum)
                                : p.minimum + (p.maximum - p.minimum) * (float) (i + 1) / 60.0f;
            plugin.port (ids[i]) = expected[i];
        }
        run.block();
        const auto blob = plugin.savedBlob();
        for (size_t i = 0; i < ids.size(); ++i)
        {
            const auto p = portAt (firstParameterPort + (uint32_t) i);
            EXPECT_NEAR (savedValue (blob, ids[i]), expected[i], 1e-3f * (p.maximum - p.minimum)) << ids[i];
        }
    }

    Instance plugin (world());
    Session run { plugin };
    plugin.port ("mix") = 0.25f;
    run.block();
    plugin.port ("b0_gain") = 100.0f;
    plugin.port ("order") = 3.4f;
    plugin.port ("mix") = NAN;
    run.block();
    const auto blob = plugin.savedBlob();
    EXPECT_EQ (savedValue (blob, "b0_gain"), 12.0f);
    EXPECT_EQ (savedValue (blob, "order"), 3.0f);
    EXPECT_EQ (savedValue (blob, "mix"), 0.25f) << "NaN leaves the value as it was";
}

// A port write changes the sound with the next block (beside an instance left at its defaults,
// fed the same); "bypass" and the host's enabled port each bypass with their fade.
TEST (Lv2Plugin, PortWritesChangeTheSoundAndBothBypassesFade)
{
    Instance plugin (world()), reference (world());
    Session run { plugin }, referenceRun { reference };
    const auto apart = [&]
    {
        float d = 0.0f;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i)
                d = std::max (d, std::abs (plugin.output (c)[i] - reference.output (c)[i]));
        return d;
    };
    const auto both = [&] (int blocks)
    {
        for (int n = 0; n < blocks; ++n)
        {
            run.block();
            referenceRun.block();
        }
    };
    both (20);
    ASSERT_EQ (apart(), 0.0f);
    plugin.port ("p0_on") = 1; // BRASA, fully driven and wet
    plugin.port ("p0_k0") = 1;
    plugin.port ("p0_k2") = 1;
    both (1);
    EXPECT_GT (apart(), 0.0f) << "the first block after the write";
    both (50);
    ASSERT_GT (apart(), 0.05f) << "BRASA should change the sine";
    ASSERT_GT (run.departure(), 0.05f);

    struct Bypass { const char* port; float on, off; const char* fades; const char* passes; };
    for (const auto& b : { Bypass { "bypass", 1, 0, "the bypass fades, it does not jump",
                                    "bypassed by the parameter, the input passes untouched" },
                           Bypass { "enabled", 0, 1, "the enabled port fades too", "bypassed by the enabled port" } })
    {
        plugin.port (b.port) = b.on;
        run.block();
        EXPECT_GT (run.departure(), 0.0f) << b.fades;
        run.play (0.3);
        EXPECT_EQ (run.departure(), 0.0f) << b.passes;
        plugin.port (b.port) = b.off;
        run.play (0.3);
        EXPECT_GT (run.departure(), 0.05f) << b.port;
    }
}

// run() is the audio thread: it neither allocates nor locks, also on the blocks that take many
// port changes, a transport message, a bypass, or follow a state restore, as short as one sample
// or as long as the longest the host announced.
TEST (Lv2Plugin, RunNeitherAllocatesNorLocks)
{
    if (! lv2host::allocations::countable())
        GTEST_SKIP() << "a sanitizer's allocator cannot be counted";
    lv2host::allocations::start();
    Instance plugin (world());
    EXPECT_GT (lv2host::allocations::stop(), 0) << "the count must see the plug-in's own allocations";
    EXPECT_GT (lv2host::allocations::locks(), 0) << "the count must see the plug-in's own locks";

    Session run { plugin };
    const auto check = [&] (uint32_t frames, const char* what)
    {
        run.block (frames);
        EXPECT_EQ (plugin.allocationsInLastRun(), 0) << what;
        EXPECT_EQ (plugin.locksInLastRun(), 0) << what;
    };
    check (256, "first block");
    for (const auto& id : parameterIds())
        plugin.port (id) = id == "bypass" ? 0.0f : portAt (firstParameterPort).maximum;
    plugin.port ("l1_rate") = 4;
    plugin.port ("p4_k1") = 0.3f;
    plugin.sendPosition (140.0, 17.5, true);
    check (1, "every port changed, with a transport message");
    plugin.port ("bypass") = 1;
    check (Instance::maxBlock, "bypass on");
    LilvState* saved = plugin.saveState();
    ASSERT_NE (saved, nullptr);
    plugin.port ("bypass") = 0;
    plugin.port ("enabled") = 0;
    check (64, "bypass off, the host's bypass on");
    plugin.restoreState (saved);
    lilv_state_free (saved);
    check (Instance::maxBlock, "after a restore");
    for (int n = 0; n < 200; ++n)
        check (256, "playing");
}

// Blocks of changing length (a full one after a short one, as split cycles give) play what
// blocks of one length play, in each channel. The engine's controls step at block edges, which
// alone leaves about 5e-4 of the peak; a moved or lost sample would differ by the signal itself:
// the limit is 40 dB below the peak.
TEST (Lv2Plugin, BlocksOfChangingLengthPlayWhatEvenBlocksPlay)
{
    constexpr size_t total = 48000;
    std::vector<float> left (total), right (total);
    for (size_t i = 0; i < total; ++i)
    {
        left[i] = 0.5f * (float) std::sin (2.0 * M_PI * 220.0 * (double) i / 48000.0);
        right[i] = 0.3f * (float) std::sin (2.0 * M_PI * 330.0 * (double) i / 48000.0);
    }
    const auto render = [&] (const std::vector<uint32_t>& lengths)
    {
        Instance plugin (world());
        plugin.port ("p0_on") = 1; // BRASA, driven
        plugin.port ("p0_k0") = 0.8f;
        std::array<std::vector<float>, 2> out;
        for (size_t at = 0, n = 0; at < total; ++n)
        {
            const auto frames = (uint32_t) std::min<size_t> (lengths[n % lengths.size()], total - at);
            plugin.run (left.data() + at, right.data() + at, frames);
            for (int c = 0; c < 2; ++c)
                out[(size_t) c].insert (out[(size_t) c].end(), plugin.output (c), plugin.output (c) + frames);
            at += frames;
        }
        return out;
    };
    const auto even = render ({ 256 });
    const auto changing = render ({ 1, Instance::maxBlock, 37, 512, 3, 1000 });
    for (size_t c = 0; c < 2; ++c)
    {
        float difference = 0.0f, peak = 0.0f;
        for (size_t i = 0; i < total; ++i)
        {
            difference = std::max (difference, std::abs (even[c][i] - changing[c][i]));
            peak = std::max (peak, std::abs (even[c][i]));
        }
        EXPECT_GT (peak, 0.05f) << "channel " << c;
        EXPECT_LT (difference, 1.0e-2f * peak) << "channel " << c;
    }
}

// The host's tempo reaches the LFOs: an LFO synced to 1/16 on BRASA's drive moves four times as
// fast at 240 BPM as at 60, and the same transport plays the same sound.
TEST (Lv2Plugin, TheHostsTempoDrivesTheLfos)
{
    const auto render = [] (double bpm)
    {
        Instance plugin (world());
        plugin.port ("p0_on") = 1;
        plugin.port ("l0_target") = 1; // BRASA - DRIVE
        plugin.port ("l0_depth") = 1;
        plugin.port ("l0_rate") = 0; // 1/16
        plugin.port ("l0_shape") = 2; // square: the drive jumps with each half cycle
        plugin.sendPosition (bpm, 0.0, true);
        Session run { plugin };
        std::vector<float> out;
        for (int n = 0; n < 48000 / 256; ++n)
        {
            run.block();
            out.insert (out.end(), plugin.output (0), plugin.output (0) + 256);
        }
        return out;
    };
    const auto slow = render (60.0), fast = render (240.0), slowAgain = render (60.0);
    float difference = 0.0f, again = 0.0f;
    for (size_t i = 0; i < slow.size(); ++i)
    {
        difference = std::max (difference, std::abs (slow[i] - fast[i]));
        again = std::max (again, std::abs (slow[i] - slowAgain[i]));
    }
    EXPECT_GT (difference, 0.05f);
    EXPECT_LT (again, 1e-6f);
}

// The state is the blob every format saves, under the key the plug-in has always used: a round
// trip through the host gives the same values back, and a state written in that form (as by
// earlier versions) loads.
TEST (Lv2Plugin, StateRoundTripsAndTheStoredFormLoads)
{
    Instance plugin (world());
    Session run { plugin };
    plugin.port ("p0_on") = 1;
    plugin.port ("l1_rate") = 4;
    plugin.port ("p4_k1") = 0.3f;
    run.block();
    LilvState* saved = plugin.saveState();
    ASSERT_NE (saved, nullptr);
    const auto blob = plugin.savedBlob();
    ASSERT_EQ (blob.substr (0, 4), "VC2!");

    plugin.port ("p0_on") = 0;
    plugin.port ("l1_rate") = 1;
    plugin.port ("p4_k1") = 0.9f;
    run.block();
    plugin.restoreState (saved);
    lilv_state_free (saved);
    run.block();
    const auto restored = plugin.savedBlob();
    EXPECT_EQ (savedValue (restored, "p0_on"), 1.0f);
    EXPECT_EQ (savedValue (restored, "l1_rate"), 4.0f);
    EXPECT_NEAR (savedValue (restored, "p4_k1"), 0.3f, 1e-6f);
    EXPECT_EQ (restored, blob);

    // Ports the host leaves alone do not undo the restore; one it moves applies.
    run.play (0.1);
    EXPECT_EQ (savedValue (plugin.savedBlob(), "l1_rate"), 4.0f);
    plugin.port ("l1_rate") = 2;
    run.block();
    EXPECT_EQ (savedValue (plugin.savedBlob(), "l1_rate"), 2.0f);

    // A state file as lilv writes it for this plug-in.
    Instance other (world());
    ASSERT_TRUE (other.restoreStateFile (blob));
    EXPECT_EQ (other.savedBlob(), blob);
}

// MIDI on the control port: the controllers mapped in the restored state move their parameters
// in the same run, without allocating or locking; a program change loads its sound soon after.
TEST (Lv2Plugin, MappedControllersAndProgramChangesArriveOnTheControlPort)
{
    Instance plugin (world());
    Session run { plugin };
    run.block();

    // The plug-in's own state with two mappings added to its "UI" element.
    const auto blob = plugin.savedBlob();
    ASSERT_EQ (blob.substr (0, 4), "VC2!");
    const auto mapped = stateblob::withMappings (blob, "<MIDI><CC param=\"p0_k0\" cc=\"20\" channel=\"1\"/>"
                                                       "<CC param=\"p0_on\" cc=\"64\" channel=\"2\"/></MIDI>");
    ASSERT_NE (mapped.find ("<MIDI>"), std::string::npos) << mapped;

    ASSERT_TRUE (plugin.restoreStateFile (mapped));
    run.block();
    EXPECT_NE (plugin.savedBlob().find ("<MIDI>"), std::string::npos) << "the mappings stay in the state";

    const auto check = [&] (const char* what)
    {
        run.block();
        if (lv2host::allocations::countable())
        {
            EXPECT_EQ (plugin.allocationsInLastRun(), 0) << what;
            EXPECT_EQ (plugin.locksInLastRun(), 0) << what;
        }
    };
    plugin.sendMidi ({ 0xb0, 20, 0 });
    plugin.sendMidi ({ 0xb1, 64, 127 });
    plugin.sendMidi ({ 0xb0, 21, 127 }); // nobody's
    check ("two mapped controllers and another");
    auto saved = plugin.savedBlob();
    EXPECT_EQ (savedValue (saved, "p0_k0"), 0.0f);
    EXPECT_EQ (savedValue (saved, "p0_on"), 1.0f);
    EXPECT_NEAR (savedValue (saved, "p0_k1"), 0.42f, 1e-6f);

    plugin.sendMidi ({ 0xb0, 20, 127 });
    plugin.sendMidi ({ 0xb1, 64, 0 }); // a momentary switch's release
    check ("a knob to the top, a release");
    saved = plugin.savedBlob();
    EXPECT_EQ (savedValue (saved, "p0_k0"), 1.0f);
    EXPECT_EQ (savedValue (saved, "p0_on"), 1.0f);
    // The host's port, left where it was, does not undo the controller.
    run.play (0.05);
    EXPECT_EQ (savedValue (plugin.savedBlob(), "p0_k0"), 1.0f);

    plugin.sendMidi ({ 0xc4, 2 }); // "Voz espacial"
    check ("a program change");
    bool loaded = false;
    for (int i = 0; i < 200 && ! loaded; ++i)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
        loaded = savedValue (plugin.savedBlob(), "order") == 330.0f;
    }
    EXPECT_TRUE (loaded) << "the message thread loads the sound";
    EXPECT_NEAR (savedValue (plugin.savedBlob(), "p5_k0"), 0.8f, 1e-6f);
}
