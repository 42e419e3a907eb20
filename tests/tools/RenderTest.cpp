// kesto-render, run as a real program on small generated files: sound, settings, formats, errors.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <csignal>
#include <ebur128.h>
#include <poll.h>
#include <regex>
#include <sndfile.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include "TestSignals.h"
#include "engine/KestoProcessor.h"

// Runs the built renderer as a child process on small audio files generated for each test, then
// checks its outputs, stdout, stderr and exit status for sound, settings, formats and errors. The
// RenderTest fixture gives every test a fresh temporary root. spawn builds the argument list and
// environment, sends stdout and stderr to files under that root and starts the child in the work
// folder; finish polls until the child exits and loads both files. writeAudio and readAudio share
// one JUCE format manager, so inputs are made and outputs decoded separately from the tool. The
// parameterized suites reuse the fixture through small case structs, and environ is the process
// environment that spawn copies for the child.
extern char** environ;

namespace
{
using Channels = std::vector<std::vector<float>>;

// A decoded file as readAudio fills it: the rate, bit depth and format name come from the reader,
// and there is one float vector per channel. A file that could not be read keeps every default and
// has no channels.
struct Audio
{
    double rate = 0.0;
    int bits = 0;
    juce::String format;
    Channels channels;
    // Counts frames per channel from the first channel. It gives 0 when nothing was read, so size
    // checks on a missing or unreadable output fail instead of indexing an empty list.
    size_t length() const { return channels.empty() ? 0 : channels[0].size(); }
};

struct RunResult
{
    // Stays -1 when the child was never reaped, which includes a failed spawn. It is -2 when
    // finish killed a hung run, 128 plus the signal number when a signal ended the child, and the
    // exit status otherwise.
    int exitCode = -1;
    std::string out, err;
};

// The path is built from a compile-time definition; SetUp fails every test when the binary is not
// there.
const juce::File renderBinary { KESTO_BINARY_DIR "/tools/render/kesto-render" };

std::string fileText (const juce::File& f) { return f.loadFileAsString().toStdString(); }

// Returns the raw bytes as a std::string so that binary content with zero bytes survives and find
// can locate chunk tags such as "data" or "fmt ".
std::string fileBytes (const juce::File& f)
{
    juce::MemoryBlock data;
    f.loadFileAsData (data);
    return { static_cast<const char*> (data.getData()), data.getSize() };
}

// One manager serves the whole run and gets JUCE's basic formats on first use; the count check
// stops later calls from registering them again.
juce::AudioFormatManager& formats()
{
    static juce::AudioFormatManager manager;
    if (manager.getNumKnownFormats() == 0)
        manager.registerBasicFormats();
    return manager;
}

// The file extension picks the format. Every channel must be at least as long as the first,
// because that length is written for all of them.
void writeAudio (const juce::File& file, const Channels& channels, double rate, int bits = 32)
{
    // A JUCE FileOutputStream opened on an existing file writes from its end, so any old file is
    // removed first to start fresh.
    file.deleteFile();
    auto* format = formats().findFormatForFileExtension (file.getFileExtension());
    // An ASSERT in this void helper only returns from the helper; the calling test keeps going and
    // fails at its later checks.
    ASSERT_NE (format, nullptr);
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format->createWriterFor (stream.get(), rate, (unsigned) channels.size(), bits, {}, 0));
    ASSERT_NE (writer, nullptr);
    // Once created, the writer owns the stream, so the unique_ptr gives it up here instead of
    // deleting it a second time.
    stream.release();
    std::vector<const float*> pointers;
    for (const auto& c : channels)
        pointers.push_back (c.data());
    ASSERT_TRUE (writer->writeFromFloatArrays (pointers.data(), (int) pointers.size(), (int) channels[0].size()));
}

// Decodes the whole file into floats for exact comparisons. On failure it returns an Audio with no
// channels, so length() is 0.
Audio readAudio (const juce::File& file)
{
    Audio a;
    // By content, whatever the file is called.
    std::unique_ptr<juce::AudioFormatReader> reader (formats().createReaderFor (std::make_unique<juce::FileInputStream> (file)));
    if (reader == nullptr)
        return a;
    a.rate = reader->sampleRate;
    a.bits = (int) reader->bitsPerSample;
    a.format = reader->getFormatName();
    // The buffer holds every frame at once. The two trailing true flags of read ask for both the
    // left and right channels of a stereo reader.
    juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        a.channels.emplace_back (buffer.getReadPointer (ch), buffer.getReadPointer (ch) + buffer.getNumSamples());
    return a;
}

// Computes the RMS in dB of the samples from index from up to to. to is first clipped to the
// vector's size, so the default means "to the end": rmsDb(x, 24000) on a 72000-sample vector
// measures the last 48000. from must not be past the clipped end.
double rmsDb (const std::vector<float>& x, size_t from = 0, size_t to = SIZE_MAX)
{
    to = std::min (to, x.size());
    return testsig::toDb (testsig::rms (x.data() + from, (int) (to - from)));
}

/** A quiet stereo noise pair, different on each side. */
Channels noisePair (int n) { return { testsig::noise (n, 0.25f, 11u), testsig::noise (n, 0.25f, 29u) }; }

/** Each test gets a folder with "work" (inputs and outputs only) and "home" (the child's HOME,
    so user presets are read from a folder of the test's own). */
class RenderTest : public ::testing::Test
{
protected:
    // createTempFile only gives an unused name, which is then made into a directory. work and home
    // are created inside it.
    void SetUp() override
    {
        ASSERT_TRUE (renderBinary.existsAsFile()) << renderBinary.getFullPathName();
        root = juce::File::createTempFile ("kesto-render-test");
        ASSERT_TRUE (root.createDirectory().wasOk());
        work = root.getChildFile ("work");
        home = root.getChildFile ("home");
        ASSERT_TRUE (work.createDirectory().wasOk());
        ASSERT_TRUE (home.createDirectory().wasOk());
    }
    // Removes the whole root: inputs, outputs, the home folder and the captured stdout and stderr
    // files.
    void TearDown() override { root.deleteRecursively(); }

    // The binary's full path becomes argv[0], followed by the arguments in the order given.
    std::vector<std::string> command (const std::vector<juce::String>& args) const
    {
        std::vector<std::string> argv { renderBinary.getFullPathName().toStdString() };
        for (const auto& a : args)
            argv.push_back (a.toStdString());
        return argv;
    }

    /** asNobody: as root, run as user "nobody", so that file permissions apply. */
    pid_t spawn (const std::vector<juce::String>& args, bool asNobody = false, const std::string& stderrPath = {}) const
    {
        // As root, the run is wrapped in setpriv, which sets the given user and group ids and
        // clears supplementary groups before it runs the tool. For any other user the command is
        // unchanged, because file permissions already apply.
        auto argvText = command (args);
        if (asNobody && ::geteuid() == 0)
            argvText.insert (argvText.begin(), { "/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups" });
        // These pointers point into argvText's strings, which must stay alive through posix_spawn;
        // both vectors last to the end of this method.
        std::vector<char*> argv;
        for (const auto& a : argvText)
            argv.push_back (const_cast<char*> (a.c_str()));
        argv.push_back (nullptr);

        // HOME always points at the test's own folder. Changed variables with a value are added
        // next, then every inherited variable except HOME and the changed names.
        std::vector<std::string> envText { "HOME=" + home.getFullPathName().toStdString() };
        for (const auto& [name, value] : environmentChanges)
            if (! value.empty())
                envText.push_back (name + "=" + value);
        // A changed name is never inherited. So { "DISPLAY", "" } leaves DISPLAY out altogether,
        // and that is how an empty value unsets a variable.
        for (char** e = environ; *e != nullptr; ++e)
        {
            const std::string entry (*e);
            const auto name = entry.substr (0, entry.find ('='));
            if (name != "HOME" && environmentChanges.count (name) == 0)
                envText.push_back (entry);
        }
        std::vector<char*> env;
        for (const auto& e : envText)
            env.push_back (const_cast<char*> (e.c_str()));
        env.push_back (nullptr);

        const auto outPath = root.getChildFile ("stdout.txt").getFullPathName().toStdString();
        const auto errPath = stderrPath.empty() ? root.getChildFile ("stderr.txt").getFullPathName().toStdString() : stderrPath;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // A given stderr path is opened read-write without O_CREAT or O_TRUNC and with O_NOCTTY,
        // so it is neither made nor emptied and does not become the child's controlling terminal.
        // Without one, stderr.txt is created fresh. finish always reads stderr.txt, so with a
        // given path r.err is not the child's stderr.
        posix_spawn_file_actions_addopen (&actions, 2, errPath.c_str(), stderrPath.empty() ? O_WRONLY | O_CREAT | O_TRUNC : O_RDWR | O_NOCTTY, 0644);
        // The child starts in the work folder, so relative inputs, outputs and preset paths in the
        // arguments resolve there.
        posix_spawn_file_actions_addchdir_np (&actions, work.getFullPathName().toRawUTF8());
        pid_t pid = -1;
        // posix_spawn does not search PATH, which is why argv[0] is a full path (the tool's or
        // setpriv's).
        const int rc = posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), env.data());
        posix_spawn_file_actions_destroy (&actions);
        // Returns -1 on failure; finish then skips its wait loop and reports exitCode -1.
        return rc == 0 ? pid : -1;
    }

    /** Waits for the run; one still going after `limitSeconds` is killed (a hang fails the
        test instead of stalling the suite). */
    RunResult finish (pid_t pid, double limitSeconds = 120.0) const
    {
        RunResult r;
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double> (limitSeconds);
        // Polls with WNOHANG every 5 ms instead of blocking, so the deadline can still be checked.
        while (pid > 0)
        {
            const auto waited = waitpid (pid, &status, WNOHANG);
            if (waited == pid)
            {
                // A normal exit gives its status; a signal gives 128 plus its number, so a run
                // ended by SIGINT reports 130.
                r.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
                break;
            }
            // A waitpid error leaves exitCode at -1.
            if (waited < 0)
                break;
            if (std::chrono::steady_clock::now() > deadline)
            {
                // The hung child is killed and then reaped with a blocking wait, so no zombie is
                // left behind.
                kill (pid, SIGKILL);
                waitpid (pid, &status, 0);
                r.exitCode = -2; // hung
                break;
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
        // The files are read only after the child has ended, so everything it wrote is there.
        r.out = fileText (root.getChildFile ("stdout.txt"));
        r.err = fileText (root.getChildFile ("stderr.txt"));
        return r;
    }

    /** Runs kesto-render in the work folder and waits for it. */
    RunResult render (const std::vector<juce::String>& args, double limitSeconds = 120.0) const
    {
        return finish (spawn (args), limitSeconds);
    }

    /** Renders and reads the output back, failing the test when the run fails. */
    Audio renderTo (const juce::String& output, std::vector<juce::String> args) const
    {
        // -o goes after every other argument, so each test passes only the input and options.
        // output is relative to the work folder.
        args.push_back ("-o");
        args.push_back (output);
        const auto r = render (args);
        // EXPECT rather than ASSERT, so a failed run still reaches readAudio; it returns an empty
        // Audio and the caller's length checks fail next.
        EXPECT_EQ (r.exitCode, 0) << r.err;
        return readAudio (work.getChildFile (output));
    }

    // Lists everything under work recursively as relative paths, without following symlinks. The
    // list is sorted case-sensitively, so two snapshots compare as equal lists when nothing was
    // added or removed.
    juce::StringArray workFiles() const
    {
        juce::StringArray names;
        for (const auto& f : work.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no))
            names.add (f.getRelativePathFrom (work));
        names.sort (false);
        return names;
    }

    // root holds the captured stdout.txt and stderr.txt; work is the child's working folder; home
    // is its HOME.
    juce::File root, work, home;
    /** Variables the child gets in place of the test's own; an empty value unsets one. */
    std::map<std::string, std::string> environmentChanges;
};

