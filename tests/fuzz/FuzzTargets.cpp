// The fuzz targets over the processor, the preset library and kesto-render's command line.
#include "FuzzTargets.h"

#include <cmath>
#include <cstdlib>

#include "engine/KestoProcessor.h"
#include "presets/PresetLibrary.h"
#include "tools/render/RenderOptions.h"
#include "tools/render/SoundSettings.h"

namespace kfuzz
{
// Returns on the first bad parameter, with its ID and its raw and normalised values in `problem`.
// Parameters that are not `RangedAudioParameter` are skipped.
bool parametersAreSane (KestoProcessor& proc, juce::String& problem)
{
    auto& tree = proc.getParameterTree();
    for (auto* p : proc.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (ranged == nullptr)
            continue;
        const float normalised = ranged->getValue();
        // The tree's atomic raw value, in the parameter's own units, is checked alongside the
        // normalised one.
        const float raw = tree.getRawParameterValue (ranged->getParameterID())->load();
        const auto range = ranged->getNormalisableRange();
        // The whole condition is negated rather than each bound tested for failure, so a NaN, for
        // which every comparison is false, still falls into the failing branch.
        if (! (std::isfinite (normalised) && normalised >= 0.0f && normalised <= 1.0f && std::isfinite (raw)
               && raw >= range.start && raw <= range.end))
        {
            problem = ranged->getParameterID() + " = " + juce::String (raw) + " (normalised " + juce::String (normalised) + ")";
            return false;
        }
    }
    return true;
}

// Runs a 2-channel, 256-sample sine at amplitude 0.3 with empty MIDI: one block when no sound is
// expected, 40 when it is. Any non-finite sample fails at once. Only blocks 30 to 39 add to the
// energy: 10 × 256 × 2 = 5120 samples, which must sum to at least 1.0, a mean square of about
// 0.0002.
bool audioIsSane (KestoProcessor& proc, bool expectSound, juce::String& problem)
{
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    double energy = 0.0;
    for (int block = 0; block < (expectSound ? 40 : 1); ++block)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                buffer.setSample (ch, i, 0.3f * (float) std::sin (0.0576 * (block * 256 + i)));
        proc.processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
            {
                const float y = buffer.getSample (ch, i);
                if (! std::isfinite (y))
                {
                    problem = "non-finite output sample";
                    return false;
                }
                if (block >= 30)
                    energy += (double) y * y;
            }
    }
    if (expectSound && energy < 1.0)
    {
        problem = "a valid state left the output silent (energy " + juce::String (energy) + ")";
        return false;
    }
    return true;
}

namespace
{
// Copies the block's bytes by its size, zero bytes included, so the seed keeps everything.
std::string toBytes (const juce::MemoryBlock& block) { return std::string (static_cast<const char*> (block.getData()), block.getSize()); }
} // namespace

// A fresh UUID gives each rig its own scratch folder in the temporary directory; the previous
// working directory is recorded before the move.
Rig::Rig()
    : scratch (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("kesto-fuzz-" + juce::Uuid().toString())),
      previousDirectory (juce::File::getCurrentWorkingDirectory())
{
    scratch.createDirectory();
    scratch.setAsCurrentWorkingDirectory();
    ::setenv ("HOME", scratch.getFullPathName().toRawUTF8(), 1);
    // Prepared at 48 kHz with 256-sample blocks, the block size `audioIsSane` sends.
    proc = std::make_unique<KestoProcessor>();
    proc->prepareToPlay (48000.0, 256);
    presets = std::make_unique<PresetLibrary> (proc->getParameterTree());
    presets->setDataFolder (scratch.getChildFile ("data"));
    // The default state is captured before any input arrives; `state`, the seed makers and
    // `recovers` all return to it.
    proc->getStateInformation (validState);
}

// The library, made from the processor's parameter tree, is released before the processor. The old
// working directory is restored before the scratch folder is deleted.
Rig::~Rig()
{
    presets.reset();
    proc.reset();
    previousDirectory.setAsCurrentWorkingDirectory();
    scratch.deleteRecursively();
}

// The first seed is the default state. Each factory preset then gets UI settings derived from its
// index: for i = 3, the scale is 0.9, the style is "808" and "lock3" is set. The default state is
// applied again at the end.
std::vector<std::string> Rig::stateSeeds()
{
    std::vector<std::string> seeds { toBytes (validState) };
    juce::MemoryBlock block;
    for (int i = 0; i < (int) presets->getFactoryPresets().size(); ++i)
    {
        presets->loadFactoryPreset (i);
        proc->uiTree.setProperty ("scale", 0.6 + 0.1 * i);
        proc->uiTree.setProperty ("style", i % 2 == 0 ? juce::String::fromUTF8 ("MELOD\xc3\x8d" "A") : juce::String ("808"));
        proc->uiTree.setProperty ("lock" + juce::String (i % 6), true);
        proc->getStateInformation (block);
        seeds.push_back (toBytes (block));
    }
    proc->setStateInformation (validState.getData(), (int) validState.getSize());
    return seeds;
}

