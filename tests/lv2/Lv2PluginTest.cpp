// The LV2 plug-in as a host sees it: the bundle's description (what generic views draw) and the
// values, bypass and state through the control ports.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <cstring>
#include <set>

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/patch/patch.h>

#include "Lv2Host.h"

using lv2host::Instance;
using lv2host::Message;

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

std::string propertyUri (const std::string& id)
{
    return std::string (KESTO_LV2_URI) + ":" + id;
}

/** The scale points of a property: value -> label. */
std::map<double, std::string> scalePoints (const std::string& id)
{
    std::map<double, std::string> points;
    LilvNode* subject = world().uri (propertyUri (id).c_str());
    LilvNode* scalePoint = world().uri (LV2_CORE__scalePoint);
    LilvNode* label = world().uri ((std::string (rdfs) + "label").c_str());
    LilvNode* value = world().uri ("http://www.w3.org/1999/02/22-rdf-syntax-ns#value");
    LilvNodes* nodes = lilv_world_find_nodes (world().get(), subject, scalePoint, nullptr);
    LILV_FOREACH (nodes, i, nodes)
    {
        const LilvNode* point = lilv_nodes_get (nodes, i);
        LilvNode* l = lilv_world_get (world().get(), point, label, nullptr);
        LilvNode* v = lilv_world_get (world().get(), point, value, nullptr);
        points[lilv_node_as_float (v)] = lilv_node_as_string (l);
        lilv_node_free (l);
        lilv_node_free (v);
    }
    lilv_nodes_free (nodes);
    for (auto* n : { subject, scalePoint, label, value })
        lilv_node_free (n);
    return points;
}

std::vector<std::string> writableProperties()
{
    std::vector<std::string> ids;
    LilvNode* writable = world().uri (LV2_PATCH__writable);
    LilvNodes* nodes = lilv_world_find_nodes (world().get(), lilv_plugin_get_uri (world().plugin()), writable, nullptr);
    LILV_FOREACH (nodes, i, nodes)
        ids.push_back (std::string (lilv_node_as_uri (lilv_nodes_get (nodes, i))).substr (propertyUri ("").size()));
    lilv_nodes_free (nodes);
    lilv_node_free (writable);
    return ids;
}

enum class Kind { toggle, choice, integer, real };

Kind kindOf (const std::string& id)
{
    const auto endsWith = [&] (const char* s) { return id.size() >= std::strlen (s) && id.compare (id.size() - std::strlen (s), std::string::npos, s) == 0; };
    if (endsWith ("_on") || endsWith ("_mute") || endsWith ("_solo") || id == "bypass")
        return Kind::toggle;
    if (endsWith ("_shape") || endsWith ("_rate") || endsWith ("_target"))
        return Kind::choice;
    if (id == "order")
        return Kind::integer;
    return Kind::real;
}

const char* atomTypeOf (Kind kind)
{
    return kind == Kind::toggle ? "Bool" : kind == Kind::real ? "Float" : "Int";
}
} // namespace