// Uses 96000 frames, 2 s at 48 kHz, as two different noise channels; --tail 0 makes the output
// exactly as long as the input.
TEST_F (RenderTest, AllPedalsOffPassesTheAudioThroughTheCrossoverAtTheSameLevel)
{
    const auto in = noisePair (96000);
    writeAudio (work.getChildFile ("in.wav"), in, 48000.0);
    const auto out = renderTo ("out.wav", { "in.wav", "--tail", "0" });

    ASSERT_EQ (out.channels.size(), 2u);
    ASSERT_EQ (out.length(), in[0].size());
    EXPECT_EQ (out.bits, 32);
    EXPECT_EQ (out.rate, 48000.0);
    for (size_t ch = 0; ch < 2; ++ch)
    {
        // The level matches within 0.05 dB while the samples themselves differ.
        EXPECT_NEAR (rmsDb (out.channels[ch]), rmsDb (in[ch]), 0.05) << "channel " << ch;
        // The crossover sum is an all-pass, not a wire: the samples themselves move.
        double largestChange = 0.0;
        for (size_t i = 0; i < in[ch].size(); ++i)
            largestChange = std::max (largestChange, (double) std::abs (out.channels[ch][i] - in[ch][i]));
        // At least one sample must have moved by more than 0.01, so an unprocessed copy fails this
        // check.
        EXPECT_GT (largestChange, 0.01);
    }
}

// One bypass layout: the test name, the number of input channels (1 or 2) and the --block value as
// text.
struct BypassCase
{
    const char* name;
    int channels;
    const char* block;
};

// GoogleTest prints a case through this overload, so failure messages show the case name.
void PrintTo (const BypassCase& c, std::ostream* os) { *os << c.name; }

// The fixture with a BypassCase parameter; GetParam returns the case for each instance.
class RenderBypassTest : public RenderTest, public ::testing::WithParamInterface<BypassCase>
{
};

TEST_P (RenderBypassTest, BypassReturnsTheInputBitExactlyAsFloat)
{
    const auto& c = GetParam();
    // A length that is no multiple of the block, with values that 24-bit audio could not hold.
    Channels in = noisePair (48000 + 77);
    in.resize ((size_t) c.channels);
    for (auto& x : in[0])
        x *= 1.0f + 1.0e-7f;
    writeAudio (work.getChildFile ("in.wav"), in, 48000.0);

    const auto out = renderTo ("out.wav", { "in.wav", "--set", "bypass=1", "--block", c.block, "--tail", "0" });
    ASSERT_EQ (out.channels.size(), 2u);
    ASSERT_EQ (out.length(), in[0].size());
    // Exact vector equality, with no tolerance: bypass has to keep every float bit.
    EXPECT_EQ (out.channels[0], in[0]);
    // For mono, c.channels - 1 is 0, so the right side is compared with the only input channel.
    EXPECT_EQ (out.channels[1], in[(size_t) c.channels - 1]); // a mono input comes out on both sides
}

// The lambda names each instance after its case, for example
// Layouts/RenderBypassTest.BypassReturnsTheInputBitExactlyAsFloat/Mono.
INSTANTIATE_TEST_SUITE_P (Layouts, RenderBypassTest,
                          ::testing::Values (BypassCase { "Stereo", 2, "512" }, BypassCase { "Mono", 1, "512" },
                                             BypassCase { "StereoOddBlock", 2, "100" }),
                          [] (const auto& test) { return std::string (test.param.name); });

TEST_F (RenderTest, TheOutputDoesNotDependOnTheHostBlockSize)
{
    // Every pedal off, and a preset with four pedals and two LFOs at a tempo.
    writeAudio (work.getChildFile ("in.wav"), noisePair (20000 + 5), 48000.0);
    // The first sound is the empty argument list, which is every pedal off; the second loads a
    // preset and sets a tempo.
    for (const std::vector<juce::String>& sound : { std::vector<juce::String> {},
                                                   std::vector<juce::String> { "--preset", "Melodia triste", "--bpm", "120" } })
    {
        auto args = sound;
        args.insert (args.end(), { "in.wav", "--tail", "0.1" });
        const auto reference = renderTo ("ref.wav", args);
        // 20005 input frames plus a 0.1 s tail at 48 kHz, which is 4800 frames, give 24805.
        ASSERT_EQ (reference.length(), 20005u + 4800u);
        // The reference uses the tool's default block size. The sizes tried include 1, odd values
        // and a size larger than the input, and each must match the reference sample for sample.
        for (const char* block : { "1", "7", "64", "100", "4096" })
        {
            auto withBlock = args;
            withBlock.insert (withBlock.end(), { "--block", block });
            // Every block size writes over out.wav, which is read back right away, so the earlier
            // file is not needed.
            const auto out = renderTo ("out.wav", withBlock);
            EXPECT_EQ (out.channels, reference.channels) << "block " << block << (sound.empty() ? "" : ", Melodia triste");
        }
    }
}

// A renderer on a server or in a build job has no display: it must neither need one nor
// load the windowing libraries (the dynamic loader lists every library it opens, dlopen too).
TEST_F (RenderTest, RunsWithoutADisplayAndLoadsNoWindowingLibrary)
{
    writeAudio (work.getChildFile ("in.wav"), noisePair (24000), 48000.0);
    // The empty values remove both display variables. LD_DEBUG=files makes the glibc dynamic
    // loader write every library it opens to stderr.
    environmentChanges = { { "DISPLAY", "" }, { "WAYLAND_DISPLAY", "" }, { "LD_DEBUG", "files" } };
    std::vector<juce::String> args { "in.wav", "-o", "out.wav", "--tail", "0" };
    // Turns on all six pedals, p0_on through p5_on, so every effect that might load a library is
    // used.
    for (int p = 0; p < 6; ++p)
        args.insert (args.end(), { "--set", "p" + juce::String (p) + "_on=1" });
    const auto r = render (args);
    // With LD_DEBUG the stderr text is long, so only its last 2000 characters are printed on
    // failure.
    ASSERT_EQ (r.exitCode, 0) << r.err.substr (r.err.size() - std::min<size_t> (r.err.size(), 2000));
    EXPECT_EQ (readAudio (work.getChildFile ("out.wav")).length(), 24000u);
    // Finding a library the tool surely loads proves the loader's list reached stderr; only then
    // does the absence of the windowing libraries below mean anything.
    ASSERT_NE (r.err.find ("libsndfile"), std::string::npos) << "the loader's list of libraries is missing";
    for (const auto* library : { "libX11", "libxcb", "libGL", "libXext", "libXrandr", "libXcursor", "libXinerama" })
        EXPECT_EQ (r.err.find (library), std::string::npos) << library << " was loaded";
}

TEST_F (RenderTest, SettingsApplyInOrderStateThenPresetThenSet)
{
    // A state file as the standalone app saves it: output gain -12 dB, input gain +6 dB.
    {
        // The processor exists only inside this block; its saved state goes to loud.state in the
        // work folder.
        KestoProcessor p;
        p.setParameterValue ("output", -12.0f);
        p.setParameterValue ("input", 6.0f);
        juce::MemoryBlock state;
        p.getStateInformation (state);
        ASSERT_TRUE (work.getChildFile ("loud.state").replaceWithData (state.getData(), state.getSize()));
    }
    writeAudio (work.getChildFile ("in.wav"), noisePair (48000), 48000.0);
    // plain is the render with default settings. Each case is compared with it in dB, so the
    // crossover's own effect cancels and only the gain change is left.
    const auto plain = renderTo ("plain.wav", { "in.wav" });

    struct Case
    {
        std::vector<juce::String> args;
        double expectedDb;
    };
    // Worked numbers: the state alone is -12 + 6 = -6 dB. With --set output=-20 and then -9.5, the
    // last value wins and gives -9.5 + 6 = -3.5 dB. mix=0 with a pedal on is expected to leave the
    // plain level, 0 dB.
    const std::vector<Case> cases {
        { { "--set", "output=-6" }, -6.0 },
        { { "--state", "loud.state" }, -6.0 },
        { { "--state", "loud.state", "--set", "output=-20", "--set", "output=-9.5" }, -3.5 },
        // A preset never touches the gains, so the state's stay; its all-off sound is the plain one.
        { { "--state", "loud.state", "--preset", "Limpio (todo apagado)" }, -6.0 },
        { { "--set", "mix=0", "--set", "p0_on=1", "--set", "p0_k0=1" }, 0.0 },
    };
    for (const auto& c : cases)
    {
        auto args = c.args;
        args.insert (args.begin(), "in.wav");
        const auto out = renderTo ("out.wav", args);
        ASSERT_EQ (out.channels.size(), 2u);
        // Each channel's difference must be within 0.02 dB of the expected value; on failure the
        // case's arguments are printed joined by spaces.
        for (size_t ch = 0; ch < 2; ++ch)
            EXPECT_NEAR (rmsDb (out.channels[ch]) - rmsDb (plain.channels[ch]), c.expectedDb, 0.02)
                << juce::StringArray (c.args.data(), (int) c.args.size()).joinIntoString (" ");
    }
}

