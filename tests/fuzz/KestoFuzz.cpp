// Mutation driver for the readers of outside bytes: plug-in states (setStateInformation, as whole
// blobs and as XML inside a well-formed container), preset files and kesto-render's command
// line, through the targets of FuzzTargets.h. Deterministic for a seed, and built by any
// compiler: its short run is part of the suite. After every input each parameter must hold a
// finite value inside its range; now and then a block of audio must come out finite and a
// valid state must bring the plain sound back. Memory errors and undefined behaviour are the
// sanitizers' to report. `--write-seeds DIR` writes the seed corpora of the libFuzzer programs.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <csignal>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <juce_events/juce_events.h>

#include "FuzzTargets.h"
#include "engine/KestoProcessor.h"
#include "presets/PresetLibrary.h"

namespace
{
using Bytes = std::string;

// The input being read, written out by the crash handler below so that a crash can be replayed.
const Bytes* currentInput = nullptr;
char crashPath[4096] = "fuzz-crash.bin";

void saveCurrentInput()
{
    if (currentInput == nullptr)
        return;
    const int fd = ::open (crashPath, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0)
    {
        [[maybe_unused]] const auto written = ::write (fd, currentInput->data(), currentInput->size());
        ::close (fd);
    }
    currentInput = nullptr;
}

extern "C" void onFatalSignal (int signal)
{
    saveCurrentInput();
    ::signal (signal, SIG_DFL);
    ::raise (signal);
}

/** On a sanitizer report or a fatal signal (a stack overflow included) the input goes to
    fuzz-crash.bin in the working directory. */
void installCrashHandler()
{
    if (void* handle = ::dlsym (RTLD_DEFAULT, "__sanitizer_set_death_callback"))
        reinterpret_cast<void (*) (void (*)())> (handle) (saveCurrentInput);
    static std::vector<char> altStack (1 << 16);
    stack_t ss {};
    ss.ss_sp = altStack.data();
    ss.ss_size = altStack.size();
    ::sigaltstack (&ss, nullptr);
    struct sigaction action {};
    action.sa_handler = onFatalSignal;
    action.sa_flags = SA_ONSTACK;
    for (const int sig : { SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL })
        ::sigaction (sig, &action, nullptr);
}

struct Options
{
    juce::String target = "all"; // "state", "preset", "options" or "all"
    long long inputs = 10000;
    unsigned long long seed = 1;
    juce::String replay; // a saved input, fed once to the reader named by target
    juce::String seedsFolder; // write the seed corpora there and stop
};

struct Tally
{
    long long inputs = 0, accepted = 0, findings = 0;
};

/** The mutations: small random edits, cuts, splices and the shapes that broke readers before
    (deep nesting, document types and entities, broken UTF-8, hostile numbers, length claims). */
class Mutator
{
public:
    Mutator (unsigned long long seed, std::vector<Bytes> seedInputs) : rng (seed), seeds (std::move (seedInputs)) {}

    Bytes next()
    {
        Bytes b = seeds[pick (seeds.size())];
        const int edits = pick (2) == 0 ? 1 : 2 + (int) pick (3);
        for (int e = 0; e < edits; ++e)
            mutate (b);
        return b;
    }

    size_t pick (size_t n) { return n == 0 ? 0 : (size_t) (rng() % n); }
    std::mt19937_64 rng;

private:
    static const std::vector<Bytes>& fragments()
    {
        static const std::vector<Bytes> f {
            "<!DOCTYPE KESTOPARAMS [<!ENTITY a \"aaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">]>",
            "<!DOCTYPE ZEPPRESET SYSTEM \"/etc/passwd\">", "<!doctype x>", "<!ENTITY x \"y\">", "<![CDATA[<a>]]>",
            "<!-- > /> -->", "<?pi ?>", "<?xml version=\"1.0\" encoding=\"UTF-16\"?>", "&a;", "&#0;", "&#x110000;",
            "&#xD800;", "&#99999999;", "&#x7fffffff;", "&amp;&lt;&gt;&quot;&apos;", "&", "\"", "'", "<", ">", "/>", "</",
            "</KESTOPARAMS>", "</ZEPPRESET>", "<UI scale=\"100\"/>", "<UI scale=\"inf\" style=\"MELOD\xc3\x8d" "A\"/>",
            "<PARAM id=\"order\" value=\"nan\"/>", "<PARAM id=\"p3_k0\" value=\"inf\"/>", "<P id=\"p4_k0\" v=\"-inf\"/>",
            "<P id=\"l0_target\" v=\"1e39\"/>", "<PARAM id=\"mix\" value=\"1e309\"/>", "<PARAM/>", "<P id=\"\"/>",
            "\xf0", "\xf0\x9f", "\xe2\x82", "\xc3", "\xc0\xbc", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xff\xfe", "\x80",
            "\xef\xbb\xbf", std::string (1, '\0'), "\r\n", "\t",
        };
        return f;
    }

