// kesto-render, run as a real program on small generated files: sound, settings, formats, errors.
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include "TestSignals.h"
#include "engine/KestoProcessor.h"

extern char** environ;

namespace
{
using Channels = std::vector<std::vector<float>>;

struct Audio
{
    double rate = 0.0;
    int bits = 0;
    juce::String format;
    Channels channels;
    size_t length() const { return channels.empty() ? 0 : channels[0].size(); }
};

struct RunResult
{
    int exitCode = -1;
    std::string out, err;
};

const juce::File renderBinary { KESTO_BINARY_DIR "/tools/render/kesto-render" };

std::string fileText (const juce::File& f) { return f.loadFileAsString().toStdString(); }

juce::AudioFormatManager& formats()
{
    static juce::AudioFormatManager manager;
    if (manager.getNumKnownFormats() == 0)
        manager.registerBasicFormats();
    return manager;
}

void writeAudio (const juce::File& file, const Channels& channels, double rate, int bits = 32)
{
    file.deleteFile();
    auto* format = formats().findFormatForFileExtension (file.getFileExtension());
    ASSERT_NE (format, nullptr);
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format->createWriterFor (stream.get(), rate, (unsigned) channels.size(), bits, {}, 0));
    ASSERT_NE (writer, nullptr);
    stream.release();
    std::vector<const float*> pointers;
    for (const auto& c : channels)
        pointers.push_back (c.data());
    ASSERT_TRUE (writer->writeFromFloatArrays (pointers.data(), (int) pointers.size(), (int) channels[0].size()));
}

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
    juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        a.channels.emplace_back (buffer.getReadPointer (ch), buffer.getReadPointer (ch) + buffer.getNumSamples());
    return a;
}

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
    void TearDown() override { root.deleteRecursively(); }

    std::vector<std::string> command (const std::vector<juce::String>& args) const
    {
        std::vector<std::string> argv { renderBinary.getFullPathName().toStdString() };
        for (const auto& a : args)
            argv.push_back (a.toStdString());
        return argv;
    }

    pid_t spawn (const std::vector<juce::String>& args) const
    {
        const auto argvText = command (args);
        std::vector<char*> argv;
        for (const auto& a : argvText)
            argv.push_back (const_cast<char*> (a.c_str()));
        argv.push_back (nullptr);

        std::vector<std::string> envText { "HOME=" + home.getFullPathName().toStdString() };
        for (char** e = environ; *e != nullptr; ++e)
            if (std::strncmp (*e, "HOME=", 5) != 0)
                envText.emplace_back (*e);
        std::vector<char*> env;
        for (const auto& e : envText)
            env.push_back (const_cast<char*> (e.c_str()));
        env.push_back (nullptr);

        const auto outPath = root.getChildFile ("stdout.txt").getFullPathName().toStdString();
        const auto errPath = root.getChildFile ("stderr.txt").getFullPathName().toStdString();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen (&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addchdir_np (&actions, work.getFullPathName().toRawUTF8());
        pid_t pid = -1;
        const int rc = posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), env.data());
        posix_spawn_file_actions_destroy (&actions);
        return rc == 0 ? pid : -1;
    }

    RunResult finish (pid_t pid) const
    {
        RunResult r;
        int status = 0;
        if (pid > 0 && waitpid (pid, &status, 0) == pid)
            r.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
        r.out = fileText (root.getChildFile ("stdout.txt"));
        r.err = fileText (root.getChildFile ("stderr.txt"));
        return r;
    }

    /** Runs kesto-render in the work folder and waits for it. */
    RunResult render (const std::vector<juce::String>& args) const { return finish (spawn (args)); }

    /** Renders and reads the output back, failing the test when the run fails. */
    Audio renderTo (const juce::String& output, std::vector<juce::String> args) const
    {
        args.push_back ("-o");
        args.push_back (output);
        const auto r = render (args);
        EXPECT_EQ (r.exitCode, 0) << r.err;
        return readAudio (work.getChildFile (output));
    }

    juce::StringArray workFiles() const
    {
        juce::StringArray names;
        for (const auto& f : work.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no))
            names.add (f.getRelativePathFrom (work));
        names.sort (false);
        return names;
    }

    juce::File root, work, home;
};