// One tempo source: the test name, the arguments that set the tempo, and the expected delay from
// click to echo in samples.
struct EchoCase
{
    const char* name;
    std::vector<juce::String> tempo;
    int echoSamples; // one quarter note at the tempo, plus the line's one sample
};

void PrintTo (const EchoCase& c, std::ostream* os) { *os << c.name; }

class RenderEchoTest : public RenderTest, public ::testing::WithParamInterface<EchoCase>
{
};

// A single click is rendered through the echo pedal alone, and the place of the loudest sample
// after it gives the echo time for each way of setting the tempo.
TEST_P (RenderEchoTest, TheTempoSetsTheEchoTimeAndTheTailLetsItRing)
{
    const auto& c = GetParam();
    const int clickAt = 72000; // 1.5 s: the echo time has glided to its target by then
    // The click is followed by 4800 frames of silence, 0.1 s, before the file ends.
    std::vector<float> x ((size_t) clickAt + 4800, 0.0f);
    x[(size_t) clickAt] = 0.9f;
    writeAudio (work.getChildFile ("click.wav"), { x }, 48000.0);
    {
        // A state saved by a player who set the tempo to 75 BPM.
        KestoProcessor p;
        // Only the player tempo is set, so a state from this block differs from the defaults in
        // its tempo alone.
        p.setPlayerTempo (75.0);
        juce::MemoryBlock state;
        p.getStateInformation (state);
        ASSERT_TRUE (work.getChildFile ("tempo75.state").replaceWithData (state.getData(), state.getSize()));
    }

    // REBOTE alone, TIEMPO on the quarter note, no repeats: one echo, on the left.
    std::vector<juce::String> args { "click.wav", "--tail", "1.2", "--set", "p4_on=1", "--set", "p4_k0=0.55",
                                     "--set", "p4_k1=0", "--set", "p4_k2=0" };
    // The tempo arguments come after the pedal settings, so a --bpm in a case follows any --state
    // in the same case.
    args.insert (args.end(), c.tempo.begin(), c.tempo.end());
    const auto out = renderTo ("out.wav", args);
    // The explicit 1.2 s tail adds 1.2 × 48000 = 57600 frames to the input's length.
    ASSERT_EQ (out.length(), x.size() + 57600);

    const auto& left = out.channels[0];
    // The search starts 2400 samples, 50 ms, after the click, past the click itself, so the
    // loudest sample found is the echo.
    const auto loudest = std::max_element (left.begin() + clickAt + 2400, left.end());
    // The echo's offset from the click must be within 30 samples of the expected delay.
    EXPECT_NEAR ((int) (loudest - left.begin()) - clickAt, c.echoSamples, 30);
    EXPECT_GT (*loudest, 0.05f);
}

// The expected delay is one quarter note plus one sample. At the default 100 BPM that is 60 / 100
// × 48000 + 1 = 28801; at 75 BPM it is 38401. With --bpm 120 after the state, the option wins and
// gives 24001.
INSTANTIATE_TEST_SUITE_P (Tempi, RenderEchoTest,
                          ::testing::Values (EchoCase { "Default100", {}, 28801 },
                                             EchoCase { "Bpm120", { "--bpm", "120" }, 24001 },
                                             EchoCase { "Bpm60", { "--bpm", "60" }, 48001 },
                                             EchoCase { "StateTempo75", { "--state", "tempo75.state" }, 38401 },
                                             EchoCase { "BpmOverStateTempo", { "--state", "tempo75.state", "--bpm", "120" }, 24001 }),
                          [] (const auto& test) { return std::string (test.param.name); });

TEST_F (RenderTest, PresetsByNameAndByFileChangeTheSound)
{
    // A 20 ms burst, then silence: anything after it is what the preset adds.
    auto burst = testsig::noise (24000, 0.5f);
    // Only the first 960 samples, 20 ms at 48 kHz, keep their noise.
    std::fill (burst.begin() + 960, burst.end(), 0.0f);
    writeAudio (work.getChildFile ("burst.wav"), { burst, burst }, 48000.0);

    const auto dry = renderTo ("dry.wav", { "burst.wav", "--tail", "1" });
    const auto spacious = renderTo ("space.wav", { "burst.wav", "--tail", "1", "--preset", "Voz espacial" });
    // The input is 24000 frames long, so measuring from here covers only what the render adds
    // after the input.
    const size_t lateFrom = 24000;
    EXPECT_LT (rmsDb (dry.channels[0], lateFrom), -100.0);
    EXPECT_GT (rmsDb (spacious.channels[0], lateFrom), -50.0); // echoes and reverb still ringing

    // A user preset: by path, and by name from the user's preset folder.
    const auto zepp = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<ZEPPRESET product=\"KESTO\">\r\n"
                      "  <P id=\"p5_on\" v=\"1\"/>\r\n  <P id=\"p5_k0\" v=\"0.9\"/>\r\n</ZEPPRESET>\r\n";
    // The preset text uses CRLF line endings, so its parsing must not depend on bare newlines.
    ASSERT_TRUE (work.getChildFile ("Niebla larga.zepp").replaceWithText (zepp));
    // The user preset folder lies under the child's HOME, which is the test's own home folder.
    const auto presets = home.getChildFile ("Documents/ORVANE/KESTO/Presets");
    ASSERT_TRUE (presets.createDirectory().wasOk());
    ASSERT_TRUE (presets.getChildFile ("Niebla larga.zepp").replaceWithText (zepp));

    const auto byFile = renderTo ("file.wav", { "burst.wav", "--tail", "1", "--preset", "Niebla larga.zepp" });
    // A lookup by name ignores case and needs no extension, and it must give the same result as
    // loading the file by path.
    const auto byName = renderTo ("name.wav", { "burst.wav", "--tail", "1", "--preset", "niebla LARGA" });
    EXPECT_GT (rmsDb (byFile.channels[0], lateFrom), -60.0);
    EXPECT_EQ (byName.channels, byFile.channels);

    const auto listing = render ({ "--list-presets" });
    EXPECT_EQ (listing.exitCode, 0);
    // The listing prints each preset on its own line, indented by two spaces.
    EXPECT_NE (listing.out.find ("  Voz espacial\n"), std::string::npos);
    EXPECT_NE (listing.out.find ("  Niebla larga\n"), std::string::npos);
}

TEST_F (RenderTest, ListingAndRenderingCreateNothingInTheUsersFolder)
{
    writeAudio (work.getChildFile ("in.wav"), noisePair (4800), 48000.0);
    const auto listing = render ({ "--list-presets" });
    EXPECT_EQ (listing.exitCode, 0);
    EXPECT_NE (listing.out.find ("  Limpio (todo apagado)\n"), std::string::npos);
    // With the home folder empty, the listing says "none" for user presets.
    EXPECT_NE (listing.out.find ("none"), std::string::npos); // no user presets yet
    EXPECT_EQ (render ({ "in.wav", "--preset", "Voz radio", "-o", "out.wav" }).exitCode, 0);
    // An unknown preset name must fail with status 1.
    EXPECT_EQ (render ({ "in.wav", "--preset", "Nada parecido", "-o", "out2.wav" }).exitCode, 1);
    // Neither listing nor rendering may create any file or folder in the child's HOME.
    EXPECT_TRUE (home.findChildFiles (juce::File::findFilesAndDirectories, true).isEmpty());
}

/** Programme loudness of a file as libebur128 measures it, read independently of the tool. */
struct Loudness
{
    // -HUGE_VAL is minus infinity, so a field that was never measured reads as negative infinity.
    double integrated = -HUGE_VAL, range = 0.0, truePeakDb = -HUGE_VAL;
};

// Measures with libebur128 in integrated, loudness range and true-peak modes, so the tool's report
// is checked against a separate measurement.
Loudness measure (const Audio& a)
{
    const auto channels = (unsigned) a.channels.size();
    auto* st = ebur128_init (channels, (unsigned long) a.rate, EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_TRUE_PEAK);
    std::vector<float> frames;
    // libebur128 takes interleaved frames, so the samples are laid out one frame at a time, each
    // channel in turn.
    for (size_t i = 0; i < a.length(); ++i)
        for (const auto& c : a.channels)
            frames.push_back (c[i]);
    ebur128_add_frames_float (st, frames.data(), a.length());
    Loudness l;
    ebur128_loudness_global (st, &l.integrated);
    ebur128_loudness_range (st, &l.range);
    double peak = 0.0;
    // The true peak is the largest of the per-channel linear values.
    for (unsigned c = 0; c < channels; ++c)
    {
        double p = 0.0;
        ebur128_true_peak (st, c, &p);
        peak = std::max (peak, p);
    }
    // A true peak of 0 gives log10(0), which is minus infinity.
    l.truePeakDb = 20.0 * std::log10 (peak);
    ebur128_destroy (&st);
    return l;
}