    static const std::vector<Bytes>& numbers()
    {
        static const std::vector<Bytes> n { "nan", "NaN", "-nan", "inf", "-inf", "Infinity", "1e39", "-1e39", "1e309",
                                            "1e-320", "-0", "0x10", "", " ", "3.4028236e38", "99999999999999999999",
                                            "0.5e", "--1", "1,5", "\xc3\xa9" };
        return n;
    }

    void mutate (Bytes& b)
    {
        const size_t n = b.size();
        switch (pick (14))
        {
            case 0: // bit flips
                for (int k = 0, count = 1 + (int) pick (8); k < count && n > 0; ++k)
                    b[pick (n)] ^= (char) (1u << pick (8));
                break;
            case 1: // bytes replaced by interesting ones
            {
                static const char interesting[] { 0, '\xff', '\xc0', '\xf0', '\x80', '<', '>', '"', '&', '/', '!', '=', '\'', '?' };
                for (int k = 0, count = 1 + (int) pick (4); k < count && n > 0; ++k)
                    b[pick (n)] = interesting[pick (sizeof (interesting))];
                break;
            }
            case 2: // cut short
                if (n > 0)
                    b.resize (pick (n));
                break;
            case 3: // cut short inside a UTF-8 sequence
                if (n > 0)
                    b = b.substr (0, pick (n)) + (pick (2) == 0 ? "\xf0\x9f\x8e" : "\xc3");
                break;
            case 4: // splice with another seed
            {
                const auto& other = seeds[pick (seeds.size())];
                const size_t at = pick (n + 1), from = pick (other.size() + 1);
                b = b.substr (0, at) + other.substr (from, pick (other.size() - from + 1));
                break;
            }
            case 5: // a fragment inserted
            {
                const auto& f = fragments()[pick (fragments().size())];
                b.insert (pick (n + 1), f);
                break;
            }
            case 6: // deep nesting, sometimes far beyond any limit
            {
                const size_t depth = pick (8) == 0 ? 20000 + pick (60000) : 1 + pick (64);
                Bytes open, close;
                for (size_t k = 0; k < depth; ++k)
                {
                    open += pick (4) == 0 ? "<a b='>'>" : "<a>";
                    close += "</a>";
                }
                const size_t at = pick (n + 1);
                b.insert (at, open + (pick (2) == 0 ? close : Bytes()));
                break;
            }
            case 7: // a number replaced by a hostile one
            {
                const auto quote = b.find ('"', pick (n + 1));
                const auto end = quote == Bytes::npos ? Bytes::npos : b.find ('"', quote + 1);
                if (end != Bytes::npos)
                    b.replace (quote + 1, end - quote - 1, numbers()[pick (numbers().size())]);
                break;
            }
            case 8: // a region repeated
                if (n > 0)
                {
                    const size_t from = pick (n), length = std::min<size_t> (pick (n - from) + 1, 4096);
                    const auto region = b.substr (from, length);
                    for (int k = 0, count = 1 + (int) pick (8); k < count; ++k)
                        b.insert (pick (b.size() + 1), region);
                }
                break;
            case 9: // a region deleted
                if (n > 0)
                {
                    const size_t from = pick (n);
                    b.erase (from, pick (n - from) + 1);
                }
                break;
            case 10: // a document type in front
                b.insert (0, fragments()[pick (4)]);
                break;
            case 11: // grown far beyond the size limit
                if (pick (16) == 0)
                    b.insert (pick (n + 1), Bytes ((1 << 20) + pick (4096), pick (2) == 0 ? ' ' : 'a'));
                break;
            case 12: // random bytes
                for (int k = 0, count = 1 + (int) pick (16); k < count; ++k)
                    b.insert (b.begin() + (std::ptrdiff_t) pick (b.size() + 1), (char) rng());
                break;
            default: // a different tag name or attribute spelling
            {
                static const char* names[] { "kestoparams", "KESTOPARAMS", "zeppreset", "UI", "PARAM", "P", "value", "v", "id" };
                const auto at = b.find ('<', pick (n + 1));
                if (at != Bytes::npos && at + 1 < b.size())
                    b.insert (at + 1, names[pick (std::size (names))]);
                break;
            }
        }
    }