TEST_F (RenderTest, AllPedalsOffPassesTheAudioThroughTheCrossoverAtTheSameLevel)
{
    const auto in = noisePair (96000);
    writeAudio (work.getChildFile ("in.wav"), in, 48000.0);
    const auto out = renderTo ("out.wav", { "in.wav" });

    ASSERT_EQ (out.channels.size(), 2u);
    ASSERT_EQ (out.length(), in[0].size());
    EXPECT_EQ (out.bits, 32);
    EXPECT_EQ (out.rate, 48000.0);
    for (size_t ch = 0; ch < 2; ++ch)
    {
        EXPECT_NEAR (rmsDb (out.channels[ch]), rmsDb (in[ch]), 0.05) << "channel " << ch;
        // The crossover sum is an all-pass, not a wire: the samples themselves move.
        double largestChange = 0.0;
        for (size_t i = 0; i < in[ch].size(); ++i)
            largestChange = std::max (largestChange, (double) std::abs (out.channels[ch][i] - in[ch][i]));
        EXPECT_GT (largestChange, 0.01);
    }
}

struct BypassCase
{
    const char* name;
    int channels;
    const char* block;
};

void PrintTo (const BypassCase& c, std::ostream* os) { *os << c.name; }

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

    const auto out = renderTo ("out.wav", { "in.wav", "--set", "bypass=1", "--block", c.block });
    ASSERT_EQ (out.channels.size(), 2u);
    ASSERT_EQ (out.length(), in[0].size());
    EXPECT_EQ (out.channels[0], in[0]);
    EXPECT_EQ (out.channels[1], in[(size_t) c.channels - 1]); // a mono input comes out on both sides
}

INSTANTIATE_TEST_SUITE_P (Layouts, RenderBypassTest,
                          ::testing::Values (BypassCase { "Stereo", 2, "512" }, BypassCase { "Mono", 1, "512" },
                                             BypassCase { "StereoOddBlock", 2, "100" }),
                          [] (const auto& test) { return std::string (test.param.name); });

TEST_F (RenderTest, TheOutputDoesNotDependOnTheHostBlockSize)
{
    writeAudio (work.getChildFile ("in.wav"), noisePair (20000 + 5), 48000.0);
    const auto reference = renderTo ("ref.wav", { "in.wav", "--tail", "0.1" });
    ASSERT_EQ (reference.length(), 20005u + 4800u);
    for (const char* block : { "1", "64", "100", "4096" })
    {
        const auto out = renderTo ("out.wav", { "in.wav", "--tail", "0.1", "--block", block });
        EXPECT_EQ (out.channels, reference.channels) << "block " << block;
    }
}

TEST_F (RenderTest, SettingsApplyInOrderStateThenPresetThenSet)
{
    // A state file as the standalone app saves it: output gain -12 dB, input gain +6 dB.
    {
        KestoProcessor p;
        p.setParameterValue ("output", -12.0f);
        p.setParameterValue ("input", 6.0f);
        juce::MemoryBlock state;
        p.getStateInformation (state);
        ASSERT_TRUE (work.getChildFile ("loud.state").replaceWithData (state.getData(), state.getSize()));
    }
    writeAudio (work.getChildFile ("in.wav"), noisePair (48000), 48000.0);
    const auto plain = renderTo ("plain.wav", { "in.wav" });

    struct Case
    {
        std::vector<juce::String> args;
        double expectedDb;
    };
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
        for (size_t ch = 0; ch < 2; ++ch)
            EXPECT_NEAR (rmsDb (out.channels[ch]) - rmsDb (plain.channels[ch]), c.expectedDb, 0.02)
                << juce::StringArray (c.args.data(), (int) c.args.size()).joinIntoString (" ");
    }
}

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

TEST_P (RenderEchoTest, TheTempoSetsTheEchoTimeAndTheTailLetsItRing)
{
    const auto& c = GetParam();
    const int clickAt = 72000; // 1.5 s: the echo time has glided to its target by then
    std::vector<float> x ((size_t) clickAt + 4800, 0.0f);
    x[(size_t) clickAt] = 0.9f;
    writeAudio (work.getChildFile ("click.wav"), { x }, 48000.0);

    // REBOTE alone, TIEMPO on the quarter note, no repeats: one echo, on the left.
    std::vector<juce::String> args { "click.wav", "--tail", "1.2", "--set", "p4_on=1", "--set", "p4_k0=0.55",
                                     "--set", "p4_k1=0", "--set", "p4_k2=0" };
    args.insert (args.end(), c.tempo.begin(), c.tempo.end());
    const auto out = renderTo ("out.wav", args);
    ASSERT_EQ (out.length(), x.size() + 57600);

    const auto& left = out.channels[0];
    const auto loudest = std::max_element (left.begin() + clickAt + 2400, left.end());
    EXPECT_NEAR ((int) (loudest - left.begin()) - clickAt, c.echoSamples, 30);
    EXPECT_GT (*loudest, 0.05f);
}

