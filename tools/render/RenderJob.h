// One input file through a fresh KESTO processor into one output file.
#pragma once

#include <functional>
#include <memory>

#include <juce_audio_formats/juce_audio_formats.h>

#include "RenderOptions.h"
#include "SoundSettings.h"

/** What the meters showed for one file, for --report. */
struct RenderReport
{
    juce::File input, output;
    double sampleRate = 0.0;
    juce::int64 outputFrames = 0;
    float inputPeak = 0.0f;   // highest input meter reading (after input gain), linear
    float outputPeak = 0.0f;  // highest output meter reading, linear
    float loudness = -70.0f;  // the loudness meter (LUFS, last 3 s) at the end
    double speed = 0.0;       // seconds of audio per second of processing

    /** One line of JSON; peaks in dBFS (null for silence), values rounded for reading. */
    juce::String toJson() const;
};

/** Message thread. The output is written to a hidden temporary file beside the target and
    moved into place only when complete, so a failure or an interrupt never leaves a partial
    output (see installInterruptCleanup). */
class RenderJob
{
public:
    RenderJob (juce::File input, juce::File output, OutputFormat format, int bits);

    /** Opens the input to check it; throws RenderError for a missing or unreadable file, or
        one with more than two channels. Returns the frame count and keeps the sample rate. */
    juce::int64 check (juce::AudioFormatManager& formats);

    /** Frames the output will have: the input's plus the tail at the input's rate. */
    juce::int64 outputFrames (double tailSeconds) const;

    /** Renders the file; `progress` receives the frames done so far. Throws RenderError when
        the input cannot be read or the output cannot be written; the target is then untouched. */
    RenderReport run (juce::AudioFormatManager& formats, const SoundSettings& settings, const RenderOptions& options,
                      const std::function<void (juce::int64)>& progress);

    const juce::File& getInput() const noexcept { return input; }
    const juce::File& getOutput() const noexcept { return output; }

    /** Makes SIGINT, SIGTERM and SIGHUP delete the temporary file being written before exit. */
    static void installInterruptCleanup();

private:
    juce::File input, output;
    OutputFormat format;
    int bits;
    double sampleRate = 0.0;
    juce::int64 inputFrames = 0;
    int inputChannels = 0;
};
