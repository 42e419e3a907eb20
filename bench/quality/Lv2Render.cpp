// kesto_lv2render: renders WAV files through one LV2 effect plug-in in a lilv host, for the
// quality measures (scripts/bench-quality.sh), so KESTO and its peers pass through one host.
//
//   kesto_lv2render [options] PLUGIN_URI < jobs
//
// Each line of standard input is one job: "IN.wav OUT.wav [NAME=VALUE ...]". Every job gets a
// fresh instance: the NAME=VALUE settings (a control port's symbol, or a parameter's ID as a
// JUCE plug-in lists them under patch:writable, sent as patch:Set in the first block), then
// --preroll seconds of silence (fades and smoothers land), then the input followed by --tail
// seconds of silence. The output is written from the end of the preroll, less the latency the
// plug-in reports, as 32-bit float stereo at the input's rate. A time:Position at --bpm goes
// with every block. 1-in/1-out plug-ins run as two instances (left and right); 1-in/2-out ones
// get the left channel. One line per job on standard output: "rendered OUT ns_per_frame latency",
// the process CPU time of the run() calls per stereo frame.
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/log/log.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{
// Hands out URIDs 1, 2, 3... in the order URIs are first asked for; 0, which LV2 reserves, is
// never given. Asking for a known URI returns its existing ID.
struct UridMap
{
    std::unordered_map<std::string, LV2_URID> ids;
    // A deque keeps earlier strings in place as more are appended, so pointers returned by unmap
    // stay valid for the whole run.
    std::deque<std::string> uris;

    LV2_URID map (const char* uri)
    {
        if (auto it = ids.find (uri); it != ids.end())
            return it->second;
        uris.emplace_back (uri);
        // The new ID equals the list's size, so the first URI gets 1 and unmap finds it at uris[id
        // - 1].
        const auto id = static_cast<LV2_URID> (uris.size());
        ids.emplace (uris.back(), id);
        return id;
    }
    // Returns null for 0 or for any ID never handed out.
    const char* unmap (LV2_URID id) const { return id == 0 || id > uris.size() ? nullptr : uris[id - 1].c_str(); }
};

// One global table serves every instance and job, so a URI keeps the same ID throughout the run.
// The feature handles are null because the callbacks go straight to this table.
UridMap urids;
LV2_URID mapUri (LV2_URID_Map_Handle, const char* uri) { return urids.map (uri); }
const char* unmapUri (LV2_URID_Unmap_Handle, LV2_URID id) { return urids.unmap (id); }
LV2_URID_Map uridMap { nullptr, mapUri };
LV2_URID_Unmap uridUnmap { nullptr, unmapUri };

// Every log message goes to stderr whatever its type, which leaves stdout for the "rendered" lines
// only.
int logVPrintf (LV2_Log_Handle, LV2_URID, const char* fmt, va_list ap) { return vfprintf (stderr, fmt, ap); }
int logPrintf (LV2_Log_Handle h, LV2_URID type, const char* fmt, ...)
{
    va_list ap;
    va_start (ap, fmt);
    const int r = logVPrintf (h, type, fmt, ap);
    va_end (ap);
    return r;
}
LV2_Log_Log logFeature { nullptr, logPrintf, logVPrintf };

// Process-wide CPU time: it includes any threads the plug-in runs, not just the caller's.
double cpuNs()
{
    timespec ts;
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e9 + ts.tv_nsec;
}

// ------------------------------------------------------------------------------------ WAV --
struct Audio
{
    double rate = 48000.0;
    // Always two channels; a mono file is read into both.
    std::vector<float> ch[2];
};

bool readWav (const std::string& path, Audio& a)
{
    std::ifstream f (path, std::ios::binary);
    // Reads the whole file into memory. A missing file gives an empty buffer, which fails the size
    // check below.
    std::vector<char> d ((std::istreambuf_iterator<char> (f)), {});
    if (d.size() < 12 || std::memcmp (d.data(), "RIFF", 4) || std::memcmp (d.data() + 8, "WAVE", 4))
        return false;
    // Values are copied in host byte order, which matches WAV's little-endian layout on the x86
    // host this program targets.
    auto u16 = [&] (size_t o) { uint16_t v; std::memcpy (&v, &d[o], 2); return v; };
    auto u32 = [&] (size_t o) { uint32_t v; std::memcpy (&v, &d[o], 4); return v; };
    int format = 0, channels = 0, bits = 0;
    // Walks the RIFF chunks after the 12-byte header. Each chunk is a 4-byte ID, a 4-byte size,
    // then a payload padded to even length.
    for (size_t o = 12; o + 8 <= d.size();)
    {
        const uint32_t size = u32 (o + 4);
        if (! std::memcmp (&d[o], "fmt ", 4))
        {
            format = u16 (o + 8);
            channels = u16 (o + 10);
            a.rate = u32 (o + 12);
            bits = u16 (o + 22);
        }
        else if (! std::memcmp (&d[o], "data", 4))
        {
            // Only 32-bit IEEE float (format 3) with one or two channels is accepted. The fmt
            // chunk must come before data; otherwise format is still 0 and the file is refused.
            if (format != 3 || bits != 32 || channels < 1 || channels > 2)
                return false;
            // Clamps the frame count to the bytes actually present. For example, a stereo data
            // chunk that claims 1000 bytes but holds 800 gives 800 / 8 = 100 frames.
            const size_t frames = std::min<size_t> (size, d.size() - o - 8) / (4u * channels);
            for (auto& c : a.ch)
                c.resize (frames);
            for (size_t i = 0; i < frames; ++i)
                for (int c = 0; c < 2; ++c)
                    std::memcpy (&a.ch[c][i], &d[o + 8 + 4 * (i * channels + (c % channels))], 4);
            return true;
        }
        // Skips the header, payload and pad byte: a 5-byte chunk advances 8 + 5 + 1 = 14 bytes.
        o += 8 + size + (size & 1);
    }
    return false;
}

bool writeWav (const std::string& path, const Audio& a)
{
    std::ofstream f (path, std::ios::binary);
    // Each frame takes 8 bytes: two channels of 4-byte floats.
    const uint32_t frames = static_cast<uint32_t> (a.ch[0].size()), data = frames * 8;
    auto put32 = [&] (uint32_t v) { f.write (reinterpret_cast<const char*> (&v), 4); };
    auto put16 = [&] (uint16_t v) { f.write (reinterpret_cast<const char*> (&v), 2); };
    f.write ("RIFF", 4);
    // RIFF size = 4 for "WAVE" + 24 for the fmt chunk + 8 for the data header + data = 36 + data.
    put32 (36 + data);
    f.write ("WAVEfmt ", 8);
    put32 (16);
    // Format 3 (float), 2 channels, the rate, bytes per second = rate x 8, block align 8, and 32
    // bits per sample.
    put16 (3);
    put16 (2);
    put32 (static_cast<uint32_t> (a.rate));
    put32 (static_cast<uint32_t> (a.rate) * 8);
    put16 (8);
    put16 (32);
    f.write ("data", 4);
    put32 (data);
    for (uint32_t i = 0; i < frames; ++i)
        for (int c = 0; c < 2; ++c)
            f.write (reinterpret_cast<const char*> (&a.ch[c][i]), 4);
    // Returns false if opening the file or any write failed.
    return static_cast<bool> (f);
}

// -------------------------------------------------------------------------------- plug-in --
enum class Kind { Control, Audio, CV, Atom, Other };

// One entry per plug-in port, in lilv index order, so a port's index also indexes an instance's
// buffers.
struct Port
{
    uint32_t index = 0;
    Kind kind = Kind::Other;
    // time marks an atom port that accepts time:Position; latency marks a control output that
    // reports the plug-in's latency.
    bool input = false, time = false, latency = false;
    std::string symbol;
    // The port's default; without one, its minimum; without either, 0.
    float def = 0.0f;
    // Bytes to allocate for an atom port's buffer.
    size_t atomSize = 0;
    std::vector<std::pair<std::string, float>> scalePoints; // label, value
};

// A patch:writable property. range is the URID of its rdfs:range, and falls back to the atom Float
// type when none is given.
struct Param
{
    std::string id;
    LV2_URID urid = 0, range = 0;
};

struct Plugin
{
    LilvWorld* world = nullptr;
    const LilvPlugin* plugin = nullptr;
    std::vector<Port> ports;
    std::vector<Param> params;
    // These counts decide between one instance and two.
    int audioIn = 0, audioOut = 0;
    // Set when the plug-in lists state:loadDefaultState as a required or optional feature.
    bool wantsDefaultState = false;
};

struct Urids
{
    LV2_URID sequence, chunk, floatType, intType, longType, doubleType, boolType, urid;
    LV2_URID position, speed, frame, bar, barBeat, beat, beatUnit, beatsPerBar, bpm;
    LV2_URID sampleRate, minBlock, maxBlock, nominalBlock, sequenceSize, patchSet, property, value;
};
// Filled in main before collect runs, because collect relies on U.floatType.
Urids U;
// Initialised once in main; writeSequence copies it so each call starts from a fresh forge.
LV2_Atom_Forge forgeTemplate;

std::string lastPart (const std::string& uri)
{
    // Keeps what follows the last ':', '#' or '/', so a job line can name a parameter by its short
    // ID instead of the full URI.
    const auto k = uri.find_last_of (":#/");
    return k == std::string::npos ? uri : uri.substr (k + 1);
}

void collect (Plugin& P)
{
    auto uri = [&] (const char* u) { return lilv_new_uri (P.world, u); };
    // Every node created here is freed at the end of collect.
    LilvNode *audio = uri (LV2_CORE__AudioPort), *control = uri (LV2_CORE__ControlPort), *cv = uri (LV2_CORE__CVPort),
             *atom = uri (LV2_ATOM__AtomPort), *input = uri (LV2_CORE__InputPort), *timePos = uri (LV2_TIME__Position),
             *designation = uri (LV2_CORE__designation), *latency = uri (LV2_CORE__latency),
             *reportsLatency = uri (LV2_CORE__reportsLatency), *minSize = uri ("http://lv2plug.in/ns/ext/resize-port#minimumSize"),
             *writable = uri (LV2_PATCH__writable), *range = uri (LILV_NS_RDFS "range");
    const uint32_t n = lilv_plugin_get_num_ports (P.plugin);
    std::vector<float> mins (n), maxs (n), defs (n);
    // Ranges for every port come in one call; NaN marks a missing value.
    lilv_plugin_get_port_ranges_float (P.plugin, mins.data(), maxs.data(), defs.data());
    for (uint32_t i = 0; i < n; ++i)
    {
        const LilvPort* lp = lilv_plugin_get_port_by_index (P.plugin, i);
        Port p;
        p.index = i;
        p.symbol = lilv_node_as_string (lilv_port_get_symbol (P.plugin, lp));
        p.input = lilv_port_is_a (P.plugin, lp, input);
        p.def = std::isnan (defs[i]) ? (std::isnan (mins[i]) ? 0.0f : mins[i]) : defs[i];
        // A port that matches none of these classes stays Other and is later connected to null.
        if (lilv_port_is_a (P.plugin, lp, control)) p.kind = Kind::Control;
        else if (lilv_port_is_a (P.plugin, lp, audio)) p.kind = Kind::Audio;
        else if (lilv_port_is_a (P.plugin, lp, cv)) p.kind = Kind::CV;
        else if (lilv_port_is_a (P.plugin, lp, atom)) p.kind = Kind::Atom;
        if (p.kind == Kind::Atom)
        {
            p.time = lilv_port_supports_event (P.plugin, lp, timePos);
            // Buffers start at 64 KiB and grow to the port's resize-port minimumSize if that is
            // larger.
            p.atomSize = 65536;
            if (LilvNodes* ms = lilv_port_get_value (P.plugin, lp, minSize))
            {
                if (lilv_nodes_size (ms) > 0)
                    p.atomSize = std::max<size_t> (p.atomSize, (size_t) lilv_node_as_int (lilv_nodes_get_first (ms)));
                lilv_nodes_free (ms);
            }
        }
        if (p.kind == Kind::Control && ! p.input)
        {
            LilvNodes* des = lilv_port_get_value (P.plugin, lp, designation);
            // A control output counts as the latency port if it is designated lv2:latency or has
            // the reportsLatency property.
            p.latency = (des && lilv_nodes_contains (des, latency)) || lilv_port_has_property (P.plugin, lp, reportsLatency);
            lilv_nodes_free (des);
        }
        if (LilvScalePoints* sps = lilv_port_get_scale_points (P.plugin, lp))
        {
            LILV_FOREACH (scale_points, it, sps)
            {
                const LilvScalePoint* sp = lilv_scale_points_get (sps, it);
                p.scalePoints.emplace_back (lilv_node_as_string (lilv_scale_point_get_label (sp)),
                                            lilv_node_as_float (lilv_scale_point_get_value (sp)));
            }
            lilv_scale_points_free (sps);
        }
        if (p.kind == Kind::Audio)
            ++(p.input ? P.audioIn : P.audioOut);
        P.ports.push_back (p);
    }
    LilvNodes* ws = lilv_plugin_get_value (P.plugin, writable);
    LILV_FOREACH (nodes, it, ws)
    {
        const LilvNode* node = lilv_nodes_get (ws, it);
        if (! lilv_node_is_uri (node))
            continue;
        Param pa;
        pa.id = lilv_node_as_uri (node);
        // Parameters are mapped into the same global URID table the plug-in uses.
        pa.urid = urids.map (pa.id.c_str());
        LilvNode* r = lilv_world_get (P.world, node, range, nullptr);
        pa.range = r && lilv_node_is_uri (r) ? urids.map (lilv_node_as_uri (r)) : U.floatType;
        lilv_node_free (r);
        P.params.push_back (pa);
    }
    lilv_nodes_free (ws);
    // Checks both the required and the optional feature lists; the flag is set if either names
    // loadDefaultState.
    for (auto* features : { lilv_plugin_get_required_features (P.plugin), lilv_plugin_get_optional_features (P.plugin) })
    {
        LILV_FOREACH (nodes, it, features)
            if (! std::strcmp (lilv_node_as_uri (lilv_nodes_get (features, it)), LV2_STATE__loadDefaultState))
                P.wantsDefaultState = true;
        lilv_nodes_free (features);
    }
    for (auto* node : { audio, control, cv, atom, input, timePos, designation, latency, reportsLatency, minSize, writable, range })
        lilv_node_free (node);
}

// A job's NAME=VALUE. It is either a control input (port >= 0), or a parameter (param set), which
// is sent as patch:Set.
struct Setting
{
    int port = -1;
    const Param* param = nullptr;
    float value = 0.0f;
};

// Forges an atom sequence into buf. It holds an optional time:Position, then one patch:Set per
// setting, all at frame 0.
void writeSequence (uint8_t* buf, size_t capacity, bool position, double bpm, int64_t frame, double rate,
                    const std::vector<Setting>* params)
{
    LV2_Atom_Forge forge = forgeTemplate;
    lv2_atom_forge_set_buffer (&forge, buf, capacity);
    LV2_Atom_Forge_Frame seq;
    lv2_atom_forge_sequence_head (&forge, &seq, 0);
    if (position)
    {
        // Beats elapsed at this frame: at 48 kHz and 120 bpm, frame 96000 gives 96000 / 48000 x 2
        // = 4 beats, so bar 1 and barBeat 0, assuming 4/4.
        const double beats = static_cast<double> (frame) / rate * bpm / 60.0;
        LV2_Atom_Forge_Frame obj;
        lv2_atom_forge_frame_time (&forge, 0);
        lv2_atom_forge_object (&forge, &obj, 0, U.position);
        lv2_atom_forge_key (&forge, U.speed);
        lv2_atom_forge_float (&forge, 1.0f);
        lv2_atom_forge_key (&forge, U.frame);
        lv2_atom_forge_long (&forge, frame);
        lv2_atom_forge_key (&forge, U.bar);
        lv2_atom_forge_long (&forge, static_cast<int64_t> (beats / 4.0));
        lv2_atom_forge_key (&forge, U.barBeat);
        lv2_atom_forge_float (&forge, static_cast<float> (std::fmod (beats, 4.0)));
        lv2_atom_forge_key (&forge, U.beat);
        lv2_atom_forge_double (&forge, beats);
        lv2_atom_forge_key (&forge, U.beatUnit);
        lv2_atom_forge_int (&forge, 4);
        lv2_atom_forge_key (&forge, U.beatsPerBar);
        lv2_atom_forge_float (&forge, 4.0f);
        lv2_atom_forge_key (&forge, U.bpm);
        lv2_atom_forge_float (&forge, static_cast<float> (bpm));
        lv2_atom_forge_pop (&forge, &obj);
    }
    if (params)
        for (const auto& s : *params)
        {
            LV2_Atom_Forge_Frame obj;
            lv2_atom_forge_frame_time (&forge, 0);
            lv2_atom_forge_object (&forge, &obj, 0, U.patchSet);
            lv2_atom_forge_key (&forge, U.property);
            lv2_atom_forge_urid (&forge, s.param->urid);
            lv2_atom_forge_key (&forge, U.value);
            // The value is sent in the parameter's declared type: rounded for int and long,
            // non-zero for bool, and float otherwise.
            if (s.param->range == U.intType) lv2_atom_forge_int (&forge, static_cast<int32_t> (std::lround (s.value)));
            else if (s.param->range == U.longType) lv2_atom_forge_long (&forge, std::llround (s.value));
            else if (s.param->range == U.doubleType) lv2_atom_forge_double (&forge, s.value);
            else if (s.param->range == U.boolType) lv2_atom_forge_bool (&forge, s.value != 0.0f);
            else lv2_atom_forge_float (&forge, s.value);
            lv2_atom_forge_pop (&forge, &obj);
        }
    lv2_atom_forge_pop (&forge, &seq);
}

// Collects a plug-in's worker requests during run() and the worker's responses during work(); the
// bytes are copied both ways.
struct WorkQueue
{
    const LV2_Worker_Interface* worker = nullptr;
    LV2_Handle handle = nullptr;
    std::vector<std::vector<uint8_t>> work, responses;
};

LV2_Worker_Status schedule (LV2_Worker_Schedule_Handle h, uint32_t size, const void* data)
{
    auto* q = static_cast<WorkQueue*> (h);
    q->work.emplace_back (static_cast<const uint8_t*> (data), static_cast<const uint8_t*> (data) + size);
    return LV2_WORKER_SUCCESS;
}
LV2_Worker_Status respond (LV2_Worker_Respond_Handle h, uint32_t size, const void* data)
{
    auto* q = static_cast<WorkQueue*> (h);
    q->responses.emplace_back (static_cast<const uint8_t*> (data), static_cast<const uint8_t*> (data) + size);
    return LV2_WORKER_SUCCESS;
}

// Work is done at once after run(), its responses delivered before the next.
void serviceWorker (WorkQueue& q)
{
    // Without a worker interface there is nothing to call, and queued work just stays where it is.
    if (! q.worker)
        return;
    // Each list is moved out before use, so anything queued during these calls lands in an emptied
    // list for the next round.
    auto work = std::move (q.work);
    q.work.clear();
    for (auto& w : work)
        q.worker->work (q.handle, respond, &q, static_cast<uint32_t> (w.size()), w.data());
    auto responses = std::move (q.responses);
    q.responses.clear();
    // Responses go back on the same thread right after the work, followed by end_run, all before
    // the next run().
    if (q.worker->work_response)
        for (auto& r : responses)
            q.worker->work_response (q.handle, static_cast<uint32_t> (r.size()), r.data());
    if (q.worker->end_run)
        q.worker->end_run (q.handle);
}

// The callback lilv_state_restore uses for port values. It matches control inputs by symbol and
// stores float, double or 32-bit int values; other types are ignored.
void setPortFromState (const char* symbol, void* user, const void* value, uint32_t size, uint32_t type)
{
    auto* pair = static_cast<std::pair<const Plugin*, std::vector<float>*>*> (user);
    for (const auto& p : pair->first->ports)
        if (p.symbol == symbol && p.kind == Kind::Control && p.input)
        {
            if (type == U.floatType && size == 4) (*pair->second)[p.index] = *static_cast<const float*> (value);
            else if (type == U.doubleType && size == 8) (*pair->second)[p.index] = static_cast<float> (*static_cast<const double*> (value));
            else if (type == U.intType && size == 4) (*pair->second)[p.index] = static_cast<float> (*static_cast<const int32_t*> (value));
        }
}

// Defaults: 512-frame blocks, 120 bpm, one second of preroll, no tail.
struct Options
{
    std::string uri;
    uint32_t block = 512;
    double bpm = 120.0, preroll = 1.0, tail = 0.0;
};

// One plug-in instance with its buffers, indexed by port index. The buffers are sized before
// connect_port, and resizing them afterwards would leave the plug-in holding stale pointers.
struct Instance
{
    LilvInstance* li = nullptr;
    WorkQueue queue;
    LV2_Worker_Schedule scheduleFeature {};
    std::vector<float> controls;
    std::vector<std::vector<float>> audio;
    // uint64_t storage gives the 8-byte alignment atoms need.
    std::vector<std::vector<uint64_t>> atoms; // 8-byte aligned
    std::vector<int> source;                  // input channel of each audio input, -1 elsewhere
};

// Renders one job; returns false on a failure it has reported.
bool render (const Options& O, const Plugin& P, const Audio& in, const std::vector<Setting>& settings, Audio& out,
             double& nsPerFrame, int& latency)
{
    // Two instances run when the plug-in has at most one audio input and one audio output; any
    // other layout runs one.
    const int count = P.audioIn <= 1 && P.audioOut <= 1 ? 2 : 1;
    const auto blk = static_cast<int32_t> (O.block), seqSize = 65536;
    const auto rate = static_cast<float> (in.rate);
    // The option values point at locals that live for the whole render. The all-zero entry ends
    // the list.
    LV2_Options_Option options[] = {
        { LV2_OPTIONS_INSTANCE, 0, U.sampleRate, sizeof (float), U.floatType, &rate },
        { LV2_OPTIONS_INSTANCE, 0, U.minBlock, sizeof (int32_t), U.intType, &blk },
        { LV2_OPTIONS_INSTANCE, 0, U.maxBlock, sizeof (int32_t), U.intType, &blk },
        { LV2_OPTIONS_INSTANCE, 0, U.nominalBlock, sizeof (int32_t), U.intType, &blk },
        { LV2_OPTIONS_INSTANCE, 0, U.sequenceSize, sizeof (int32_t), U.intType, &seqSize },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };
    // Only parameter settings travel as patch:Set; port settings are written straight into the
    // control values.
    std::vector<Setting> params;
    for (const auto& s : settings)
        if (s.param)
            params.push_back (s);
    // The first atom input receives the patch:Set messages.
    int paramPort = -1;
    for (const auto& p : P.ports)
        if (paramPort < 0 && p.kind == Kind::Atom && p.input)
            paramPort = static_cast<int> (p.index);

    std::vector<Instance> insts (static_cast<size_t> (count));
    for (int k = 0; k < count; ++k)
    {
        auto& I = insts[static_cast<size_t> (k)];
        I.scheduleFeature = { &I.queue, schedule };
        LV2_Feature fs[] = {
            { LV2_URID__map, &uridMap }, { LV2_URID__unmap, &uridUnmap }, { LV2_OPTIONS__options, options },
            { LV2_BUF_SIZE__boundedBlockLength, nullptr }, { LV2_BUF_SIZE__fixedBlockLength, nullptr },
            { LV2_BUF_SIZE__powerOf2BlockLength, nullptr }, { LV2_WORKER__schedule, &I.scheduleFeature },
            { LV2_LOG__log, &logFeature }, { LV2_STATE__loadDefaultState, nullptr },
            { LV2_STATE__threadSafeRestore, nullptr },
        };
        std::vector<const LV2_Feature*> features;
        for (auto& f : fs)
            features.push_back (&f);
        features.push_back (nullptr);
        // Each instance is created at the input file's sample rate.
        I.li = lilv_plugin_instantiate (P.plugin, in.rate, features.data());
        if (! I.li)
        {
            std::fprintf (stderr, "cannot instantiate %s\n", O.uri.c_str());
            return false;
        }
        I.queue.handle = lilv_instance_get_handle (I.li);
        // This may be null, and serviceWorker then does nothing.
        I.queue.worker = static_cast<const LV2_Worker_Interface*> (lilv_instance_get_extension_data (I.li, LV2_WORKER__interface));
        const size_t n = P.ports.size();
        I.controls.assign (n, 0.0f);
        I.audio.assign (n, {});
        I.atoms.assign (n, {});
        I.source.assign (n, -1);
        int ordinal = 0;
        for (const auto& p : P.ports)
        {
            switch (p.kind)
            {
                case Kind::Control:
                    I.controls[p.index] = p.def;
                    lilv_instance_connect_port (I.li, p.index, &I.controls[p.index]);
                    break;
                case Kind::Audio:
                case Kind::CV:
                    I.audio[p.index].assign (O.block, 0.0f);
                    if (p.kind == Kind::Audio && p.input)
                        I.source[p.index] = count == 2 ? k : ordinal++ % 2;
                    lilv_instance_connect_port (I.li, p.index, I.audio[p.index].data());
                    break;
                case Kind::Atom:
                    // atomSize / 8 + 1 words always cover atomSize bytes.
                    I.atoms[p.index].assign (p.atomSize / 8 + 1, 0);
                    if (p.input)
                        writeSequence (reinterpret_cast<uint8_t*> (I.atoms[p.index].data()), p.atomSize, false, O.bpm, 0, in.rate, nullptr);
                    lilv_instance_connect_port (I.li, p.index, I.atoms[p.index].data());
                    break;
                default:
                    lilv_instance_connect_port (I.li, p.index, nullptr);
            }
        }
        // The default state is restored before the job's port settings, so the settings override
        // it.
        if (P.wantsDefaultState)
        {
            LilvNode* node = lilv_new_uri (P.world, O.uri.c_str());
            if (LilvState* st = lilv_state_new_from_world (P.world, &uridMap, node))
            {
                std::pair<const Plugin*, std::vector<float>*> target { &P, &I.controls };
                lilv_state_restore (st, I.li, setPortFromState, &target, 0, features.data());
                lilv_state_free (st);
            }
            lilv_node_free (node);
        }
        for (const auto& s : settings)
            if (s.port >= 0)
                I.controls[static_cast<size_t> (s.port)] = s.value;
        // Activated only after every port is connected and every control value is set.
        lilv_instance_activate (I.li);
    }

    // Frames of leading silence; at 48 kHz the default second is 48000. len is the input plus the
    // tail.
    const size_t pre = static_cast<size_t> (std::llround (O.preroll * in.rate));
    const size_t len = in.ch[0].size() + static_cast<size_t> (std::llround (O.tail * in.rate));
    latency = 0;
    size_t total = pre + len, done = 0;
    out.rate = in.rate;
    for (auto& c : out.ch)
        c.assign (len, 0.0f);
    double cpu = 0.0;
    bool first = true;
    while (done < total)
    {
        // The last block may be shorter than the configured size.
        const uint32_t n = static_cast<uint32_t> (std::min<size_t> (O.block, total - done));
        for (auto& I : insts)
        {
            for (const auto& p : P.ports)
            {
                if (p.kind == Kind::Audio && p.input)
                {
                    auto& buf = I.audio[p.index];
                    for (uint32_t i = 0; i < n; ++i)
                    {
                        const size_t t = done + i;
                        // The input sits after the preroll, with silence before it and after its
                        // end.
                        buf[i] = t >= pre && t - pre < in.ch[0].size() ? in.ch[I.source[p.index]][t - pre] : 0.0f;
                    }
                }
                else if (p.kind == Kind::Atom)
                {
                    auto* mem = reinterpret_cast<uint8_t*> (I.atoms[p.index].data());
                    if (p.input)
                    {
                        // patch:Set goes out only in the first block, and only on the chosen atom
                        // input.
                        const bool withParams = first && static_cast<int> (p.index) == paramPort && ! params.empty();
                        writeSequence (mem, p.atomSize, p.time, O.bpm, static_cast<int64_t> (done), in.rate, withParams ? &params : nullptr);
                    }
                    else
                    {
                        auto* a = reinterpret_cast<LV2_Atom*> (mem);
                        // Before each run, output atom buffers are reset to a Chunk that spans
                        // their full capacity, which tells the plug-in how much room it has.
                        a->size = static_cast<uint32_t> (p.atomSize - sizeof (LV2_Atom));
                        a->type = U.chunk;
                    }
                }
            }
            // Only run() and worker servicing are timed; with two instances both are added.
            const double c0 = cpuNs();
            lilv_instance_run (I.li, n);
            serviceWorker (I.queue);
            cpu += cpuNs() - c0;
        }
        first = false;
        // Latency is read from the first instance after every block, so the last reported value is
        // used.
        for (const auto& p : P.ports)
            if (p.latency)
                latency = static_cast<int> (std::lround (insts[0].controls[p.index]));
        int outOrdinal = 0;
        for (size_t k = 0; k < insts.size(); ++k)
            for (const auto& p : P.ports)
            {
                if (p.kind != Kind::Audio || p.input)
                    continue;
                // Output ports map to channels in order; any past the second are dropped.
                const int c = count == 2 ? static_cast<int> (k) : outOrdinal++;
                if (c > 1)
                    continue;
                // A single mono output feeds both channels.
                const bool both = P.audioOut == 1 && count == 1;
                for (uint32_t i = 0; i < n; ++i)
                {
                    // Moves each sample back by the preroll and the latency. With pre 48000 and
                    // latency 64, processed frame 48064 lands at output index 0.
                    const long t = static_cast<long> (done + i) - static_cast<long> (pre) - latency;
                    if (t < 0 || static_cast<size_t> (t) >= len)
                        continue;
                    out.ch[c][static_cast<size_t> (t)] = insts[k].audio[p.index][i];
                    if (both)
                        out.ch[1][static_cast<size_t> (t)] = insts[k].audio[p.index][i];
                }
            }
        done += n;
        // The output is aligned by the latency the plug-in reports: run on until it is in.
        if (done == total && total < pre + len + static_cast<size_t> (latency))
            total = pre + len + static_cast<size_t> (latency);
    }
    // Divided by every processed frame, preroll and latency extension included.
    nsPerFrame = cpu / static_cast<double> (total);
    for (auto& I : insts)
    {
        lilv_instance_deactivate (I.li);
        lilv_instance_free (I.li);
    }
    return true;
}

// NAME=VALUE: a control input port by symbol, else a parameter by URI or ID; VALUE is a number
// or one of the port's scale-point labels.
bool parseSetting (const Plugin& P, const std::string& kv, Setting& s)
{
    // A word with no '=' is rejected.
    const auto eq = kv.find ('=');
    if (eq == std::string::npos)
        return false;
    const std::string name = kv.substr (0, eq), text = kv.substr (eq + 1);
    const Port* port = nullptr;
    // Control input ports are matched by symbol first.
    for (const auto& p : P.ports)
        if (p.kind == Kind::Control && p.input && p.symbol == name)
            port = &p;
    // A parameter is considered only if no port matched; either the full URI or its last part will
    // match it.
    for (const auto& pa : P.params)
        if (! port && ! s.param && (pa.id == name || lastPart (pa.id) == name))
            s.param = &pa;
    if (! port && ! s.param)
        return false;
    char* end = nullptr;
    s.value = std::strtof (text.c_str(), &end);
    // Text that is not a whole number is looked up among the port's scale-point labels. Parameters
    // have none, so a non-numeric value for them fails.
    if (end == text.c_str() || *end != '\0')
    {
        bool found = false;
        for (const auto& sp : port ? port->scalePoints : std::vector<std::pair<std::string, float>>())
            if (sp.first == text)
            {
                s.value = sp.second;
                found = true;
            }
        if (! found)
            return false;
    }
    // Parameter settings keep port -1, so render sends them as patch:Set instead of writing a
    // control.
    if (port)
        s.port = static_cast<int> (port->index);
    return true;
}
} // namespace

