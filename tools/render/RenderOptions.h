// The command line of kesto-render, parsed into plain settings.
#pragma once

#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include <juce_core/juce_core.h>

/** A problem with what the user asked for: one line, shown as is, exit code 1 or 2. */
struct RenderError : std::runtime_error
{
    explicit RenderError (const juce::String& message, int code = 1)
        : std::runtime_error (message.toStdString()), exitCode (code) {}
    int exitCode;
};

enum class OutputFormat { wav, flac, aiff };

/** Everything the command line asks for. Values are checked for form only here
    (numbers, ranges of the tool's own options); parameter ids and presets are checked
    against the processor by SoundSettings. */
struct RenderOptions
{
    juce::StringArray inputs;
    juce::String output;
    juce::String preset;                                  // factory name, user preset name or .zepp path
    juce::String stateFile;
    std::vector<std::pair<juce::String, juce::String>> sets; // id, value text, in command-line order
    std::optional<double> bpm;                            // none: the state's tempo (the player's), else 100 BPM
    int blockSize = 512;
    std::optional<double> tailSeconds;                    // none: until the output falls silent
    std::optional<double> normalizeDbfs;                  // the output peak to aim for
    int jobs = 0;                                         // files rendered at once; 0: one per core
    std::optional<OutputFormat> format;                   // none: from the output's extension, else WAV
    std::optional<int> bits;                              // none: 32 (float) for WAV, 24 otherwise
    bool report = false;
    bool listPresets = false;
    bool help = false;

    /** argv's texts (without the program name) as strings. Throws RenderError with exit
        code 2 for one that is not UTF-8 (a file name in another encoding): the framework's own
        conversion sizes its copy by the characters it decodes and then copies the bytes,
        which overruns the copy on an overlong sequence. */
    static juce::StringArray argumentsFrom (int count, const char* const* texts);

    /** Parses argv (without the program name). Throws RenderError with exit code 2 for a
        malformed command line. */
    static RenderOptions parse (const juce::StringArray& arguments);

    /** The format to write: --format, else the output file's extension (none: WAV); throws
        RenderError for an extension of another format. */
    OutputFormat resolvedFormat (const juce::File& outputFile) const;
    /** The bit depth to write for a format; throws RenderError when the format cannot take it. */
    int resolvedBits (OutputFormat f) const;

    static juce::String usage();
};

/** The whole text as a finite number, or nothing ("12abc", "", "nan" and "inf" are not). */
std::optional<double> parseNumber (const juce::String& text);
/** A number as a person writes it: "1", "-24", "0.75". */
juce::String numberText (double value);
/** "wav", "flac" or "aiff". */
juce::String formatName (OutputFormat f);
/** ".wav", ".flac" or ".aiff". */
juce::String formatExtension (OutputFormat f);
