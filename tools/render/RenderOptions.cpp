// Command-line parsing of kesto-render: options, their values and the usage text.
#include "RenderOptions.h"

#include <cmath>
#include <cstring>

#include "engine/SafeXml.h"

namespace
{
// Converts an option's value text with parseNumber and checks it against an inclusive range. An
// unparsable text and an out-of-range number give the same exit-code-2 error, which states the
// range through numberText, e.g. "--bpm takes a number from 1 to 999, not '0'".
double numberOption (const juce::String& option, const juce::String& text, double low, double high)
{
    const auto value = parseNumber (text);
    if (! value || *value < low || *value > high)
        throw RenderError (option + " takes a number from " + numberText (low) + " to " + numberText (high)
                               + ", not '" + text + "'", 2);
    return *value;
}

// Maps a format name to the format, ignoring case. It serves both --format and an output file's
// extension, so "WAVE", "Aif" and "flac" all resolve and anything else gives nothing.
std::optional<OutputFormat> formatFromName (juce::String name)
{
    name = name.toLowerCase();
    if (name == "wav" || name == "wave")
        return OutputFormat::wav;
    if (name == "flac")
        return OutputFormat::flac;
    if (name == "aiff" || name == "aif")
        return OutputFormat::aiff;
    return std::nullopt;
}
} // namespace

// Surrounding whitespace is trimmed first, so " 24 " gives 24.
std::optional<double> parseNumber (const juce::String& text)
{
    const auto t = text.trim();
    if (t.isEmpty())
        return std::nullopt;
    const auto utf8 = t.toStdString();
    char* end = nullptr;
    // strtod stops at the first character it cannot use, so comparing end with the end of the text
    // rejects anything trailing. The finiteness test also rejects an overflowing text such as
    // "1e400", for which strtod returns infinity.
    const double value = std::strtod (utf8.c_str(), &end);
    if (end != utf8.c_str() + utf8.size() || ! std::isfinite (value))
        return std::nullopt;
    return value;
}

juce::String numberText (double value)
{
    // Whole numbers print without a decimal part, so 65536.0 gives "65536" and -60.0 gives "-60".
    // The 1e15 bound keeps the cast within the int64 range. Other values use the string's own
    // double formatting, e.g. "0.75".
    if (value == std::floor (value) && std::abs (value) < 1e15)
        return juce::String ((juce::int64) value);
    return juce::String (value);
}

juce::String formatName (OutputFormat f)
{
    // Any value not matched in the switch falls through to "wav", the default format.
    switch (f)
    {
        case OutputFormat::flac: return "flac";
        case OutputFormat::aiff: return "aiff";
        case OutputFormat::wav: break;
    }
    return "wav";
}

// Built on formatName, so the extension always agrees with the name, e.g. ".flac".
juce::String formatExtension (OutputFormat f) { return "." + formatName (f); }

juce::StringArray RenderOptions::argumentsFrom (int count, const char* const* texts)
{
    juce::StringArray arguments;
    // Each argument is checked before it is converted. The error numbers arguments from 1, so the
    // first text after the program name is "argument 1".
    for (int i = 0; i < count; ++i)
    {
        const auto size = std::strlen (texts[i]);
        if (! SafeXml::isValidUtf8 (texts[i], size))
            throw RenderError ("argument " + juce::String (i + 1) + " is not valid UTF-8 text", 2);
        arguments.add (juce::String::fromUTF8 (texts[i], (int) size));
    }
    return arguments;
}