INSTANTIATE_TEST_SUITE_P (Tempi, RenderEchoTest,
                          ::testing::Values (EchoCase { "Default100", {}, 28801 },
                                             EchoCase { "Bpm120", { "--bpm", "120" }, 24001 },
                                             EchoCase { "Bpm60", { "--bpm", "60" }, 48001 }),
                          [] (const auto& test) { return std::string (test.param.name); });

TEST_F (RenderTest, PresetsByNameAndByFileChangeTheSound)
{
    // A 20 ms burst, then silence: anything after it is what the preset adds.
    auto burst = testsig::noise (24000, 0.5f);
    std::fill (burst.begin() + 960, burst.end(), 0.0f);
    writeAudio (work.getChildFile ("burst.wav"), { burst, burst }, 48000.0);

    const auto dry = renderTo ("dry.wav", { "burst.wav", "--tail", "1" });
    const auto spacious = renderTo ("space.wav", { "burst.wav", "--tail", "1", "--preset", "Voz espacial" });
    const size_t lateFrom = 24000;
    EXPECT_LT (rmsDb (dry.channels[0], lateFrom), -100.0);
    EXPECT_GT (rmsDb (spacious.channels[0], lateFrom), -50.0); // echoes and reverb still ringing

    // A user preset: by path, and by name from the user's preset folder.
    const auto zepp = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<ZEPPRESET product=\"KESTO\">\r\n"
                      "  <P id=\"p5_on\" v=\"1\"/>\r\n  <P id=\"p5_k0\" v=\"0.9\"/>\r\n</ZEPPRESET>\r\n";
    ASSERT_TRUE (work.getChildFile ("Niebla larga.zepp").replaceWithText (zepp));
    const auto presets = home.getChildFile ("Documents/ORVANE/KESTO/Presets");
    ASSERT_TRUE (presets.createDirectory().wasOk());
    ASSERT_TRUE (presets.getChildFile ("Niebla larga.zepp").replaceWithText (zepp));

    const auto byFile = renderTo ("file.wav", { "burst.wav", "--tail", "1", "--preset", "Niebla larga.zepp" });
    const auto byName = renderTo ("name.wav", { "burst.wav", "--tail", "1", "--preset", "niebla LARGA" });
    EXPECT_GT (rmsDb (byFile.channels[0], lateFrom), -60.0);
    EXPECT_EQ (byName.channels, byFile.channels);

    const auto listing = render ({ "--list-presets" });
    EXPECT_EQ (listing.exitCode, 0);
    EXPECT_NE (listing.out.find ("  Voz espacial\n"), std::string::npos);
    EXPECT_NE (listing.out.find ("  Niebla larga\n"), std::string::npos);
}

TEST_F (RenderTest, ListingAndRenderingCreateNothingInTheUsersFolder)
{
    writeAudio (work.getChildFile ("in.wav"), noisePair (4800), 48000.0);
    const auto listing = render ({ "--list-presets" });
    EXPECT_EQ (listing.exitCode, 0);
    EXPECT_NE (listing.out.find ("  Limpio (todo apagado)\n"), std::string::npos);
    EXPECT_NE (listing.out.find ("none"), std::string::npos); // no user presets yet
    EXPECT_EQ (render ({ "in.wav", "--preset", "Voz radio", "-o", "out.wav" }).exitCode, 0);
    EXPECT_EQ (render ({ "in.wav", "--preset", "Nada parecido", "-o", "out2.wav" }).exitCode, 1);
    EXPECT_TRUE (home.findChildFiles (juce::File::findFilesAndDirectories, true).isEmpty());
}

