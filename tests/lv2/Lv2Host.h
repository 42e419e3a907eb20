// A small LV2 host for the tests: loads the built bundle with lilv, connects every port, runs
// the plug-in in blocks with the control port values the test sets, and counts what the plug-in
// asks of the allocator and of locks while it runs.
#pragma once

#include <cstdint>
#include <cmath>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

namespace lv2host
{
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

    /** Every control input starts at its declared default, as hosts start them. */
    Instance (const World& world, double sampleRate = 48000.0);
    ~Instance();

    /** A control port's value, by symbol: written, it is read by the next run. */
    float& port (const std::string& symbol);
    float& port (uint32_t index) { return controls.at (index); }
    const std::string& symbolOf (uint32_t index) const { return symbols.at (index); }
    LV2_URID_Map* uridMap() { return urids.mapFeature(); }
    /** Sends a time:Position with the next run. */
    void sendPosition (double bpm, double beat, bool playing);
    /** Sends a MIDI message (midi:MidiEvent) with the next run, after any position. */
    void sendMidi (std::vector<uint8_t> message) { pendingMidi.push_back (std::move (message)); }

    /** Runs `frames` samples (at most maxBlock). */
    void run (const float* left, const float* right, uint32_t frames);
    const float* output (int channel) const { return audioOut[(size_t) channel].data(); }

    /** The plug-in's own state (no port values), as lilv keeps it. */
    LilvState* saveState();
    void restoreState (LilvState* state);
    /** A state read from Turtle text, with this instance's URIDs. */
    LilvState* stateFromString (const char* text);
    /** Restores a state file as lilv writes one for this plug-in around a blob (the framework's
        base64 text of it); false when lilv cannot read it. */
    bool restoreStateFile (const std::string& blob);
    /** The state blob the plug-in stored (its framework text decoded), "" when none. */
    std::string savedBlob();

    /** Calls to the allocator and to mutexes the plug-in made on this thread during the last run(). */
    int allocationsInLastRun() const { return lastRunAllocations; }
    int locksInLastRun() const { return lastRunLocks; }

    LilvInstance* get() const { return instance; }

private:
    const World& world;
    UridMap urids;
    LV2_Atom_Forge forge {};
    int32_t blockLength = (int32_t) maxBlock, sequenceSize = 8192;
    std::vector<LV2_Options_Option> options;
    LV2_Feature mapFeature {}, unmapFeature {}, optionsFeature {}, boundedFeature {};
    std::vector<const LV2_Feature*> features;
    LilvInstance* instance = nullptr;

    std::vector<uint64_t> control; // 8-byte aligned atom buffer
    bool positionPending = false;
    double positionBpm = 120.0, positionBeat = 0.0;
    bool positionPlaying = false;
    std::vector<std::vector<uint8_t>> pendingMidi;
    std::vector<std::vector<float>> audioIn, audioOut;
    std::vector<float> controls; // by port index
    std::map<std::string, uint32_t> indexBySymbol;
    std::vector<std::string> symbols; // by port index
    int lastRunAllocations = 0, lastRunLocks = 0;
};

/** Counts the allocator's calls (malloc, calloc, realloc: operator new and every container
    end there) and mutex locks on the calling thread between start() and stop(), the plug-in's
    included. */
namespace allocations
{
    /** False under a sanitizer, whose allocator these counters would bypass. */
    bool countable();
    void start();
    int stop();
    /** Locks counted since start(). */
    int locks();
} // namespace allocations

/** The framework's base64 text (its own alphabet: "size.chars"), decoded. */
std::string decodeFrameworkBase64 (const std::string& text);
std::string encodeFrameworkBase64 (const std::string& bytes);
/** KESTO's ports: four audio ports, then the parameters in host order. */
constexpr uint32_t firstParameterPort = 4, numParameters = 53;

/** The saved value of a parameter in a state blob (its XML), NaN when missing. */
inline float savedValue (const std::string& blob, const std::string& id)
{
    std::smatch m;
    if (std::regex_search (blob, m, std::regex ("id=\"" + id + "\" value=\"([^\"]*)\"")))
        return std::stof (m[1]);
    return NAN;
}

} // namespace lv2host