TEST_F (RenderTest, TheReportGivesTheLoudnessOfTheWholeInputAndOutput)
{
    // Four seconds of a 1 kHz sine, the same on both channels.
    const auto sine = testsig::sine (1000.0, 48000.0, 4 * 48000);
    writeAudio (work.getChildFile ("sine.wav"), { sine, sine }, 48000.0);
    // One second of silence in a mono file, which should have no loudness values.
    writeAudio (work.getChildFile ("silence.wav"), { std::vector<float> (48000, 0.0f) }, 48000.0);
    // Two seconds of noise, then six of silence: the last three seconds alone would read -70.
    // 386208 frames are 8.046 s, a length that prints as 8.045999999999999 when rounded carelessly.
    auto burst = noisePair (386208);
    // Only the first 96000 frames, 2 s, keep their noise; the remaining 6.046 s are silent.
    for (auto& c : burst)
        std::fill (c.begin() + 96000, c.end(), 0.0f);
    writeAudio (work.getChildFile ("burst.wav"), burst, 48000.0);

    // Three inputs with -o out write out/sine.wav, out/silence.wav and out/burst.wav, and --report
    // prints one JSON line for each on stdout.
    const auto r = render ({ "--report", "--tail", "0", "sine.wav", "silence.wav", "burst.wav", "-o", "out" });
    ASSERT_EQ (r.exitCode, 0) << r.err;
    const auto lines = juce::StringArray::fromLines (juce::String (r.out).trim());
    ASSERT_EQ (lines.size(), 3) << r.out;
    for (const auto& line : lines)
        EXPECT_FALSE (std::regex_search (line.toStdString(), std::regex (R"(\d\.\d{4,})"))) << "float noise in " << line;
    EXPECT_TRUE (lines[2].contains ("\"seconds\": 8.046,")) << lines[2];

    // Index 1, the silence, is skipped here and checked on its own at the end.
    for (const int i : { 0, 2 })
    {
        const auto report = juce::JSON::parse (lines[i]);
        const auto name = i == 0 ? juce::String ("sine.wav") : juce::String ("burst.wav");
        // The report's output is the absolute path of the written file under out.
        EXPECT_EQ (report["output"].toString(), work.getChildFile ("out/" + name).getFullPathName());
        for (const auto* side : { "input", "output" })
        {
            const auto measured = measure (readAudio (work.getChildFile (side == juce::String ("input") ? name : "out/" + name)));
            // Field names are the side plus a suffix; for example "input" and "IntegratedLufs"
            // give "inputIntegratedLufs".
            const auto field = [&] (const char* what) { return (double) report[juce::Identifier (side + juce::String (what))]; };
            EXPECT_NEAR (field ("IntegratedLufs"), measured.integrated, 0.01) << side << " " << name;
            EXPECT_NEAR (field ("LoudnessRangeLu"), measured.range, 0.01) << side << " " << name;
            EXPECT_NEAR (field ("TruePeakDbtp"), measured.truePeakDb, 0.01) << side << " " << name;
        }
        // The crossover's phase shifts lift a full-scale sine's peaks over full scale.
        EXPECT_EQ ((int) report["samplesOverFullScale"] > 0, i == 0) << lines[i];
        // Without --normalize the report carries no normalizeGainDb, which parses as a void var.
        EXPECT_TRUE (report["normalizeGainDb"].isVoid());
        // speed above 1 means the file rendered faster than real time.
        EXPECT_GT ((double) report["speed"], 1.0);
    }
    const auto tone = juce::JSON::parse (lines[0]);
    EXPECT_NEAR ((double) tone["inputIntegratedLufs"], 0.0, 0.1); // a full-scale 1 kHz sine on both sides
    EXPECT_NEAR ((double) tone["inputPeakDbfs"], 0.0, 0.01);
    EXPECT_NEAR ((double) tone["outputShortTermMaxLufs"], (double) tone["outputIntegratedLufs"], 0.1);
    EXPECT_EQ ((double) tone["sampleRate"], 48000.0);
    // 192000 frames at 48000 Hz give exactly 4.0 s.
    EXPECT_EQ ((double) tone["seconds"], 4.0);

    // The programme, not the silence after it: the crossover alone keeps the level.
    const auto noise = juce::JSON::parse (lines[2]);
    // The integrated value follows the 2 s of noise, not the silence after it.
    EXPECT_GT ((double) noise["outputIntegratedLufs"], -20.0);
    EXPECT_NEAR ((double) noise["outputIntegratedLufs"], (double) noise["inputIntegratedLufs"], 0.3);

    const auto quiet = juce::JSON::parse (lines[1]);
    // For silence these measures have no value, so each one must be absent or null in the report.
    for (const auto* field : { "inputIntegratedLufs", "outputIntegratedLufs", "outputShortTermMaxLufs", "outputTruePeakDbtp", "outputPeakDbfs" })
        EXPECT_TRUE (quiet[field].isVoid()) << field << " of silence: " << lines[1];
}

// Every pedal on at rates far from 48 kHz must give finite samples, a bounded peak and a tail that
// still rings.
TEST_F (RenderTest, EveryPedalOnStaysFiniteAndBoundedAtUnusualRates)
{
    for (const double rate : { 8000.0, 22050.0, 96000.0, 192000.0 })
    {
        const auto name = juce::String ((int) rate) + ".wav";
        // rate / 2 frames are half a second at each rate, for example 11025 at 22050 Hz.
        writeAudio (work.getChildFile (name), noisePair ((int) rate / 2), rate);
        const auto out = renderTo ("out-" + name, { name, "--tail", "0.5", "--set", "p0_on=1", "--set", "p1_on=1", "--set", "p2_on=1",
                                                   "--set", "p3_on=1", "--set", "p4_on=1", "--set", "p5_on=1" });
        EXPECT_EQ (out.rate, rate);
        // Half a second of input plus the 0.5 s tail gives exactly one second, rate frames in
        // total.
        ASSERT_EQ (out.length(), (size_t) rate);
        for (const auto& channel : out.channels)
        {
            EXPECT_TRUE (std::all_of (channel.begin(), channel.end(), [] (float v) { return std::isfinite (v); })) << rate;
            // A peak under 4.0, about +12 dBFS, counts as bounded.
            EXPECT_LT (testsig::peak (channel), 4.0) << rate;
            // The second half of the output is the tail alone.
            EXPECT_GT (rmsDb (channel, channel.size() / 2), -60.0) << rate; // the tail still rings
        }
    }
}

TEST_F (RenderTest, SeveralInputsGoIntoAFolderEachAsItsOwnStereoFile)
{
    writeAudio (work.getChildFile ("a.wav"), noisePair (30000), 48000.0);
    // A mono 24-bit FLAC at 44.1 kHz, to be mixed with a stereo 48 kHz WAV in one batch.
    writeAudio (work.getChildFile ("b.flac"), { testsig::sine (220.0, 44100.0, 20000, 0.5f) }, 44100.0, 24);
    const auto r = render ({ "a.wav", "b.flac", "-o", "renders", "--set", "p2_on=1" });
    ASSERT_EQ (r.exitCode, 0) << r.err;
    EXPECT_EQ (r.out, ""); // stdout only carries reports
    EXPECT_EQ (r.err, ""); // and no progress bar when stderr is not a terminal
    // Both outputs go into the renders folder under the input's base name with the extension .wav,
    // and nothing else appears.
    EXPECT_EQ (workFiles(), juce::StringArray ({ "a.wav", "b.flac", "renders", "renders/a.wav", "renders/b.wav" }));

    // The FLAC rendered alone with the same settings gives the reference for its batch output.
    const auto alone = renderTo ("b-alone.wav", { "b.flac", "--set", "p2_on=1" });
    const auto b = readAudio (work.getChildFile ("renders/b.wav"));
    EXPECT_EQ (b.rate, 44100.0);
    ASSERT_EQ (b.channels.size(), 2u);
    EXPECT_EQ (b.channels, alone.channels); // every file starts from a fresh processor
    EXPECT_NE (b.channels[0], b.channels[1]); // MAREA widens the mono input
}

// One output format case: the test name, the output file name, extra arguments, the format name
// the reader should report and the expected bits per sample.
struct FormatCase
{
    const char* name;
    const char* output;
    std::vector<juce::String> args;
    const char* format;
    int bits;
};

void PrintTo (const FormatCase& c, std::ostream* os) { *os << c.name; }

class RenderFormatTest : public RenderTest, public ::testing::WithParamInterface<FormatCase>
{
};

// Each format's output is checked against a default render of the same input, sample by sample,
// within one quantization step.
TEST_P (RenderFormatTest, WritesTheFormatAndBitDepthAskedFor)
{
    const auto& c = GetParam();
    writeAudio (work.getChildFile ("in.wav"), { testsig::sine (440.0, 44100.0, 22050, 0.5f) }, 44100.0);
    // With no format options the output is a WAV, and it is the reference every format is compared
    // with.
    const auto reference = renderTo ("ref.wav", { "in.wav" });

    auto args = c.args;
    args.insert (args.begin(), "in.wav");
    const auto out = renderTo (c.output, args);
    EXPECT_EQ (out.format, juce::String (c.format));
    EXPECT_EQ (out.bits, c.bits);
    EXPECT_EQ (out.rate, 44100.0);
    ASSERT_EQ (out.channels.size(), 2u);
    ASSERT_EQ (out.length(), reference.length());
    // One step of a signed integer sample in the -1 to 1 range is 2^(1 - bits): 2^-15, about
    // 3.05e-5, at 16 bits, and 2^-23 at 24 bits.
    const double step = std::ldexp (1.0, 1 - c.bits);
    for (size_t ch = 0; ch < 2; ++ch)
        for (size_t i = 0; i < out.length(); ++i)
            ASSERT_NEAR (out.channels[ch][i], reference.channels[ch][i], step) << "sample " << i;
}

// AiffByOption writes to a .snd name, so --format alone chooses AIFF; readAudio still recognizes
// it by content.
INSTANTIATE_TEST_SUITE_P (
    Formats, RenderFormatTest,
    ::testing::Values (FormatCase { "FlacFromExtension", "out.flac", {}, "FLAC file", 24 },
                       FormatCase { "Flac16", "out.flac", { "--bits", "16" }, "FLAC file", 16 },
                       FormatCase { "AiffFromExtension", "out.aif", {}, "AIFF file", 24 },
                       FormatCase { "AiffByOption", "out.snd", { "--format", "aiff", "--bits", "16" }, "AIFF file", 16 },
                       FormatCase { "Wav24", "out.wav", { "--bits", "24" }, "WAV file", 24 },
                       FormatCase { "Wav16", "out.wav", { "--bits", "16" }, "WAV file", 16 }),
    [] (const auto& test) { return std::string (test.param.name); });