// Generic views (Ardour's, jalv's) read the ranges, value types and scale points: every
// choice and switch must read with its own labels at its own values.
TEST (Lv2Bundle, ChoicesAndSwitchesCarryTheirLabelsAtTheirValuesAndTheirValueTypes)
{
    const auto ids = writableProperties();
    ASSERT_EQ (ids.size(), 53u);
    for (const auto& id : ids)
    {
        const auto kind = kindOf (id);
        LilvNode* subject = world().uri (propertyUri (id).c_str());
        EXPECT_EQ (valueOf (subject, std::string (rdfs) + "range"), std::string (LV2_ATOM_PREFIX) + atomTypeOf (kind)) << id;
        const auto points = scalePoints (id);
        if (kind == Kind::choice || kind == Kind::toggle)
        {
            // One point per whole value from the minimum to the maximum, no more.
            const double maximum = std::stod (valueOf (subject, LV2_CORE__maximum));
            EXPECT_EQ (valueOf (subject, LV2_CORE__minimum), "0") << id;
            ASSERT_EQ (points.size(), (size_t) maximum + 1) << id;
            double expected = 0.0;
            for (const auto& [value, label] : points)
                EXPECT_EQ (value, expected++) << id << " " << label;
        }
        else
        {
            EXPECT_TRUE (points.empty()) << id;
        }
        lilv_node_free (subject);
    }

    using Points = std::map<double, std::string>;
    EXPECT_EQ (scalePoints ("l0_rate"), (Points { { 0, "1/16" }, { 1, "1/8" }, { 2, "1/4" }, { 3, "1/2" }, { 4, "1 compas" }, { 5, "2 compases" } }));
    EXPECT_EQ (scalePoints ("l2_shape"), (Points { { 0, "Seno" }, { 1, "Triangulo" }, { 2, "Cuadrada" }, { 3, "Aleatorio" } }));
    EXPECT_EQ (scalePoints ("p3_on"), (Points { { 0, "Off" }, { 1, "On" } }));
    const auto targets = scalePoints ("l1_target");
    ASSERT_EQ (targets.size(), 19u);
    EXPECT_EQ (targets.at (0), "Sin asignar");
    EXPECT_EQ (targets.at (13), "REBOTE - TIEMPO");
    EXPECT_EQ (targets.at (18), "NIEBLA - MEZCLA");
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
std::map<std::string, Message> byId (const std::vector<Message>& messages)
{
    std::map<std::string, Message> m;
    for (const auto& message : messages)
    {
        EXPECT_EQ (m.count (message.id), 0u) << message.id << " sent twice in one block";
        m[message.id] = message;
    }
    return m;
}

struct Session
{
    Instance& plugin;
    std::vector<float> left = std::vector<float> (Instance::maxBlock), right = std::vector<float> (Instance::maxBlock);
    double phase = 0.0;
    float level = 0.5f;

    /** One block of 256 samples of a 220 Hz sine. */
    std::vector<Message> block (uint32_t frames = 256)
    {
        for (uint32_t i = 0; i < frames; ++i)
        {
            left[i] = right[i] = level * (float) std::sin (phase);
            phase += 2.0 * M_PI * 220.0 / 48000.0;
        }
        return plugin.run (left.data(), right.data(), frames);
    }

    /** Blocks for `seconds`; returns how many messages came. */
    size_t play (double seconds)
    {
        size_t count = 0;
        for (int n = 0; n < (int) (seconds * 48000.0 / 256.0); ++n)
            count += block().size();
        return count;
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

// Hosts show what the plug-in reports: all values with the first block, every value (or the one
// asked for) in answer to patch:Get, and nothing while nothing changes.
TEST (Lv2Plugin, ReportsEveryValueFirstAndOnPatchGetAndNothingWhileNothingChanges)
{
    Instance plugin (world());
    Session run { plugin };
    auto first = byId (run.block());
    ASSERT_EQ (first.size(), 53u);
    for (const auto& [id, message] : first)
        EXPECT_EQ (message.type, atomTypeOf (kindOf (id))) << id;
    EXPECT_FLOAT_EQ (first["p0_k0"].value, 0.69f);
    EXPECT_FLOAT_EQ (first["mix"].value, 1.0f);
    EXPECT_EQ (first["l2_shape"].value, 3);
    EXPECT_EQ (first["l0_rate"].value, 2);
    EXPECT_EQ (first["p0_on"].value, 0);

    EXPECT_EQ (run.play (1.0), 0u);

    plugin.get();
    auto all = byId (run.block());
    EXPECT_EQ (all.size(), 53u);
    plugin.set ("l1_rate", "Int", 4);
    plugin.set ("p1_k2", "Float", 0.25);
    run.block();
    plugin.get ("l1_rate");
    auto one = run.block();
    ASSERT_EQ (one.size(), 1u);
    EXPECT_EQ (one[0].id, "l1_rate");
    EXPECT_EQ (one[0].type, "Int");
    EXPECT_EQ (one[0].value, 4);
    plugin.get();
    all = byId (run.block());
    EXPECT_FLOAT_EQ (all["p1_k2"].value, 0.25f);
    EXPECT_EQ (run.play (0.5), 0u);
}

TEST (Lv2Plugin, AfterAStateRestoreReportsTheRestoredValues)
{
    Instance plugin (world());
    Session run { plugin };
    run.block();
    plugin.set ("p0_on", "Bool", 1);
    plugin.set ("l1_rate", "Int", 4);
    plugin.set ("p4_k1", "Float", 0.3);
    run.block();
    LilvState* saved = plugin.saveState();
    ASSERT_NE (saved, nullptr);

    plugin.set ("p0_on", "Bool", 0);
    plugin.set ("l1_rate", "Int", 1);
    plugin.set ("p4_k1", "Float", 0.9);
    run.block();
    plugin.restoreState (saved);
    lilv_state_free (saved);

    auto restored = byId (run.block());
    EXPECT_EQ (restored.size(), 53u);
    EXPECT_EQ (restored["p0_on"].value, 1);
    EXPECT_EQ (restored["l1_rate"].value, 4);
    EXPECT_NEAR (restored["p4_k1"].value, 0.3, 1e-6);
    EXPECT_EQ (run.play (0.5), 0u);
}

// run() is the audio thread: it never allocates, also on the blocks that report every value
// (the first one, after a restore, on patch:Get), take the host's changes or are as short as
// one sample or as long as the longest the host announced.
TEST (Lv2Plugin, RunNeverAllocatesAlsoWhenReportingEveryValue)
{
    if (! lv2host::allocations::countable())
        GTEST_SKIP() << "a sanitizer's allocator cannot be counted";
    lv2host::allocations::start();
    Instance plugin (world());
    ASSERT_GT (lv2host::allocations::stop(), 0) << "the count must see the plug-in's own allocations";

    Session run { plugin };
    const auto blockAllocates = [&] (uint32_t frames, size_t messages, const char* what)
    {
        EXPECT_EQ (run.block (frames).size(), messages) << what;
        EXPECT_EQ (plugin.allocationsInLastRun(), 0) << what;
    };
    blockAllocates (256, 53, "first block");
    plugin.set ("p0_on", "Bool", 1);
    plugin.set ("l1_rate", "Int", 4);
    plugin.set ("p4_k1", "Float", 0.3);
    plugin.set ("bypass", "Bool", 1);
    blockAllocates (1, 0, "changes from the host");
    plugin.get();
    blockAllocates (Instance::maxBlock, 53, "patch:Get");
    LilvState* saved = plugin.saveState();
    ASSERT_NE (saved, nullptr);
    plugin.set ("bypass", "Bool", 0);
    blockAllocates (64, 0, "bypass off");
    plugin.restoreState (saved);
    lilv_state_free (saved);
    blockAllocates (Instance::maxBlock, 53, "after a restore");
    for (int n = 0; n < 200; ++n)
        blockAllocates (256, 0, "playing");
}

// Blocks of changing length (a full one after a short one, as split cycles give) play what
// blocks of one length play, in each channel: keeping the buffer at its full length between
// blocks moves no sample. The engine's controls step at block edges, which alone leaves about
// 5e-4 of the peak (measured, also without that buffer handling); a moved or lost sample would
// differ by the signal itself: the limit is 40 dB below the peak.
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
        plugin.set ("p0_on", "Bool", 1); // BRASA, driven
        plugin.set ("p0_k0", "Float", 0.8);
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

// "Bypass" set by the host bypasses, and so does the host's enabled port, each with its
// crossfade; neither makes the plug-in send anything.
TEST (Lv2Plugin, BypassFromTheParameterAndFromTheEnabledPortWithoutMessages)
{
    Instance plugin (world());
    Session run { plugin };
    run.block();
    plugin.set ("p0_on", "Bool", 1); // BRASA, fully driven and wet
    plugin.set ("p0_k0", "Float", 1.0);
    plugin.set ("p0_k2", "Float", 1.0);
    run.block();
    EXPECT_EQ (run.play (0.5), 0u);
    ASSERT_GT (run.departure(), 0.05f) << "BRASA should change the sine";

    plugin.set ("bypass", "Bool", 1);
    run.block();
    EXPECT_GT (run.departure(), 0.0f) << "the bypass fades, it does not jump";
    EXPECT_EQ (run.play (0.3), 0u);
    EXPECT_EQ (run.departure(), 0.0f) << "bypassed by the parameter, the input passes untouched";

    plugin.set ("bypass", "Bool", 0);
    EXPECT_EQ (run.play (0.3), 0u);
    EXPECT_GT (run.departure(), 0.05f);

    plugin.setEnabled (false);
    EXPECT_EQ (run.play (0.3), 0u);
    EXPECT_EQ (run.departure(), 0.0f) << "bypassed by the enabled port";
    plugin.setEnabled (true);
    EXPECT_EQ (run.play (0.3), 0u);
    EXPECT_GT (run.departure(), 0.05f);
}