TEST_F (RenderTest, TheReportReadsTheMetersOfAFullScaleSine)
{
    const auto sine = testsig::sine (1000.0, 48000.0, 4 * 48000);
    writeAudio (work.getChildFile ("sine.wav"), { sine, sine }, 48000.0);
    writeAudio (work.getChildFile ("silence.wav"), { std::vector<float> (48000, 0.0f) }, 48000.0);
    // Half scale for a tenth of a second, then two seconds of silence: the peak is the file's,
    // not what the falling meter shows at the end.
    auto blip = testsig::sine (1000.0, 48000.0, 2 * 48000, 0.5f);
    std::fill (blip.begin() + 4800, blip.end(), 0.0f);
    writeAudio (work.getChildFile ("blip.wav"), { blip }, 48000.0);

    const auto r = render ({ "--report", "sine.wav", "silence.wav", "blip.wav", "-o", "out" });
    ASSERT_EQ (r.exitCode, 0) << r.err;
    const auto lines = juce::StringArray::fromLines (juce::String (r.out).trim());
    ASSERT_EQ (lines.size(), 3) << r.out;

    const auto tone = juce::JSON::parse (lines[0]);
    EXPECT_EQ (tone["output"].toString(), work.getChildFile ("out/sine.wav").getFullPathName());
    EXPECT_NEAR ((double) tone["loudnessLufs"], -0.03, 0.05);
    EXPECT_NEAR ((double) tone["inputPeakDbfs"], 0.0, 0.01);
    EXPECT_EQ ((double) tone["sampleRate"], 48000.0);
    EXPECT_EQ ((double) tone["seconds"], 4.0);
    EXPECT_GT ((double) tone["speed"], 1.0);

    const auto quiet = juce::JSON::parse (lines[1]);
    EXPECT_EQ (quiet["output"].toString(), work.getChildFile ("out/silence.wav").getFullPathName());
    EXPECT_EQ ((double) quiet["loudnessLufs"], -70.0);
    EXPECT_TRUE (quiet["outputPeakDbfs"].isVoid());

    const auto blipReport = juce::JSON::parse (lines[2]);
    EXPECT_NEAR ((double) blipReport["inputPeakDbfs"], -6.02, 0.01);
    EXPECT_NEAR ((double) blipReport["outputPeakDbfs"], -6.02, 1.5); // the crossover rings a little at the onset
    EXPECT_LT ((double) blipReport["loudnessLufs"], -20.0);          // one tenth of the 3-second window
}

TEST_F (RenderTest, EveryPedalOnStaysFiniteAndBoundedAtUnusualRates)
{
    for (const double rate : { 8000.0, 22050.0, 96000.0, 192000.0 })
    {
        const auto name = juce::String ((int) rate) + ".wav";
        writeAudio (work.getChildFile (name), noisePair ((int) rate / 2), rate);
        const auto out = renderTo ("out-" + name, { name, "--tail", "0.5", "--set", "p0_on=1", "--set", "p1_on=1", "--set", "p2_on=1",
                                                   "--set", "p3_on=1", "--set", "p4_on=1", "--set", "p5_on=1" });
        EXPECT_EQ (out.rate, rate);
        ASSERT_EQ (out.length(), (size_t) rate);
        for (const auto& channel : out.channels)
        {
            EXPECT_TRUE (std::all_of (channel.begin(), channel.end(), [] (float v) { return std::isfinite (v); })) << rate;
            EXPECT_LT (testsig::peak (channel), 4.0) << rate;
            EXPECT_GT (rmsDb (channel, channel.size() / 2), -60.0) << rate; // the tail still rings
        }
    }
}

TEST_F (RenderTest, SeveralInputsGoIntoAFolderEachAsItsOwnStereoFile)
{
    writeAudio (work.getChildFile ("a.wav"), noisePair (30000), 48000.0);
    writeAudio (work.getChildFile ("b.flac"), { testsig::sine (220.0, 44100.0, 20000, 0.5f) }, 44100.0, 24);
    const auto r = render ({ "a.wav", "b.flac", "-o", "renders", "--set", "p2_on=1" });
    ASSERT_EQ (r.exitCode, 0) << r.err;
    EXPECT_EQ (r.out, ""); // stdout only carries reports
    EXPECT_EQ (r.err, ""); // and no progress bar when stderr is not a terminal
    EXPECT_EQ (workFiles(), juce::StringArray ({ "a.wav", "b.flac", "renders", "renders/a.wav", "renders/b.wav" }));

    const auto alone = renderTo ("b-alone.wav", { "b.flac", "--set", "p2_on=1" });
    const auto b = readAudio (work.getChildFile ("renders/b.wav"));
    EXPECT_EQ (b.rate, 44100.0);
    ASSERT_EQ (b.channels.size(), 2u);
    EXPECT_EQ (b.channels, alone.channels); // every file starts from a fresh processor
    EXPECT_NE (b.channels[0], b.channels[1]); // MAREA widens the mono input
}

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