    std::vector<Bytes> seeds;
};

/** The XML text inside a state blob. */
Bytes xmlOf (const Bytes& blob) { return blob.size() > 9 ? blob.substr (8, blob.size() - 9) : Bytes(); }

/** A well-formed container around `xml`, so that the mutation reaches the XML reader. */
Bytes wrap (const Bytes& xml)
{
    Bytes b ("VC2!", 4);
    const auto length = juce::ByteOrder::swapIfBigEndian ((juce::uint32) xml.size());
    b.append (reinterpret_cast<const char*> (&length), 4);
    return b + xml + '\0';
}

bool report (const char* what, long long input, const juce::String& problem, const Bytes& bytes, const juce::File& findings)
{
    const auto file = findings.getChildFile (juce::String (what) + "-" + juce::String (input) + ".bin");
    findings.createDirectory();
    file.replaceWithData (bytes.data(), bytes.size());
    std::printf ("FINDING %s input %lld: %s (saved to %s)\n", what, input, problem.toRawUTF8(), file.getFullPathName().toRawUTF8());
    return false;
}

Tally fuzzStates (const Options& o, kfuzz::Rig& rig, const juce::File& findings)
{
    const auto seeds = rig.stateSeeds();
    std::vector<Bytes> xmlSeeds;
    for (const auto& s : seeds)
        xmlSeeds.push_back (xmlOf (s));
    Mutator whole (o.seed, seeds), xml (o.seed ^ 0x9e3779b97f4a7c15ull, xmlSeeds);

    Tally t;
    for (long long i = 0; i < o.inputs; ++i)
    {
        Bytes input;
        switch (i % 4)
        {
            case 0: // the whole blob, header included, sometimes with a hostile length claim
                input = whole.next();
                if (input.size() >= 8 && whole.pick (4) == 0)
                {
                    static const juce::uint32 claims[] { 0, 1, 50000, 0x7fffffff, 0x80000000, 0xffffffff };
                    const auto claim = juce::ByteOrder::swapIfBigEndian (whole.pick (2) == 0 ? claims[whole.pick (6)] : (juce::uint32) whole.rng());
                    std::memcpy (input.data() + 4, &claim, 4);
                }
                break;
            default: // XML in a correct container, with the length of the text or a little off
                input = wrap (xml.next());
                if (xml.pick (8) == 0)
                    input.resize (xml.pick (input.size() + 1));
                break;
        }

        currentInput = &input;
        const auto problem = rig.state (reinterpret_cast<const std::uint8_t*> (input.data()), input.size(), i % 16 == 0);
        ++t.inputs;
        t.accepted += rig.lastApplied ? 1 : 0;
        if (problem.isNotEmpty())
        {
            ++t.findings;
            report ("state", i, problem, input, findings);
        }
        if (i % 1000 == 999)
            if (const auto after = rig.recovers(); after.isNotEmpty())
            {
                ++t.findings;
                report ("state-after", i, after, input, findings);
            }
    }
    return t;
}

Tally fuzzPresets (const Options& o, kfuzz::Rig& rig, const juce::File& findings)
{
    Mutator mutator (o.seed, rig.presetSeeds());
    Tally t;
    for (long long i = 0; i < o.inputs; ++i)
    {
        const Bytes input = mutator.next();
        currentInput = &input;
        // Now and then the whole road through a file.
        const auto problem = rig.preset (reinterpret_cast<const std::uint8_t*> (input.data()), input.size(), i % 16 == 0, i % 256 == 0);
        ++t.inputs;
        t.accepted += rig.lastApplied ? 1 : 0;
        if (problem.isNotEmpty())
        {
            ++t.findings;
            report ("preset", i, problem, input, findings);
        }
        if (i % 1000 == 999)
            if (const auto after = rig.recovers(); after.isNotEmpty())
            {
                ++t.findings;
                report ("preset-after", i, after, input, findings);
            }
    }
    return t;
}

Tally fuzzOptions (const Options& o, kfuzz::Rig& rig, const juce::File& findings)
{
    Mutator mutator (o.seed, kfuzz::Rig::optionSeeds());
    Tally t;
    for (long long i = 0; i < o.inputs; ++i)
    {
        const Bytes input = mutator.next();
        currentInput = &input;
        const auto problem = rig.options (reinterpret_cast<const std::uint8_t*> (input.data()), input.size());
        ++t.inputs;
        t.accepted += rig.lastApplied ? 1 : 0;
        if (problem.isNotEmpty())
        {
            ++t.findings;
            report ("options", i, problem, input, findings);
        }
    }
    return t;
}