// One failing command: the test name, its arguments, and the pieces of text its single error line
// must contain.
struct ErrorCase
{
    const char* name;
    std::vector<juce::String> args;
    std::vector<const char*> message; // every piece must appear in the one error line
};

void PrintTo (const ErrorCase& c, std::ostream* os) { *os << c.name; }

// The fixture for the error cases; its helper damages generated files so the tool can be checked
// on each kind of broken input.
class RenderErrorTest : public RenderTest, public ::testing::WithParamInterface<ErrorCase>
{
protected:
    /** Headers that promise more audio than their files hold. */
    void writeCutShortFiles() const
    {
        // 8 s announced, the file cut 56 bytes into its data.
        const auto cut = work.getChildFile ("cut.wav");
        // At 16 bits, stereo, each frame takes 4 bytes.
        writeAudio (cut, noisePair (8 * 48000), 48000.0, 16);
        // fileBytes keeps the bytes as they are, so find returns the offset of the data chunk's
        // tag.
        const auto cutData = fileBytes (cut).find ("data");
        ASSERT_NE (cutData, std::string::npos);
        // Cuts the file at the tag plus 8 header bytes (4 for the id, 4 for the size) plus 56
        // bytes of audio. That is 14 frames, far short of the promised 8 s, and it prints as 0.0
        // s.
        ASSERT_EQ (::truncate (cut.getFullPathName().toRawUTF8(), (off_t) cutData + 8 + 56), 0);

        // 96 KB of audio whose data chunk claims 1 GiB.
        const auto gib = work.getChildFile ("gib.wav");
        // 24000 frames at 48 kHz, which the error message should report as 0.5 s.
        writeAudio (gib, noisePair (24000), 48000.0, 16);
        juce::MemoryBlock bytes;
        ASSERT_TRUE (gib.loadFileAsData (bytes));
        const auto data = fileBytes (gib).find ("data");
        ASSERT_NE (data, std::string::npos);
        const juce::uint32 claim = 1u << 30;
        // The four size bytes after the data tag are overwritten in little-endian order with the
        // claim of 1 << 30 bytes.
        for (int i = 0; i < 4; ++i)
            bytes[data + 4 + (size_t) i] = (char) ((claim >> (8 * i)) & 0xff);
        ASSERT_TRUE (gib.replaceWithData (bytes.getData(), bytes.getSize()));

        // A WAV in an encoding nothing here decodes (Windows Media Audio).
        const auto wma = work.getChildFile ("wma.wav");
        writeAudio (wma, noisePair (4800), 48000.0, 16);
        // The same block is reused for the next file, so it is emptied before it is loaded again.
        bytes.reset();
        ASSERT_TRUE (wma.loadFileAsData (bytes));
        const auto format = fileBytes (wma).find ("fmt ");
        ASSERT_NE (format, std::string::npos);
        // Bytes 8 and 9 after the "fmt " tag are the chunk's format tag, the field just after its
        // 8-byte header.
        bytes[format + 8] = (char) 0x61;
        bytes[format + 9] = (char) 0x01;
        ASSERT_TRUE (wma.replaceWithData (bytes.getData(), bytes.getSize()));

        // A FLAC file cut in the middle of its frames.
        const auto flac = work.getChildFile ("cut.flac");
        writeAudio (flac, noisePair (96000), 48000.0, 24);
        // The file is cut to half its size on disk, so its last frames are gone.
        ASSERT_EQ (::truncate (flac.getFullPathName().toRawUTF8(), flac.getSize() / 2), 0);

        // An AIFF with half of its sound data gone.
        const auto aiff = work.getChildFile ("cut.aiff");
        writeAudio (aiff, noisePair (48000), 48000.0, 16);
        ASSERT_EQ (::truncate (aiff.getFullPathName().toRawUTF8(), aiff.getSize() / 2), 0);
    }
};