TEST_P (RenderFormatTest, WritesTheFormatAndBitDepthAskedFor)
{
    const auto& c = GetParam();
    writeAudio (work.getChildFile ("in.wav"), { testsig::sine (440.0, 44100.0, 22050, 0.5f) }, 44100.0);
    const auto reference = renderTo ("ref.wav", { "in.wav" });

    auto args = c.args;
    args.insert (args.begin(), "in.wav");
    const auto out = renderTo (c.output, args);
    EXPECT_EQ (out.format, juce::String (c.format));
    EXPECT_EQ (out.bits, c.bits);
    EXPECT_EQ (out.rate, 44100.0);
    ASSERT_EQ (out.channels.size(), 2u);
    ASSERT_EQ (out.length(), reference.length());
    const double step = std::ldexp (1.0, 1 - c.bits);
    for (size_t ch = 0; ch < 2; ++ch)
        for (size_t i = 0; i < out.length(); ++i)
            ASSERT_NEAR (out.channels[ch][i], reference.channels[ch][i], step) << "sample " << i;
}

INSTANTIATE_TEST_SUITE_P (
    Formats, RenderFormatTest,
    ::testing::Values (FormatCase { "FlacFromExtension", "out.flac", {}, "FLAC file", 24 },
                       FormatCase { "Flac16", "out.flac", { "--bits", "16" }, "FLAC file", 16 },
                       FormatCase { "AiffFromExtension", "out.aif", {}, "AIFF file", 24 },
                       FormatCase { "AiffByOption", "out.snd", { "--format", "aiff", "--bits", "16" }, "AIFF file", 16 },
                       FormatCase { "Wav24", "out.wav", { "--bits", "24" }, "WAV file", 24 },
                       FormatCase { "Wav16", "out.wav", { "--bits", "16" }, "WAV file", 16 }),
    [] (const auto& test) { return std::string (test.param.name); });

struct ErrorCase
{
    const char* name;
    std::vector<juce::String> args;
    std::vector<const char*> message; // every piece must appear in the one error line
};

void PrintTo (const ErrorCase& c, std::ostream* os) { *os << c.name; }

class RenderErrorTest : public RenderTest, public ::testing::WithParamInterface<ErrorCase>
{
};

TEST_P (RenderErrorTest, FailsWithOneClearLineAndLeavesNoOutput)
{
    const auto& c = GetParam();
    writeAudio (work.getChildFile ("in.wav"), noisePair (4800), 48000.0);
    writeAudio (work.getChildFile ("three.wav"), { testsig::noise (100), testsig::noise (100), testsig::noise (100) }, 48000.0);
    ASSERT_TRUE (work.getChildFile ("text.wav").replaceWithText ("not audio"));
    ASSERT_TRUE (work.getChildFile ("old.wav").replaceWithText ("an older render"));
    const auto before = workFiles();

    const auto r = render (c.args);
    EXPECT_NE (r.exitCode, 0);
    EXPECT_EQ (std::count (r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ (r.err.rfind ("kesto-render: ", 0), 0u) << r.err;
    for (const auto* piece : c.message)
        EXPECT_NE (r.err.find (piece), std::string::npos) << "'" << piece << "' not in: " << r.err;
    EXPECT_EQ (r.out, "");
    EXPECT_EQ (workFiles(), before); // no output, no temporary file left behind
    EXPECT_EQ (work.getChildFile ("old.wav").loadFileAsString(), "an older render");
}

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
        ErrorCase { "BadBlockSize", { "in.wav", "-o", "out.wav", "--block", "0" }, { "--block" } }),
    [] (const auto& test) { return std::string (test.param.name); });

TEST_F (RenderTest, AnInterruptedRenderLeavesNoFileBehind)
{
    writeAudio (work.getChildFile ("in.wav"), noisePair (4800), 48000.0);
    const auto before = workFiles();
    // An hour of reverb tail: far longer than the test waits.
    const auto pid = spawn ({ "in.wav", "-o", "out.wav", "--tail", "3600", "--preset", "Sueno lejano" });
    ASSERT_GT (pid, 0);

    bool writing = false;
    for (int i = 0; i < 500 && ! writing; ++i)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
        writing = workFiles().size() > before.size();
    }
    EXPECT_TRUE (writing) << "no temporary output appeared";
    EXPECT_FALSE (work.getChildFile ("out.wav").exists()); // only the hidden temporary file so far
    kill (pid, SIGINT);
    const auto r = finish (pid);

    EXPECT_EQ (r.exitCode, 128 + SIGINT);
    EXPECT_EQ (workFiles(), before);
}
} // namespace