RenderOptions RenderOptions::parse (const juce::StringArray& arguments)
{
    RenderOptions o;
    bool optionsEnded = false;

    // Arguments are read left to right. When an option takes its value from the next argument, the
    // value lambda advances i past it.
    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto arg = arguments[i];

        // These are taken as inputs: every argument after "--", any text not starting with a dash,
        // and a lone "-".
        if (optionsEnded || ! arg.startsWith ("-") || arg == "-")
        {
            o.inputs.add (arg);
            continue;
        }
        if (arg == "--")
        {
            optionsEnded = true;
            continue;
        }

        // "--name=value" and "--name value" are both accepted for options with a value.
        auto name = arg;
        std::optional<juce::String> inlineValue;
        // Only options beginning with "--" are split, and only at the first "=". So
        // "--set=mix=0.5" gives the name "--set" and the value "mix=0.5", while "-o=x" stays a
        // single unknown name.
        if (arg.startsWith ("--") && arg.contains ("="))
        {
            name = arg.upToFirstOccurrenceOf ("=", false, false);
            inlineValue = arg.fromFirstOccurrenceOf ("=", false, false);
        }
        // Returns the inline value when there is one; otherwise it takes the following argument
        // and steps over it. At the end of the arguments it throws "needs a value".
        auto value = [&]() -> juce::String
        {
            if (inlineValue)
                return *inlineValue;
            if (i + 1 >= arguments.size())
                throw RenderError (name + " needs a value", 2);
            return arguments[++i];
        };
        // Flags call this to refuse forms such as "--report=yes". A flag followed by a separate
        // word leaves that word to be read as the next argument.
        auto noValue = [&]
        {
            if (inlineValue)
                throw RenderError (name + " takes no value", 2);
        };

        if (name == "-o" || name == "--output")
            o.output = value();
        else if (name == "--preset")
            o.preset = value();
        else if (name == "--state")
            o.stateFile = value();
        else if (name == "--set")
        {
            const auto pair = value();
            // The id before the first "=" must not be empty. The value may be empty or contain
            // more "=" signs, since only the first one splits. Both halves are trimmed.
            if (! pair.contains ("=") || pair.startsWith ("="))
                throw RenderError ("--set takes ID=VALUE, e.g. --set mix=0.5, not '" + pair + "'", 2);
            o.sets.emplace_back (pair.upToFirstOccurrenceOf ("=", false, false).trim(),
                                 pair.fromFirstOccurrenceOf ("=", false, false).trim());
        }
        else if (name == "--bpm")
            o.bpm = numberOption (name, value(), 1.0, 999.0);
        else if (name == "--block")
        {
            const auto text = value();
            // The range check runs first, so "0" is reported as out of range, while "512.5" passes
            // it and is then refused for not being whole.
            const double n = numberOption (name, text, 1.0, 65536.0);
            if (n != std::floor (n))
                throw RenderError ("--block takes a whole number of samples, not '" + text + "'", 2);
            o.blockSize = (int) n;
        }
        else if (name == "--tail")
            o.tailSeconds = numberOption (name, value(), 0.0, 3600.0);
        else if (name == "--normalize")
            o.normalizeDbfs = numberOption (name, value(), -60.0, 0.0);
        else if (name == "--jobs" || name == "-j")
        {
            const auto text = value();
            // The same two-step check as --block: 1 to 256 first, then a whole number.
            const double n = numberOption (name, text, 1.0, 256.0);
            if (n != std::floor (n))
                throw RenderError (name + " takes a whole number of files, not '" + text + "'", 2);
            o.jobs = (int) n;
        }
        else if (name == "--format")
        {
            const auto text = value();
            o.format = formatFromName (text);
            if (! o.format)
                throw RenderError ("--format takes wav, flac or aiff, not '" + text + "'", 2);
        }
        else if (name == "--bits")
        {
            const auto text = value();
            const auto n = parseNumber (text);
            // The text is compared as a number, so "24.0" and " 16 " are accepted as 24 and 16.
            if (! n || (*n != 16.0 && *n != 24.0 && *n != 32.0))
                throw RenderError ("--bits takes 16, 24 or 32, not '" + text + "'", 2);
            o.bits = (int) *n;
        }
        else if (name == "--report")
        {
            noValue();
            o.report = true;
        }
        else if (name == "--list-presets")
        {
            noValue();
            o.listPresets = true;
        }
        else if (name == "-h" || name == "--help")
            o.help = true;
        else
            throw RenderError ("unknown option '" + name + "' (see kesto-render --help)", 2);
    }

    // --help and --list-presets need neither inputs nor an output, so the completeness checks are
    // skipped for them. Unknown options have already thrown inside the loop.
    if (o.help || o.listPresets)
        return o;
    if (o.inputs.isEmpty())
        throw RenderError ("no input file given (see kesto-render --help)", 2);
    if (o.output.isEmpty())
        throw RenderError ("no output given: add -o OUTPUT", 2);
    // The combination can only be checked here when both are given. With --bits alone, the format
    // comes from each output's extension and is checked later through resolvedBits.
    if (o.format && o.bits)
        o.resolvedBits (*o.format); // reject e.g. --format flac --bits 32 before any work
    return o;
}