/** One file per seed in DIR/state, DIR/preset and DIR/options. */
bool writeSeeds (kfuzz::Rig& rig, const juce::File& folder)
{
    const std::pair<const char*, std::vector<Bytes>> sets[] {
        { "state", rig.stateSeeds() }, { "preset", rig.presetSeeds() }, { "options", kfuzz::Rig::optionSeeds() }
    };
    for (const auto& [name, seeds] : sets)
    {
        const auto dir = folder.getChildFile (name);
        if (! dir.createDirectory())
            return false;
        for (size_t i = 0; i < seeds.size(); ++i)
            if (! dir.getChildFile ("seed-" + juce::String ((int) i)).replaceWithData (seeds[i].data(), seeds[i].size()))
                return false;
    }
    return true;
}

void print (const char* what, const Tally& t, double seconds)
{
    std::printf ("%-6s %lld inputs in %.1f s (%.0f per second), %lld applied, %lld refused, %lld findings\n", what,
                 t.inputs, seconds, t.inputs / std::max (seconds, 1e-9), t.accepted, t.inputs - t.accepted, t.findings);
    std::fflush (stdout);
}
} // namespace

int main (int argc, char** argv)
{
    Options o;
    for (int i = 1; i + 1 < argc; i += 2)
    {
        const juce::String key (argv[i]), value (argv[i + 1]);
        if (key == "--target")
            o.target = value;
        else if (key == "--inputs")
            o.inputs = value.getLargeIntValue();
        else if (key == "--replay")
            o.replay = value;
        else if (key == "--seed")
            o.seed = (unsigned long long) value.getLargeIntValue();
        else if (key == "--write-seeds")
            o.seedsFolder = value;
        else
        {
            std::fprintf (stderr, "usage: kesto-fuzz [--target state|preset|options|all] [--inputs N] [--seed S] [--replay FILE] [--write-seeds DIR]\n");
            return 2;
        }
    }

    installCrashHandler();
    juce::ScopedJuceInitialiser_GUI juceInit;
    // Paths from the command line are taken before the rig moves into its scratch folder.
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto findings = cwd.getChildFile ("fuzz-findings");
    std::snprintf (crashPath, sizeof (crashPath), "%s", cwd.getChildFile ("fuzz-crash.bin").getFullPathName().toRawUTF8());
    const auto seedsFolder = o.seedsFolder.isNotEmpty() ? cwd.getChildFile (o.seedsFolder) : juce::File();
    juce::MemoryBlock replayed;
    if (o.replay.isNotEmpty() && ! cwd.getChildFile (o.replay).loadFileAsData (replayed))
        return 2;
    kfuzz::Rig rig;

    if (seedsFolder != juce::File())
        return writeSeeds (rig, seedsFolder) ? 0 : 2;

    if (o.replay.isNotEmpty())
    {
        const auto* bytes = static_cast<const std::uint8_t*> (replayed.getData());
        juce::String problem;
        if (o.target == "preset")
            problem = rig.preset (bytes, replayed.getSize(), true);
        else if (o.target == "options")
            problem = rig.options (bytes, replayed.getSize());
        else
            problem = rig.state (bytes, replayed.getSize(), true);
        std::printf ("replayed %d bytes: %s, %s\n", (int) replayed.getSize(), rig.lastApplied ? "read" : "refused",
                     problem.isEmpty() ? "sane" : problem.toRawUTF8());
        return problem.isEmpty() ? 0 : 1;
    }
    std::printf ("seed %llu, %lld inputs per target\n", o.seed, o.inputs);

    long long found = 0;
    using Clock = std::chrono::steady_clock;
    const std::pair<const char*, Tally (*) (const Options&, kfuzz::Rig&, const juce::File&)> targets[] {
        { "state", fuzzStates }, { "preset", fuzzPresets }, { "options", fuzzOptions }
    };
    for (const auto& [name, run] : targets)
        if (o.target == name || o.target == "all")
        {
            const auto start = Clock::now();
            const auto t = run (o, rig, findings);
            print (name, t, std::chrono::duration<double> (Clock::now() - start).count());
            found += t.findings;
        }
    return found == 0 ? 0 : 1;
}