int main (int argc, char** argv)
{
    Options O;
    for (int i = 1; i < argc; ++i)
    {
        const std::string a = argv[i];
        // Takes the next argument as the option's value. If none is left, it returns an empty
        // string, which stoul and stod reject by throwing.
        auto next = [&] { return i + 1 < argc ? std::string (argv[++i]) : std::string(); };
        if (a == "-b") O.block = static_cast<uint32_t> (std::stoul (next()));
        else if (a == "--bpm") O.bpm = std::stod (next());
        else if (a == "--preroll") O.preroll = std::stod (next());
        else if (a == "--tail") O.tail = std::stod (next());
        else if (a == "-h" || a == "--help")
        {
            std::printf ("usage: kesto_lv2render [-b BLOCK] [--bpm BPM] [--preroll S] [--tail S] PLUGIN_URI < jobs\n"
                         "job lines: IN.wav OUT.wav [NAME=VALUE ...]\n");
            return 0;
        }
        else O.uri = a;
    }
    if (O.uri.empty() || O.block == 0)
    {
        std::fprintf (stderr, "usage: kesto_lv2render [options] PLUGIN_URI < jobs\n");
        return 2;
    }
    // Sets the MXCSR bits 0x8000 (flush-to-zero) and 0x0040 (denormals-are-zero).
    _mm_setcsr (_mm_getcsr() | 0x8040); // flush-to-zero and denormals-are-zero, as hosts run

    auto m = [] (const char* u) { return urids.map (u); };
    // The order must match the declaration order of the Urids fields, since this is aggregate
    // assignment.
    U = { m (LV2_ATOM__Sequence), m (LV2_ATOM__Chunk), m (LV2_ATOM__Float), m (LV2_ATOM__Int), m (LV2_ATOM__Long),
          m (LV2_ATOM__Double), m (LV2_ATOM__Bool), m (LV2_ATOM__URID), m (LV2_TIME__Position), m (LV2_TIME__speed),
          m (LV2_TIME__frame), m (LV2_TIME__bar), m (LV2_TIME__barBeat), m (LV2_TIME__beat), m (LV2_TIME__beatUnit),
          m (LV2_TIME__beatsPerBar), m (LV2_TIME__beatsPerMinute), m (LV2_PARAMETERS__sampleRate),
          m (LV2_BUF_SIZE__minBlockLength), m (LV2_BUF_SIZE__maxBlockLength), m (LV2_BUF_SIZE__nominalBlockLength),
          m (LV2_BUF_SIZE__sequenceSize), m (LV2_PATCH__Set), m (LV2_PATCH__property), m (LV2_PATCH__value) };
    // Set up after the URIDs are mapped and before any forging.
    lv2_atom_forge_init (&forgeTemplate, &uridMap);

    Plugin P;
    P.world = lilv_world_new();
    // Loads every plug-in found on the LV2 path.
    lilv_world_load_all (P.world);
    LilvNode* uri = lilv_new_uri (P.world, O.uri.c_str());
    P.plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (P.world), uri);
    lilv_node_free (uri);
    if (! P.plugin)
    {
        std::fprintf (stderr, "no LV2 plug-in %s on the LV2 path\n", O.uri.c_str());
        return 1;
    }
    collect (P);

    std::string line;
    int failures = 0;
    while (std::getline (std::cin, line))
    {
        std::istringstream words (line);
        std::string inPath, outPath, kv;
        // A line without at least two words is skipped and not counted as a failure.
        if (! (words >> inPath >> outPath))
            continue;
        std::vector<Setting> settings;
        bool ok = true;
        while (words >> kv)
        {
            Setting s;
            if (! parseSetting (P, kv, s))
            {
                std::fprintf (stderr, "%s: no control port or parameter for '%s'\n", O.uri.c_str(), kv.c_str());
                ok = false;
            }
            // A bad setting is still pushed; ok being false stops the job before it renders.
            settings.push_back (s);
        }
        Audio in, out;
        if (ok && ! readWav (inPath, in))
        {
            std::fprintf (stderr, "cannot read %s (32-bit float WAV, 1 or 2 channels)\n", inPath.c_str());
            ok = false;
        }
        double ns = 0.0;
        int latency = 0;
        // Output is written only after a successful render. Any failed step counts the job once as
        // a failure.
        if (ok && render (O, P, in, settings, out, ns, latency) && writeWav (outPath, out))
            std::printf ("rendered %s %.2f %d\n", outPath.c_str(), ns, latency);
        else
            ++failures;
        // Flushed per job, so a script reading the pipe sees each result as soon as it is ready.
        std::fflush (stdout);
    }
    lilv_world_free (P.world);
    // Exits with 1 if any job failed.
    return failures == 0 ? 0 : 1;
}
