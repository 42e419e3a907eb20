// A small LV2 host for the tests: loads the built bundle with lilv, runs the plug-in in blocks,
// sends patch:Set and patch:Get on its control port and reads what it sends back.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

namespace lv2host
{
/** One patch:Set the plug-in sent: the parameter id (the part of the property after the
    plug-in's URI), the value's atom type and the value. */
struct Message
{
    std::string id;
    std::string type;
    double value = 0.0;
};

class UridMap
{
public:
    UridMap();
    LV2_URID map (const char* uri);
    const char* unmap (LV2_URID urid) const;
    LV2_URID_Map* mapFeature() { return &mapData; }
    LV2_URID_Unmap* unmapFeature() { return &unmapData; }

private:
    std::map<std::string, LV2_URID> ids;
    std::vector<std::string> uris;
    LV2_URID_Map mapData {};
    LV2_URID_Unmap unmapData {};
};

/** The bundle's description, loaded once. */
class World
{
public:
    /** With `loadDescription` false only the manifest is read, as hosts do when they list plug-ins. */
    explicit World (const std::string& bundleDir, bool loadDescription = true);
    ~World();
    LilvWorld* get() const { return world; }
    const LilvPlugin* plugin() const { return kesto; }
    LilvNode* uri (const char* text) const { return lilv_new_uri (world, text); }

private:
    LilvWorld* world = nullptr;
    const LilvPlugin* kesto = nullptr;
};

class Instance
{
public:
    static constexpr uint32_t maxBlock = 1024;

    Instance (const World& world, double sampleRate = 48000.0);
    ~Instance();

    /** Queued for the next run. Value types as a host writes them: "Float", "Int", "Bool". */
    void set (const std::string& id, const std::string& type, double value);
    void get (const std::optional<std::string>& id = {});
    /** The lv2:enabled port (1: processing, 0: bypassed). */
    void setEnabled (bool enabled) { enabledPort = enabled ? 1.0f : 0.0f; }

    /** Runs `frames` samples (at most maxBlock) and returns what the plug-in sent. */
    std::vector<Message> run (const float* left, const float* right, uint32_t frames);
    const float* output (int channel) const { return audioOut[(size_t) channel].data(); }

    LilvState* saveState();
    void restoreState (LilvState* state);

    /** Calls to the allocator the plug-in made on this thread during the last run(). */
    int allocationsInLastRun() const { return lastRunAllocations; }

private:
    struct Pending
    {
        bool isGet = false;
        std::string id, type;
        double value = 0.0;
    };

    std::string propertyUri (const std::string& id) const;
    void writeControl();
    std::vector<Message> readNotify();

    const World& world;
    UridMap urids;
    std::vector<Pending> pending;
    LV2_Atom_Forge forge {};
    int32_t blockLength = (int32_t) maxBlock, sequenceSize = 65536;
    std::vector<LV2_Options_Option> options;
    LV2_Feature mapFeature {}, unmapFeature {}, optionsFeature {}, boundedFeature {};
    std::vector<const LV2_Feature*> features;
    LilvInstance* instance = nullptr;

    std::vector<uint64_t> control, notify; // 8-byte aligned atom buffers
    std::vector<std::vector<float>> audioIn, audioOut;
    float enabledPort = 1.0f, freeWheelingPort = 0.0f, latencyPort = 0.0f;
    int lastRunAllocations = 0;
};

/** Counts the allocator's calls (malloc, calloc, realloc: operator new and every container
    end there) on the calling thread between start() and stop(), the plug-in's included. */
namespace allocations
{
    /** False under a sanitizer, whose allocator these counters would bypass. */
    bool countable();
    void start();
    int stop();
} // namespace allocations
} // namespace lv2host