// Each case must exit with a nonzero status and print exactly one error line with the tool's
// prefix. It must print nothing on stdout and leave the work folder exactly as it found it.
TEST_P (RenderErrorTest, FailsWithOneClearLineAndLeavesNoOutput)
{
    const auto& c = GetParam();
    writeAudio (work.getChildFile ("in.wav"), noisePair (4800), 48000.0);
    // Three channels of 100 samples each, for the channel-count error.
    writeAudio (work.getChildFile ("three.wav"), { testsig::noise (100), testsig::noise (100), testsig::noise (100) }, 48000.0);
    ASSERT_TRUE (work.getChildFile ("text.wav").replaceWithText ("not audio"));
    // old.wav stands for an earlier render that a failed run must leave untouched.
    ASSERT_TRUE (work.getChildFile ("old.wav").replaceWithText ("an older render"));
    // A 192 kHz input, so a long tail makes a large output for the AIFF size limit.
    writeAudio (work.getChildFile ("hi.wav"), noisePair (4800), 192000.0);
    // The link target is relative, so link.wav names in.wav in the same folder.
    ASSERT_EQ (::symlink ("in.wav", work.getChildFile ("link.wav").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::mkfifo (work.getChildFile ("pipe.wav").getFullPathName().toRawUTF8(), 0644), 0);
    writeCutShortFiles();
    // The snapshot includes every file made above, so any extra or missing entry after the run is
    // noticed.
    const auto before = workFiles();

    // A 30 s limit; a run that hangs reports -2 and fails the exit checks.
    const auto r = render (c.args, 30.0);
    EXPECT_NE (r.exitCode, 0);
    EXPECT_EQ (std::count (r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    // rfind with a start position of 0 only matches at the beginning, so this checks that the line
    // starts with the prefix.
    EXPECT_EQ (r.err.rfind ("kesto-render: ", 0), 0u) << r.err;
    for (const auto* piece : c.message)
        EXPECT_NE (r.err.find (piece), std::string::npos) << "'" << piece << "' not in: " << r.err;
    EXPECT_EQ (r.out, "");
    EXPECT_EQ (workFiles(), before); // no output, no temporary file left behind
    EXPECT_EQ (work.getChildFile ("old.wav").loadFileAsString(), "an older render");
}

// In AiffOverTwoGibibytes, 3600 s at 192 kHz is 691,200,000 frames; at 24-bit stereo that is about
// 4.1 billion bytes, more than 2 GiB. UnknownPreset expects the close name "Voz radio" to be
// suggested for "Voz radia".
INSTANTIATE_TEST_SUITE_P (
    Errors, RenderErrorTest,
    ::testing::Values (
        ErrorCase { "MissingInput", { "gone.wav", "-o", "out.wav" }, { "gone.wav", "no such file" } },
        ErrorCase { "UnreadableInput", { "text.wav", "-o", "out.wav" }, { "text.wav", "not a readable" } },
        ErrorCase { "TooManyChannels", { "three.wav", "-o", "out.wav" }, { "3 channels", "mono or stereo" } },
        ErrorCase { "UnknownPreset", { "in.wav", "-o", "out.wav", "--preset", "Voz radia" }, { "unknown preset", "\"Voz radio\"" } },
        ErrorCase { "MissingPresetFile", { "in.wav", "-o", "out.wav", "--preset", "mine.zepp" }, { "mine.zepp", "no such file" } },
        ErrorCase { "NotAPresetFile", { "in.wav", "-o", "out.wav", "--preset", "./text.wav" }, { "not a KESTO preset" } },
        ErrorCase { "NotAStateFile", { "in.wav", "-o", "out.wav", "--state", "in.wav" }, { "not a KESTO state" } },
        ErrorCase { "UnknownParameter", { "in.wav", "-o", "out.wav", "--set", "p9_k0=1" }, { "unknown parameter id 'p9_k0'", "p0_k0" } },
        ErrorCase { "ValueAboveRange", { "in.wav", "-o", "out.wav", "--set", "mix=2" }, { "out of range", "0 to 1" } },
        ErrorCase { "ValueBelowRange", { "in.wav", "-o", "out.wav", "--set", "output=-30" }, { "out of range", "-24 to 12" } },
        ErrorCase { "ChoiceOutOfRange", { "in.wav", "-o", "out.wav", "--set", "l1_rate=6" }, { "out of range", "0 to 5" } },
        ErrorCase { "NotANumber", { "in.wav", "-o", "out.wav", "--set", "p0_k1=loud" }, { "p0_k1", "0 to 1" } },
        ErrorCase { "MissingFolder", { "in.wav", "-o", "nowhere/out.wav" }, { "cannot write", "does not exist" } },
        ErrorCase { "FolderIsAFile", { "in.wav", "-o", "old.wav/out.wav" }, { "cannot write" } },
        ErrorCase { "SeveralInputsIntoAFile", { "in.wav", "in.wav", "-o", "old.wav" }, { "must be a folder" } },
        ErrorCase { "OverwritesItsInput", { "in.wav", "-o", "in.wav" }, { "would overwrite its input" } },
        ErrorCase { "UnknownOutputExtension", { "in.wav", "-o", "out.mp3" }, { "'.mp3'", "--format" } },
        ErrorCase { "FlacCannotBeFloat", { "in.wav", "-o", "out.flac", "--bits", "32" }, { "16 or 24 bits" } },
        ErrorCase { "NoOutput", { "in.wav" }, { "-o OUTPUT" } },
        ErrorCase { "BadBlockSize", { "in.wav", "-o", "out.wav", "--block", "0" }, { "--block" } },
        ErrorCase { "CutShortWav", { "cut.wav", "-o", "out.wav" }, { "cut.wav", "cut short", "promises 8.0 s", "holds 0.0 s" } },
        ErrorCase { "HeaderClaimsAGibibyte", { "gib.wav", "-o", "out.wav" }, { "gib.wav", "cut short", "holds 0.5 s" } },
        ErrorCase { "CutShortAiff", { "cut.aiff", "-o", "out.wav" }, { "cut.aiff", "cut short", "promises 1.0 s" } },
        ErrorCase { "CutShortFlac", { "cut.flac", "-o", "out.wav" }, { "cut.flac", "damaged or cut short" } },
        ErrorCase { "UnsupportedEncoding", { "wma.wav", "-o", "out.wav" }, { "wma.wav", "Windows Media Audio", "not supported" } },
        ErrorCase { "PipeAsInput", { "pipe.wav", "-o", "out.wav" }, { "pipe.wav", "not a regular file" } },
        ErrorCase { "OutputLinksToItsInput", { "in.wav", "-o", "link.wav" }, { "would overwrite its input" } },
        ErrorCase { "InputLinksToItsOutput", { "link.wav", "-o", "in.wav" }, { "would overwrite its input" } },
        ErrorCase { "AiffOverTwoGibibytes", { "hi.wav", "--tail", "3600", "-o", "big.aiff" }, { "AIFF", "2 GiB", "WAV or FLAC" } },
        ErrorCase { "FolderNameIsAFile", { "in.wav", "-o", "old.wav/" }, { "old.wav", "is a file" } }),
    [] (const auto& test) { return std::string (test.param.name); });

// A file name in another encoding overran the heap: the framework sized its copy of an argument
// by the characters it decoded, then copied the bytes (an overlong sequence is two bytes that
// decode to one character).
TEST_F (RenderTest, AnArgumentThatIsNotUtf8IsRefusedInOneLine)
{
    // One valid input, so the only fault in each run is the output argument.
    writeAudio (work.getChildFile ("in.wav"), noisePair (4800), 48000.0);
    std::string overlong;
    // 4000 two-byte pairs make an 8000-byte argument.
    for (int i = 0; i < 4000; ++i)
        overlong += "\xc0\xbc";
    // Three byte strings that are not valid UTF-8, each passed as the value after -o.
    for (const auto& bad : { overlong, std::string ("in\xff.wav"), std::string ("\xed\xa0\x80.wav") })
    {
        const auto r = render ({ "in.wav", "-o", juce::String::fromUTF8 (bad.data(), (int) bad.size()) });
        // This refusal exits with 2, while the failures in the other tests exit with 1.
        EXPECT_EQ (r.exitCode, 2) << r.err;
        // Counting the tool as argument 0, in.wav is 1, -o is 2 and the bad value is 3.
        EXPECT_EQ (r.err, "kesto-render: argument 3 is not valid UTF-8 text\n");
    }
    // The refused run must not write anything under the expected output name.
    EXPECT_FALSE (work.getChildFile ("out.wav").exists());
}

// Close matches of an unknown preset name took time cubic in its length: a pasted paragraph hung.
TEST_F (RenderTest, AVeryLongUnknownPresetNameFailsAtOnce)
{
    writeAudio (work.getChildFile ("in.wav"), noisePair (4800), 48000.0);
    // 10000 copies of a 10-character text make a name of 100,000 characters.
    const auto name = juce::String::repeatedString ("Voz radio ", 10000);
    // The 20 s limit turns a slow match into a hang, reported as -2, instead of letting it run on.
    const auto r = render ({ "in.wav", "-o", "out.wav", "--preset", name }, 20.0);
    EXPECT_EQ (r.exitCode, 1);
    EXPECT_NE (r.err.find ("unknown preset"), std::string::npos) << r.err.substr (0, 200);
}

TEST_F (RenderTest, AnInterruptedRenderLeavesNoFileBehind)
{
    writeAudio (work.getChildFile ("in.wav"), noisePair (4800), 48000.0);
    const auto before = workFiles();
    // An hour of reverb tail: far longer than the test waits.
    const auto pid = spawn ({ "in.wav", "-o", "out.wav", "--tail", "3600", "--preset", "Sueno lejano" });
    ASSERT_GT (pid, 0);

    bool writing = false;
    // Waits up to 500 × 10 ms, 5 s, for any new entry in the work folder.
    for (int i = 0; i < 500 && ! writing; ++i)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
        writing = workFiles().size() > before.size();
    }
    EXPECT_TRUE (writing) << "no temporary output appeared";
    EXPECT_FALSE (work.getChildFile ("out.wav").exists()); // only the hidden temporary file so far
    // SIGINT is the signal a terminal sends on Ctrl-C.
    kill (pid, SIGINT);
    const auto r = finish (pid);

    // finish reports 128 + SIGINT when that signal ended the child.
    EXPECT_EQ (r.exitCode, 128 + SIGINT);
    // After the interrupt the folder must match the snapshot, so the temporary file is gone as
    // well.
    EXPECT_EQ (workFiles(), before);
}
TEST_F (RenderTest, AnInputItMayNotReadIsRefusedAtOnce)
{
    // A FLAC file: probing a stream that failed to open once waited forever for its bytes.
    const auto secret = work.getChildFile ("secret.flac");
    writeAudio (secret, noisePair (4800), 48000.0, 24);
    // Mode 0 removes every permission on the input.
    ASSERT_EQ (::chmod (secret.getFullPathName().toRawUTF8(), 0), 0);
    const auto open = work.getChildFile ("open");
    ASSERT_TRUE (open.createDirectory().wasOk());
    // chmod sets the folder's mode exactly, whatever the umask, so the unprivileged user may
    // create files in it.
    ASSERT_EQ (::chmod (open.getFullPathName().toRawUTF8(), 0777), 0);

    // Runs as an unprivileged user so the mode applies even when the suite runs as root.
    const auto r = finish (spawn ({ "secret.flac", "-o", "open/out.wav" }, true), 20.0);
    // Must fail with 1 well within 20 s; -2 would mean it was killed as hung.
    EXPECT_EQ (r.exitCode, 1) << "-2 means it hung";
    EXPECT_NE (r.err.find ("secret.flac"), std::string::npos) << r.err;
    EXPECT_NE (r.err.find ("permission denied"), std::string::npos) << r.err;
    // The refused input must not leave a file, even an empty one, in the output folder.
    EXPECT_TRUE (open.findChildFiles (juce::File::findFilesAndDirectories, false).isEmpty());
}

TEST_F (RenderTest, AnOutputEndingInASlashOrNamingAFolderIsAFolder)
{
    writeAudio (work.getChildFile ("in.flac"), noisePair (4800), 48000.0, 24);
    ASSERT_TRUE (work.getChildFile ("made").createDirectory().wasOk());
    // Each pair is an -o value and the file it should produce: a trailing slash makes a new
    // folder, an existing folder takes the input's name with .wav, and "plain", with no extension,
    // is written as a file of that name.
    const std::vector<std::pair<juce::String, juce::String>> cases {
        { "new/", "new/in.wav" }, { "made", "made/in.wav" }, { "made/", "made/in.wav" }, { "plain", "plain" }
    };
    for (const auto& [output, written] : cases)
    {
        const auto r = render ({ "in.flac", "--tail", "0", "-o", output });
        EXPECT_EQ (r.exitCode, 0) << output << ": " << r.err;
        EXPECT_EQ (readAudio (work.getChildFile (written)).length(), 4800u) << output;
        // Both "made" and "made/" write made/in.wav, so each result is removed before the next
        // case.
        work.getChildFile (written).deleteFile();
    }
}

TEST_F (RenderTest, ThePipeOrLinkNamedAsOutputIsWrittenThroughNotReplaced)
{
    writeAudio (work.getChildFile ("in.wav"), noisePair (4800), 48000.0);
    // A normal render to a regular file gives the bytes that the pipe and the link must also
    // receive.
    ASSERT_EQ (render ({ "in.wav", "--tail", "0", "-o", "ref.wav" }).exitCode, 0);
    const auto reference = fileBytes (work.getChildFile ("ref.wav"));

    // A FIFO, like /dev/null or a pipe to another program: read here while the tool writes.
    const auto fifo = work.getChildFile ("fifo.wav");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0644), 0);
    // The read end is opened without blocking before the tool starts. This open does not wait for
    // a writer, and the tool's open for writing then finds a reader.
    const int reader = ::open (fifo.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE (reader, 0);
    std::atomic<bool> renderDone { false };
    std::string received;
    // With a non-blocking read, 0 means no writer is open (before the tool opens the pipe or after
    // it closes it) and -1 means no data yet. The loop stops only when the render has ended and
    // the read neither returned data nor was interrupted.
    std::thread drain ([&]
    {
        char chunk[65536];
        for (;;)
        {
            const auto n = ::read (reader, chunk, sizeof (chunk));
            if (n > 0)
                received.append (chunk, (size_t) n);
            else if (renderDone && (n == 0 || errno != EINTR))
                break;
            else
                std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    });
    const auto r = render ({ "in.wav", "--tail", "0", "-o", "fifo.wav" }, 30.0);
    // render returns only after the child has exited, so the drain thread reads what is left and
    // then gets 0 and stops.
    renderDone = true;
    drain.join();
    ::close (reader);
    EXPECT_EQ (r.exitCode, 0) << r.err;
    struct stat info {};
    // lstat reports on the name itself, not on what it points to, so a FIFO swapped for a regular
    // file is noticed.
    ASSERT_EQ (::lstat (fifo.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_TRUE (S_ISFIFO (info.st_mode)) << "the FIFO was replaced by a file";
    // The bytes that came through the pipe must equal the reference file's bytes.
    EXPECT_TRUE (received == reference) << received.size() << " bytes received, " << reference.size() << " expected";

    // A link: the file it names gets the render, the link stays.
    ASSERT_TRUE (work.getChildFile ("other.wav").replaceWithText ("an older render"));
    // The link is relative and names other.wav in the work folder.
    ASSERT_EQ (::symlink ("other.wav", work.getChildFile ("link.wav").getFullPathName().toRawUTF8()), 0);
    EXPECT_EQ (render ({ "in.wav", "--tail", "0", "-o", "link.wav" }).exitCode, 0);
    ASSERT_EQ (::lstat (work.getChildFile ("link.wav").getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_TRUE (S_ISLNK (info.st_mode));
    // other.wav now holds the render instead of its old text.
    EXPECT_TRUE (fileBytes (work.getChildFile ("other.wav")) == reference);
}

TEST_F (RenderTest, APresetReadFromAPipeIsApplied)
{
    auto burst = testsig::noise (24000, 0.5f);
    std::fill (burst.begin() + 960, burst.end(), 0.0f);
    writeAudio (work.getChildFile ("burst.wav"), { burst, burst }, 48000.0);
    const juce::String zepp = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ZEPPRESET product=\"KESTO\">\n"
                              "  <P id=\"p5_on\" v=\"1\"/>\n  <P id=\"p5_k0\" v=\"0.9\"/>\n</ZEPPRESET>\n";
    ASSERT_TRUE (work.getChildFile ("niebla.zepp").replaceWithText (zepp));
    // The same preset loaded from a regular file is the reference for the pipe.
    const auto byFile = renderTo ("file.wav", { "burst.wav", "--tail", "1", "--preset", "niebla.zepp" });
    ASSERT_GT (rmsDb (byFile.channels[0], 24000), -60.0); // the reverb rings

    // Written once, as a shell's <(cat niebla.zepp) would; a second read finds nothing.
    const auto pipe = work.getChildFile ("pipe.zepp");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0644), 0);
    std::atomic<bool> renderDone { false };
    // A non-blocking open for writing fails until the tool opens the read end, so the thread
    // retries every 2 ms. It writes the whole text once and closes, which gives the reader
    // end-of-file. renderDone ends the retries if the tool never opens the pipe.
    std::thread writer ([&]
    {
        while (! renderDone)
        {
            const int fd = ::open (pipe.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
            {
                const std::string text = zepp.toStdString();
                EXPECT_EQ (::write (fd, text.data(), text.size()), (ssize_t) text.size());
                ::close (fd);
                return;
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    });
    const auto r = render ({ "burst.wav", "--tail", "1", "--preset", "pipe.zepp", "-o", "pipe.wav" }, 30.0);
    renderDone = true;
    writer.join();
    ASSERT_EQ (r.exitCode, 0) << r.err;
    // The render through the pipe must match the render from the file sample for sample.
    EXPECT_EQ (readAudio (work.getChildFile ("pipe.wav")).channels, byFile.channels);
}

TEST_F (RenderTest, ABatchRendersEveryFileItCanAndAccountsForEveryOne)
{
    writeAudio (work.getChildFile ("a.wav"), noisePair (30000), 48000.0);
    ASSERT_TRUE (work.getChildFile ("b.wav").replaceWithText ("not audio"));
    writeAudio (work.getChildFile ("c.wav"), noisePair (48000), 48000.0, 16);
    // Cutting to 1000 bytes leaves the header promising far more audio than the file holds.
    ASSERT_EQ (::truncate (work.getChildFile ("c.wav").getFullPathName().toRawUTF8(), 1000), 0);
    writeAudio (work.getChildFile ("d.flac"), { testsig::sine (220.0, 44100.0, 20000, 0.5f) }, 44100.0, 24);
    writeAudio (work.getChildFile ("e.wav"), noisePair (70000), 48000.0);
    const std::vector<juce::String> inputs { "a.wav", "b.wav", "c.wav", "d.flac", "e.wav" };

    // All cores, then one file at a time: the same files, the same lines in the same order.
    std::vector<std::string> reports;
    // "0" stands for leaving --jobs out, the default run on all cores; "1" adds --jobs 1 for one
    // file at a time.
    for (const auto& [folder, jobs] : { std::pair { "par", "0" }, std::pair { "seq", "1" } })
    {
        auto args = inputs;
        args.insert (args.end(), { "--report", "--set", "p2_on=1", "-o", folder });
        if (juce::String (jobs) != "0")
            args.insert (args.end(), { "--jobs", jobs });
        const auto r = render (args);
        // Three files succeed and two fail; the exit status must still be 1.
        EXPECT_EQ (r.exitCode, 1) << "a failed file must show in the exit status";

        // Exactly one error line for each failed file, b.wav first and then c.wav.
        const auto errors = juce::StringArray::fromLines (juce::String (r.err).trim());
        ASSERT_EQ (errors.size(), 2) << r.err;
        EXPECT_TRUE (errors[0].startsWith ("kesto-render: cannot read") && errors[0].contains ("b.wav")) << errors[0];
        EXPECT_TRUE (errors[1].contains ("c.wav") && errors[1].contains ("cut short")) << errors[1];

        // Every input gets a report line in input order, failed ones included, which is why there
        // are five lines.
        const auto lines = juce::StringArray::fromLines (juce::String (r.out).trim());
        ASSERT_EQ (lines.size(), 5) << r.out;
        juce::String withoutTimes;
        for (int i = 0; i < 5; ++i)
        {
            const auto line = juce::JSON::parse (lines[i]);
            EXPECT_EQ (line["input"].toString(), work.getChildFile (inputs[(size_t) i]).getFullPathName());
            // Only the two failed inputs, at indexes 1 and 2, carry an error field.
            EXPECT_EQ (line.hasProperty ("error"), i == 1 || i == 2) << lines[i];
            // Each line is cut before "speed", which depends on timing, and the folder name is
            // replaced by X so the two runs can be compared as text.
            withoutTimes << lines[i].upToFirstOccurrenceOf ("\"speed\"", false, false).replace (folder, "X") << "\n";
        }
        reports.push_back (withoutTimes.toStdString());
        const auto written = work.getChildFile (folder).findChildFiles (juce::File::findFiles, false);
        // Only a, d and e are written; the failed inputs leave no file.
        EXPECT_EQ (written.size(), 3);
    }
    EXPECT_EQ (reports[0], reports[1]);
    for (const auto* name : { "a.wav", "d.wav", "e.wav" })
    {
        const auto parallel = readAudio (work.getChildFile ("par").getChildFile (name));
        EXPECT_GT (parallel.length(), 0u) << name;
        EXPECT_EQ (parallel.channels, readAudio (work.getChildFile ("seq").getChildFile (name)).channels) << name;
    }
}

// Without --tail the render runs until its output stays below -90 dBFS for 100 ms.
TEST_F (RenderTest, TheTailRunsUntilTheOutputFallsSilent)
{
    // 20 ms of noise in half a second: anything later is the effect's.
    auto burst = testsig::noise (24000, 0.5f);
    std::fill (burst.begin() + 960, burst.end(), 0.0f);
    writeAudio (work.getChildFile ("burst.wav"), { burst, burst }, 48000.0);
    const auto hold = 4800u; // 100 ms
    // -90 dB as a linear level, 10^(-90/20), about 3.16e-5.
    const float quiet = std::pow (10.0f, -90.0f / 20.0f);
    // The louder of the two channels at one sample position.
    const auto loudest = [] (const Audio& a, size_t i) { return std::max (std::abs (a.channels[0][i]), std::abs (a.channels[1][i])); };

    // No --tail option here, so the tool chooses the tail's length itself.
    const auto reverb = renderTo ("reverb.wav", { "burst.wav", "--set", "p5_on=1", "--set", "p5_k0=0.5" });
    ASSERT_GT (reverb.length(), 24000u + hold);
    ASSERT_LT (reverb.length(), 24000u + 9u * 48000u); // fell silent before the 9 s the plug-in declares
    // The last 4800 samples must all be below -90 dBFS, while the sample just before them must not
    // be.
    for (size_t i = reverb.length() - hold; i < reverb.length(); ++i)
        ASSERT_LT (loudest (reverb, i), quiet) << i;
    EXPECT_GE (loudest (reverb, reverb.length() - hold - 1), quiet);

    // Nothing rings after the input: the output is as long as the input, already quiet at its end.
    EXPECT_EQ (renderTo ("dry.wav", { "burst.wav" }).length(), 24000u);
    // --tail 0 cuts the reverb off at the input's length.
    EXPECT_EQ (renderTo ("none.wav", { "burst.wav", "--tail", "0", "--set", "p5_on=1" }).length(), 24000u);
    // An explicit 1.5 s adds 1.5 × 48000 = 72000 frames whether or not the output is quiet.
    EXPECT_EQ (renderTo ("forced.wav", { "burst.wav", "--tail", "1.5", "--set", "p5_on=1" }).length(), 24000u + 72000u);

    // An echo a second later, after a second of silence, is still part of the tail.
    std::vector<float> click (4800, 0.0f);
    click[0] = 0.9f;
    writeAudio (work.getChildFile ("click.wav"), { click }, 48000.0);
    // At 60 BPM the echo arrives at about sample 48001, after nearly a second in which the output
    // is below the threshold.
    const auto echo = renderTo ("echo.wav", { "click.wav", "--bpm", "60", "--set", "p4_on=1", "--set", "p4_k0=0.55",
                                              "--set", "p4_k1=0", "--set", "p4_k2=0" });
    // The tail must go past the echo and then hold 100 ms of quiet.
    ASSERT_GT (echo.length(), 48001u + hold);
    // The peak from sample 40000 on includes the echo, which must be louder than 0.05.
    EXPECT_GT (testsig::peak (echo.channels[0], 40000), 0.05);
}

TEST_F (RenderTest, OversAreCountedAndWarnedAboutAndNormalizeSetsThePeak)
{
    // A 0.9-amplitude mono sine; with output=6 it reaches about 0.9 × 10^(6/20), roughly 1.8, well
    // over full scale.
    writeAudio (work.getChildFile ("in.wav"), { testsig::sine (440.0, 48000.0, 48000, 0.9f) }, 48000.0);
    const std::vector<juce::String> loud { "--report", "in.wav", "--tail", "0", "--set", "output=6" };
    // Each run adds its own arguments to the loud settings and names its output last.
    auto run = [&] (std::vector<juce::String> extra, const juce::String& output)
    {
        auto args = loud;
        args.insert (args.end(), extra.begin(), extra.end());
        args.insert (args.end(), { "-o", output });
        return render (args);
    };

    const auto asFloat = run ({}, "float.wav");
    ASSERT_EQ (asFloat.exitCode, 0) << asFloat.err;
    const auto floatAudio = readAudio (work.getChildFile ("float.wav"));
    // Counts the samples above 1.0 in magnitude across both channels of the float output; the
    // report must give the same count.
    size_t overs = 0;
    for (const auto& c : floatAudio.channels)
        overs += (size_t) std::count_if (c.begin(), c.end(), [] (float x) { return std::abs (x) > 1.0f; });
    ASSERT_GT (overs, 1000u);
    // The highest sample peak of either channel, in dB; normalizing later aims to move it to -1
    // dBFS.
    const double peakDb = testsig::toDb (std::max (testsig::peak (floatAudio.channels[0]), testsig::peak (floatAudio.channels[1])));

    const auto as16 = run ({ "--bits", "16" }, "int.wav");
    // Both runs must report the same number of overs and the same peak. The single warning line
    // only says whether the overs were kept in float or clipped in the 16-bit file.
    for (const auto& [r, kept] : { std::pair { asFloat, "kept in 32-bit float" }, std::pair { as16, "clipped in the 16-bit WAV" } })
    {
        const auto report = juce::JSON::parse (juce::String (r.out).trim());
        EXPECT_EQ ((double) report["samplesOverFullScale"], (double) overs);
        EXPECT_NEAR ((double) report["outputPeakDbfs"], peakDb, 0.01);
        EXPECT_EQ (std::count (r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_NE (r.err.find ("warning: "), std::string::npos) << r.err;
        EXPECT_NE (r.err.find (std::to_string (overs) + " samples over full scale (peak +"), std::string::npos) << r.err;
        EXPECT_NE (r.err.find (kept), std::string::npos) << r.err;
    }

    // --normalize -1 asks for a -1 dBFS peak; with a measured peak of about +5.1 dB the gain would
    // be about -6.1 dB.
    const auto normalized = run ({ "--bits", "16", "--normalize", "-1" }, "norm.wav");
    ASSERT_EQ (normalized.exitCode, 0);
    // After normalizing there are no overs, so stderr carries no warning.
    EXPECT_EQ (normalized.err, "");
    const auto report = juce::JSON::parse (juce::String (normalized.out).trim());
    EXPECT_EQ ((double) report["samplesOverFullScale"], 0.0);
    EXPECT_NEAR ((double) report["normalizeGainDb"], -1.0 - peakDb, 0.01);
    EXPECT_NEAR ((double) report["outputPeakDbfs"], -1.0, 0.01);
    const auto norm = readAudio (work.getChildFile ("norm.wav"));
    ASSERT_EQ (norm.length(), floatAudio.length());
    // The expected linear gain, which the normalized file must follow sample by sample.
    const auto gain = std::pow (10.0, (-1.0 - peakDb) / 20.0);
    for (size_t ch = 0; ch < 2; ++ch)
        for (size_t i = 0; i < norm.length(); ++i)
            ASSERT_NEAR (norm.channels[ch][i], floatAudio.channels[ch][i] * gain, 1.5 / 32768.0) << i; // 16-bit steps
}

struct CompandedCase
{
    const char* name;
    // A libsndfile subformat code, combined with SF_FORMAT_WAV when the test file is written.
    int encoding;
};

void PrintTo (const CompandedCase& c, std::ostream* os) { *os << c.name; }

class RenderCompandedTest : public RenderTest, public ::testing::WithParamInterface<CompandedCase>
{
};

TEST_P (RenderCompandedTest, TelephoneEncodedWavIsReadAsSound)
{
    const auto file = work.getChildFile ("law.wav");
    // libsndfile reads the rate, channel count and format from SF_INFO when writing, so the other
    // fields start at zero.
    SF_INFO info {};
    info.samplerate = 8000;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | GetParam().encoding;
    auto* sound = sf_open (file.getFullPathName().toRawUTF8(), SFM_WRITE, &info);
    ASSERT_NE (sound, nullptr) << sf_strerror (nullptr);
    // One second of a 0.5-amplitude 440 Hz sine at 8 kHz, written as mu-law or A-law.
    const auto tone = testsig::sine (440.0, 8000.0, 8000, 0.5f);
    ASSERT_EQ (sf_write_float (sound, tone.data(), (sf_count_t) tone.size()), (sf_count_t) tone.size());
    sf_close (sound);

    const auto out = renderTo ("out.wav", { "law.wav", "--set", "bypass=1", "--tail", "0" });
    ASSERT_EQ (out.length(), 8000u);
    EXPECT_EQ (out.rate, 8000.0);
    // A mono input goes to both output channels.
    EXPECT_EQ (out.channels[0], out.channels[1]);
    // The tone's amplitude at 440 Hz must come back as 0.5 within 0.01, so the companded bytes
    // were decoded as sound.
    EXPECT_NEAR (testsig::amplitudeAt (out.channels[0], 440.0, 8000.0), 0.5, 0.01);
    EXPECT_NEAR (rmsDb (out.channels[0]), rmsDb (tone), 0.1);
}

INSTANTIATE_TEST_SUITE_P (Encodings, RenderCompandedTest,
                          ::testing::Values (CompandedCase { "MuLaw", SF_FORMAT_ULAW }, CompandedCase { "ALaw", SF_FORMAT_ALAW }),
                          [] (const auto& test) { return std::string (test.param.name); });

TEST_F (RenderTest, PresetNamesMatchIgnoringCaseAndAccents)
{
    writeAudio (work.getChildFile ("in.wav"), noisePair (4800), 48000.0);
    const auto reference = renderTo ("ref.wav", { "in.wav", "--tail", "0.2", "--preset", "Sueno lejano" });
    // Three spellings of one name: with an accented letter, all in capitals, and with a base
    // letter followed by a combining tilde.
    for (const char* name : { "Sue\xc3\xb1o lejano", "SUE\xc3\x91O LEJANO", "Suen\xcc\x83o lejano" /* n + combining tilde */ })
        EXPECT_EQ (renderTo ("out.wav", { "in.wav", "--tail", "0.2", "--preset", juce::String::fromUTF8 (name) }).channels,
                   reference.channels) << name;

    const auto presets = home.getChildFile ("Documents/ORVANE/KESTO/Presets");
    ASSERT_TRUE (presets.createDirectory().wasOk());
    // The user preset's file name itself has an accent, while the lookup below uses the plain
    // letters.
    ASSERT_TRUE (presets.getChildFile (juce::String::fromUTF8 ("Canci\xc3\xb3n.zepp"))
                     .replaceWithText ("<ZEPPRESET product=\"KESTO\"><P id=\"p5_on\" v=\"1\"/></ZEPPRESET>"));
    EXPECT_EQ (render ({ "in.wav", "--preset", "cancion", "-o", "song.wav" }).exitCode, 0);
    const auto listing = render ({ "--list-presets" });
    // The listing shows the user preset with its accent, as its file is named.
    EXPECT_NE (listing.out.find ("  Canci\xc3\xb3n\n"), std::string::npos) << listing.out;
    EXPECT_NE (listing.out.find ("  Sueno lejano\n"), std::string::npos) << listing.out;

    const auto unknown = render ({ "in.wav", "--preset", juce::String::fromUTF8 ("Sue\xc3\xb1os lejanos"), "-o", "x.wav" });
    EXPECT_EQ (unknown.exitCode, 1);
    // An unknown name must fail with 1 and suggest the closest preset, quoted.
    EXPECT_NE (unknown.err.find ("\"Sueno lejano\""), std::string::npos) << unknown.err;
}
TEST_F (RenderTest, OneProgressBarShowsTheWholeBatchOnATerminalAndIsErasedAtTheEnd)
{
    for (const auto* name : { "a.wav", "b.wav", "c.wav" })
        writeAudio (work.getChildFile (name), noisePair (4800), 48000.0);

    // stderr is a terminal: a pseudo-terminal read here.
    const int master = ::posix_openpt (O_RDWR | O_NOCTTY);
    ASSERT_GE (master, 0);
    ASSERT_EQ (::grantpt (master), 0);
    ASSERT_EQ (::unlockpt (master), 0);
    // The slave device's path, which spawn opens as the child's stderr, so the tool sees a
    // terminal.
    const std::string terminal = ::ptsname (master);
    // Long enough (a minute of tail per file, most pedals on) for the bar's one-second wait.
    const auto pid = spawn ({ "--report", "a.wav", "b.wav", "c.wav", "--jobs", "1", "--tail", "60", "--preset", "Sueno lejano", "-o", "out" },
                            false, terminal);
    ASSERT_GT (pid, 0);
    std::string shown;
    std::atomic<bool> exited { false };
    // Polls the master every 50 ms. It stops when a read returns 0 or an error because the slave
    // side has closed, or when nothing is waiting after the child has exited.
    std::thread reader ([&]
    {
        char chunk[4096];
        for (;;)
        {
            pollfd p { master, POLLIN, 0 };
            if (::poll (&p, 1, 50) > 0)
            {
                const auto n = ::read (master, chunk, sizeof (chunk));
                if (n <= 0)
                    break; // the last terminal user has gone
                shown.append (chunk, (size_t) n);
            }
            else if (exited)
                break;
        }
    });
    // The child is reaped first; only then is the reader told to stop when nothing more is
    // waiting.
    const auto r = finish (pid, 120.0);
    exited = true;
    reader.join();
    ::close (master);

    EXPECT_EQ (r.exitCode, 0);
    // The three report lines stay on stdout, while the bar goes to the terminal on stderr.
    EXPECT_EQ (juce::StringArray::fromLines (juce::String (r.out).trim()).size(), 3) << r.out; // stdout stays clean
    EXPECT_NE (shown.find ("\r["), std::string::npos) << shown;
    EXPECT_NE (shown.find ("/3 files"), std::string::npos) << shown;
    EXPECT_NE (shown.find ("%"), std::string::npos) << shown;
    // The last four bytes must be a carriage return followed by the terminal sequence that erases
    // to the end of the line, so the bar is removed last.
    EXPECT_EQ (shown.substr (shown.size() - 4), std::string ("\r\033[K")) << "the bar is erased last";
}
} // namespace
