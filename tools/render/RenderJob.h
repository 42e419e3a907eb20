// One input file through a fresh KESTO processor into one output file.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

#include "LoudnessMeter.h"
#include "OutputTarget.h"
#include "RenderOptions.h"
#include "engine/KestoProcessor.h"

/** What one file measured, for --report and the clipping warning. */
struct RenderReport
{
    juce::File input, output;
    OutputFormat format = OutputFormat::wav;
    int bits = 32;
    double sampleRate = 0.0;
    juce::int64 outputFrames = 0, tailFrames = 0;
    LoudnessMeter::Figures in, out; // the input as KESTO receives it; the output as written
    juce::int64 oversFullScale = 0; // output samples beyond ±1.0 (clipped unless float)
    std::optional<double> normalizeGainDb;
    double speed = 0.0; // seconds of audio per second of processing

    /** One line of JSON, numbers rounded for reading; null where a figure does not exist. */
    juce::String toJson() const;
    /** The stderr warning for samples over full scale; empty when there are none. */
    juce::String clippingWarning() const;
};

/** Checked on the message thread, run on any thread with processors built and set up on the
    message thread. The output is written to a temporary file and moved into place only when
    complete, so a failure or an interrupt never leaves a partial output. */
class RenderJob
{
public:
    RenderJob (juce::File input, OutputTarget output, OutputFormat format, int bits);

    /** Opens the input to check it; throws RenderError for a missing, unreadable, cut-short or
        undecodable file, one with more than two channels, or an output the format cannot hold. */
    void check (const RenderOptions& options);

    int inputChannels() const noexcept { return channels; }
    /** Frames of work, for the progress bar: the input and any forced tail, once per pass. */
    juce::int64 expectedWork (const RenderOptions& options) const;
    /** 2 with --normalize (measure, then write), else 1. */
    static int passesFor (const RenderOptions& options) { return options.normalizeDbfs ? 2 : 1; }

    /** Renders with one prepared processor per pass; `work` grows by the frames processed.
        Throws RenderError when the input cannot be read or the output cannot be written;
        the target is then untouched. */
    RenderReport run (std::vector<std::unique_ptr<KestoProcessor>>& processors, const RenderOptions& options,
                      std::atomic<juce::int64>& work) const;

    const juce::File& getInput() const noexcept { return input; }
    const OutputTarget& getOutput() const noexcept { return output; }

private:
    juce::File input;
    OutputTarget output;
    OutputFormat format;
    int bits;
    double sampleRate = 0.0;
    juce::int64 inputFrames = 0;
    int channels = 0;
};
