// The readers of outside bytes as fuzz targets: one input in, a problem text out (empty when
// the reader behaved). Shared by the mutation driver (kesto_fuzz, any compiler) and the
// libFuzzer programs (clang with -DKESTO_LIBFUZZER=ON). Memory errors and undefined behaviour
// are the sanitizers' to report.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <juce_core/juce_core.h>

class KestoProcessor;
class PresetLibrary;

namespace kfuzz
{
/** Every parameter finite and inside its range, as the audio thread will read it. */
bool parametersAreSane (KestoProcessor& proc, juce::String& problem);

/** A few blocks of a sine: finite, and (when `expectSound`) audible. */
bool audioIsSane (KestoProcessor& proc, bool expectSound, juce::String& problem);

/** A processor and a preset library in a scratch folder: what the targets feed. The scratch
    folder is also the working directory and HOME, so that nothing a command line names can
    reach the user's files. */
class Rig
{
public:
    Rig();
    ~Rig();

    KestoProcessor& processor() { return *proc; }
    PresetLibrary& library() { return *presets; }
    juce::File scratch;

    /** States of the factory presets with assorted UI settings, and the plain default state. */
    std::vector<std::string> stateSeeds();
    /** The factory presets as saved preset files. */
    std::vector<std::string> presetSeeds();
    /** Real kesto-render command lines, one argument a line. */
    static std::vector<std::string> optionSeeds();

    /** setStateInformation with exactly these bytes; then the parameters must be sane, and
        with `checkAudio` a block must come out finite. */
    juce::String state (const std::uint8_t* data, std::size_t size, bool checkAudio);
    /** The bytes as a preset file's contents (`throughFile`: written and read back as one). */
    juce::String preset (const std::uint8_t* data, std::size_t size, bool checkAudio, bool throughFile = false);
    /** The bytes as a kesto-render command line, one argument a line; what parses is resolved
        against the processor and applied, and every value must land in range. */
    juce::String options (const std::uint8_t* data, std::size_t size);

    /** A valid state and a factory preset must always bring the sound back. */
    juce::String recovers();

    bool lastApplied = false; // whether the last input was taken (for the driver's tally)

private:
    juce::File previousDirectory;
    std::unique_ptr<KestoProcessor> proc;
    std::unique_ptr<PresetLibrary> presets;
    juce::MemoryBlock validState;
};
} // namespace kfuzz