// A preset that fails to save is skipped, so there can be fewer seeds than factory presets.
std::vector<std::string> Rig::presetSeeds()
{
    std::vector<std::string> seeds;
    for (int i = 0; i < (int) presets->getFactoryPresets().size(); ++i)
    {
        presets->loadFactoryPreset (i);
        const auto name = "Semilla " + juce::String (i);
        if (! presets->savePreset (name))
            continue;
        juce::MemoryBlock block;
        presets->presetFolder().getChildFile (name + PresetLibrary::fileExtension).loadFileAsData (block);
        seeds.push_back (toBytes (block));
    }
    proc->setStateInformation (validState.getData(), (int) validState.getSize());
    return seeds;
}

// A newline separates arguments, as `options` splits them.
std::vector<std::string> Rig::optionSeeds()
{
    return {
        "in.wav\n-o\nout.wav",
        "--preset\nSueno lejano\n--set\nmix=0.5\n--set\np4_k0=0.25\nin.wav",
        "--set\norder=719\n--set\nb2_gain=-12\n--set\nl0_target=7\n--set\nl0_depth=1\n--bpm\n120\na.wav\nb.flac",
        "--block\n64\n--tail\n2.5\n--normalize\n-1\n--format\nflac\n--bits\n24\n-o\ndir/\nx.wav",
        "--report\n--jobs\n2\n--\n-odd name.wav",
        "--set=p0_on=1\n--set=p0_k1=1\n--output=o.aiff\n--preset=Limpio\ni.wav",
        "--list-presets",
        "--help",
    };
}

juce::String Rig::state (const std::uint8_t* data, std::size_t size, bool checkAudio)
{
    // A copy of exactly the input's size, so that any read past it is seen.
    std::vector<char> exact (data, data + size);
    const auto before = proc->getParameterTree().state;
    proc->setStateInformation (exact.data(), (int) exact.size());
    // `juce::ValueTree` compares by identity, so this is true when the tree holds a different
    // state object after the call, not when values changed in place.
    lastApplied = proc->getParameterTree().state != before;
    juce::String problem;
    // On any problem the valid state is applied again, so the next input starts from known
    // parameters. With `expectSound` false, the audio check is one block for finiteness only.
    if (! parametersAreSane (*proc, problem) || (checkAudio && ! audioIsSane (*proc, false, problem)))
    {
        proc->setStateInformation (validState.getData(), (int) validState.getSize());
        return problem;
    }
    return {};
}

// With `throughFile` the bytes go to "Mutado" in the preset folder and are loaded back; otherwise
// they are read from memory. After a problem, factory preset 0 is loaded.
juce::String Rig::preset (const std::uint8_t* data, std::size_t size, bool checkAudio, bool throughFile)
{
    if (throughFile)
    {
        const auto file = presets->presetFolder().getChildFile (juce::String ("Mutado") + PresetLibrary::fileExtension);
        file.replaceWithData (data, size);
        lastApplied = presets->loadUserPreset (file);
    }
    else
    {
        const juce::MemoryBlock exact (data, size); // exactly the input's size
        lastApplied = presets->loadUserPresetData (exact, "Mutado");
    }
    juce::String problem;
    if (! parametersAreSane (*proc, problem) || (checkAudio && ! audioIsSane (*proc, false, problem)))
    {
        presets->loadFactoryPreset (0);
        return problem;
    }
    return {};
}

juce::String Rig::options (const std::uint8_t* data, std::size_t size)
{
    // One argument a line; like argv, an argument ends at a zero byte.
    std::vector<std::string> lines (1);
    // For example, "a\n\nb" gives "a", "", "b". Empty input gives one empty argument, since
    // `lines` starts with one entry, and a trailing newline adds an empty last argument.
    for (std::size_t i = 0; i < size; ++i)
        if (data[i] == '\n')
            lines.emplace_back();
        else
            lines.back() += (char) data[i];
    // `argv` points into `lines`, which must stay alive through the parse.
    std::vector<const char*> argv;
    for (const auto& line : lines)
        argv.push_back (line.c_str());
    // Stays false unless the options are resolved and applied.
    lastApplied = false;
    try
    {
        const auto options = RenderOptions::parse (RenderOptions::argumentsFrom ((int) argv.size(), argv.data()));
        // Values the tool checks for form must be what they claim.
        if (options.blockSize < 1 || options.blockSize > 65536 || options.jobs < 0)
            return "block " + juce::String (options.blockSize) + ", jobs " + juce::String (options.jobs);
        for (const auto& v : { options.bpm, options.tailSeconds, options.normalizeDbfs })
            if (v && ! std::isfinite (*v))
                return "a non-finite number was accepted";
        // Files named on the command line are the state and preset targets' business; a
        // path could name a pipe or a device and wait forever.
        for (const auto& name : { options.stateFile, options.preset })
            if (name.containsAnyOf ("/~") || name.startsWith ("."))
                return {};
        const auto settings = SoundSettings::resolve (options, *proc);
        settings.applyTo (*proc);
        lastApplied = true;
    }
    catch (const RenderError&)
    {
        return {};
    }
    juce::String problem;
    if (! parametersAreSane (*proc, problem))
        return problem;
    return {};
}

// Each way back must give audible sound over 40 blocks; the prefix tells which one failed.
juce::String Rig::recovers()
{
    juce::String problem;
    proc->setStateInformation (validState.getData(), (int) validState.getSize());
    if (! audioIsSane (*proc, true, problem))
        return "state: " + problem;
    presets->loadFactoryPreset (0);
    if (! audioIsSane (*proc, true, problem))
        return "preset: " + problem;
    return {};
}
} // namespace kfuzz