OutputFormat RenderOptions::resolvedFormat (const juce::File& outputFile) const
{
    if (format)
        return *format;
    // getFileExtension includes the leading dot, which is stripped before the lookup. A name with
    // no extension gets WAV.
    const auto extension = outputFile.getFileExtension().trimCharactersAtStart (".");
    if (extension.isEmpty())
        return OutputFormat::wav;
    if (const auto fromExtension = formatFromName (extension))
        return *fromExtension;
    // Writing WAV data into "song.mp3" would only confuse whatever opens it next.
    throw RenderError ("cannot write '." + extension + "' files: name the output .wav, .flac or .aiff, "
                       "or choose with --format", 2);
}

int RenderOptions::resolvedBits (OutputFormat f) const
{
    // WAV takes 16, 24 or 32 bits and defaults to 32. FLAC and AIFF default to 24 and refuse 32,
    // so "--format aiff" alone gives 24 and "--format flac --bits 32" throws with exit code 2.
    if (f == OutputFormat::wav)
        return bits.value_or (32);
    const int b = bits.value_or (24);
    if (b == 32)
        throw RenderError (formatName (f).toUpperCase() + " output takes 16 or 24 bits; 32-bit float needs WAV", 2);
    return b;
}

juce::String RenderOptions::usage()
{
    // Each option listed here has its own branch in parse. The defaults shown for --block, --bits
    // and --format agree with the member initializers, resolvedBits and resolvedFormat.
    return "Usage: kesto-render [options] INPUT... -o OUTPUT\n"
           "Runs audio files (WAV, FLAC, AIFF and what else libsndfile reads) through KESTO.\n"
           "One input: OUTPUT is a file, or a folder when it exists or ends in '/'; several\n"
           "inputs: OUTPUT is a folder (created if missing), one file per input.\n"
           "\n"
           "Options:\n"
           "  --preset NAME|FILE.zepp  a factory or user preset by name, or a preset file\n"
           "  --state FILE             a plug-in state file saved from the standalone app\n"
           "  --set ID=VALUE           set a parameter to a real value (repeatable, applied\n"
           "                           last), e.g. --set p3_on=1 --set p3_k0=0.75 --set mix=0.5\n"
           "  --bpm BPM                host tempo for the LFOs and REBOTE (default: the tempo\n"
           "                           kept in the --state file, else 100)\n"
           "  --block N                host block size in samples (default 512)\n"
           "  --tail SECONDS           length of the tail after the input (default: until the\n"
           "                           output stays below -90 dBFS, at most 9 s; 0: none)\n"
           "  --format wav|flac|aiff   output format (default: from OUTPUT's extension, else wav)\n"
           "  --bits 16|24|32          bit depth (default: 32-bit float WAV, 24-bit FLAC/AIFF)\n"
           "  --normalize PEAK_DBFS    gain so the output's peak lands at PEAK_DBFS (-60 to 0)\n"
           "  --jobs N                 files rendered at once (default: one per core)\n"
           "  --report                 one JSON line per file on stdout: loudness, peaks, overs\n"
           "  --list-presets           print the factory and user presets\n"
           "  -h, --help               print this help\n"
           "\n"
           "Settings apply in this order: --state, then --preset, then each --set.\n"
           "Every file that can be rendered is; each failure gets its own line on stderr,\n"
           "and the exit status is 1 when any file failed (2 for a malformed command line).\n";
}
