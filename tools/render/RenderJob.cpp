// RenderJob: read, process in host-sized blocks, find the end of the tail, measure, write.
#include "RenderJob.h"

#include <cmath>
#include <cstdio>
#include <functional>

#include <juce_audio_formats/juce_audio_formats.h>

#include "AudioInput.h"

namespace
{
juce::String quoted (const juce::File& f) { return "'" + f.getFullPathName() + "'"; }

// The automatic tail ends 100 ms after the last output sample above -90 dBFS. Rendering goes
// on until the output has been quiet for longer than the longest echo (REBOTE's 4 s), so a
// silent gap between two repeats is not taken for the end.
const float tailThreshold = std::pow (10.0f, -90.0f / 20.0f);
// Output kept after the last loud sample at the end of an automatic tail.
constexpr double tailHoldSeconds = 0.1;
// Rendering stops once this much quiet has passed since the last loud sample.
constexpr double tailQuietSeconds = 4.1;

// AIFF stores its sizes in signed 32 bits (with a 54-byte header).
constexpr juce::int64 maxAiffAudioBytes = 0x7fffffffLL - 64;

/** A tempo for the LFOs and REBOTE; not playing, so the LFOs run free. */
struct TempoPlayHead final : juce::AudioPlayHead
{
    // Every block sees the same tempo and a stopped transport.
    explicit TempoPlayHead (double b) : bpm (b) {}
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        info.setIsPlaying (false);
        return info;
    }
    double bpm;
};

using Sink = std::function<void (const float* left, const float* right, int count)>;

struct PassResult
{
    juce::int64 outputFrames = 0;
    double processSeconds = 0.0;
};

/** Runs the whole file and its tail through the processor. `onInput` sees the file's frames
    as the processor receives them; `onOutput` sees exactly the frames of the output file. */
PassResult renderPass (KestoProcessor& processor, AudioInput& input, const RenderOptions& options, const Sink& onInput,
                       const Sink& onOutput, std::atomic<juce::int64>& work)
{
    // The same processor and input can serve one whole pass. The caller opens a fresh AudioInput
    // for each pass, since read only moves forward.
    const double rate = input.sampleRate();
    const juce::int64 inFrames = input.frames();
    const int block = options.blockSize;

    // The play head is installed only when a tempo was given, and removed before returning.
    TempoPlayHead playHead (options.bpm.value_or (0.0));
    if (options.bpm)
        processor.setPlayHead (&playHead);
    processor.setRateAndBufferSizeDetails (rate, block);
    processor.prepareToPlay (rate, block);

    const bool autoTail = ! options.tailSeconds.has_value();
    // The tail limit in frames: a fixed tail of 2.5 s at 48000 Hz is 120000 frames. With an
    // automatic tail the processor's own tail length is the upper bound.
    const auto tailLimit = (juce::int64) std::llround ((autoTail ? processor.getTailLengthSeconds() : *options.tailSeconds) * rate);
    const auto hold = (juce::int64) std::llround (tailHoldSeconds * rate);
    const auto quiet = (juce::int64) std::llround (tailQuietSeconds * rate);
    const juce::int64 end = inFrames + tailLimit;

    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    // Tail frames wait here until a later loud sample, or the final hold, shows they belong to the
    // output.
    std::vector<float> pendingLeft, pendingRight; // tail frames not yet known to belong to the output
    // pendingStart is the output frame index of pendingLeft[0]; lastLoudEnd is one past the last
    // sample at or above the threshold.
    juce::int64 pendingStart = inFrames, lastLoudEnd = 0;
    juce::int64 ticks = 0;

    // Emits pending frames up to upTo, never more than are held. For example, with pendingStart
    // 480000, 1024 frames pending and upTo 480300, it emits 300 and moves pendingStart to 480300.
    // If upTo is at or before pendingStart, nothing is emitted.
    auto flushPending = [&] (juce::int64 upTo)
    {
        const auto count = (int) std::min<juce::int64> ((juce::int64) pendingLeft.size(), upTo - pendingStart);
        if (count <= 0)
            return;
        onOutput (pendingLeft.data(), pendingRight.data(), count);
        pendingLeft.erase (pendingLeft.begin(), pendingLeft.begin() + count);
        pendingRight.erase (pendingRight.begin(), pendingRight.begin() + count);
        pendingStart += count;
    };

    for (juce::int64 position = 0; position < end;)
    {
        // For example, with 1000 input frames and a block of 512, the input runs as 512 then 488.
        // Tail blocks then stop at lastLoudEnd + quiet or at end, whichever comes first.
        auto n = std::min<juce::int64> (block, end - position);
        // With an automatic tail, stop exactly where the quiet has lasted long enough; the last
        // block of the input ends with the input, so no block looks past that point.
        if (autoTail && position < inFrames)
            n = std::min (n, inFrames - position);
        else if (autoTail)
            n = std::min (n, lastLoudEnd + quiet - position);
        // The quiet has already lasted long enough, so the tail is over.
        if (n <= 0)
            break;
        const int count = (int) n;
        buffer.setSize (2, count, false, false, true);
        buffer.clear();
        // How many frames of this block come from the file; the rest of the block stays cleared
        // and feeds the tail.
        const int fromFile = (int) std::clamp<juce::int64> (inFrames - position, 0, count);
        if (fromFile > 0)
        {
            input.read (buffer, fromFile);
            // A mono file is copied to the right channel, so the processor and both meters see it
            // on both sides.
            if (input.channels() == 1)
                buffer.copyFrom (1, 0, buffer, 0, 0, fromFile);
            onInput (buffer.getReadPointer (0), buffer.getReadPointer (1), fromFile);
        }

        const auto start = juce::Time::getHighResolutionTicks();
        processor.processBlock (buffer, midi);
        ticks += juce::Time::getHighResolutionTicks() - start;

        const float* left = buffer.getReadPointer (0);
        const float* right = buffer.getReadPointer (1);
        if (! autoTail)
            onOutput (left, right, count);
        else
        {
            // Scans backwards, so the first loud sample found is the last one in the block.
            for (int i = count; --i >= 0;)
                if (std::abs (left[i]) >= tailThreshold || std::abs (right[i]) >= tailThreshold)
                {
                    lastLoudEnd = position + i + 1;
                    break;
                }
            // Frames from the input always go into the output. Tail frames wait in the pending
            // buffers.
            onOutput (left, right, fromFile);
            pendingLeft.insert (pendingLeft.end(), left + fromFile, left + count);
            pendingRight.insert (pendingRight.end(), right + fromFile, right + count);
            // Releases the tail up to the last loud sample. If that is still inside the input,
            // nothing tail-related is released, so the output never ends before the input.
            flushPending (lastLoudEnd);
        }
        position += n;
        work += n;
    }
    if (autoTail)
        flushPending (lastLoudEnd + hold);

    PassResult result;
    // With an automatic tail, the output length is however far pending frames were released.
    result.outputFrames = autoTail ? pendingStart : end;
    result.processSeconds = juce::Time::highResolutionTicksToSeconds (ticks);
    processor.setPlayHead (nullptr);
    return result;
}

// WAV is also the fallback for any value the switch does not name.
std::unique_ptr<juce::AudioFormat> makeFormat (OutputFormat f)
{
    switch (f)
    {
        case OutputFormat::flac: return std::make_unique<juce::FlacAudioFormat>();
        case OutputFormat::aiff: return std::make_unique<juce::AiffAudioFormat>();
        case OutputFormat::wav: break;
    }
    return std::make_unique<juce::WavAudioFormat>();
}

juce::String aiffTooLarge (const juce::File& output)
{
    return "cannot write " + quoted (output) + ": AIFF cannot hold more than 2 GiB of audio; write WAV or FLAC instead";
}

/** A JSON object on one line with numbers as a person writes them ("8.046", not
    "8.045999999999999"). */
class JsonLine
{
public:
    JsonLine& text (const char* key, const juce::String& value)
    {
        juce::String escaped;
        for (auto c : value)
        {
            if (c == '"' || c == '\\')
                escaped << '\\' << juce::String::charToString (c);
            else if (c < 0x20)
                escaped << "\\u" << juce::String::toHexString ((int) c).paddedLeft ('0', 4);
            else
                escaped << juce::String::charToString (c);
        }
        return raw (key, "\"" + escaped + "\"");
    }
    // Fixed decimals, then trailing zeros and a bare point trimmed. With 3 decimals, 8.045999…
    // gives "8.046" and 3.0 gives "3". "-0.00" trims to "-0" and becomes "0". NaN and infinity
    // become null.
    JsonLine& number (const char* key, double value, int decimals)
    {
        if (! std::isfinite (value))
            return raw (key, "null");
        char digits[64];
        std::snprintf (digits, sizeof (digits), "%.*f", decimals, value);
        juce::String s (digits);
        if (s.containsChar ('.'))
            s = s.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
        if (s == "-0")
            s = "0";
        return raw (key, s);
    }
    JsonLine& number (const char* key, const std::optional<double>& value, int decimals)
    {
        return value ? number (key, *value, decimals) : raw (key, "null");
    }
    juce::String toString() const { return "{" + fields.joinIntoString (", ") + "}"; }

private:
    JsonLine& raw (const char* key, const juce::String& value)
    {
        fields.add ("\"" + juce::String (key) + "\": " + value);
        return *this;
    }
    juce::StringArray fields;
};

// A positive value gets a leading +; zero and negative values get none.
juce::String dbText (double db) { return (db > 0.0 ? "+" : "") + juce::String (db, 2); }
} // namespace

juce::String RenderReport::toJson() const
{
    JsonLine j;
    j.text ("input", input.getFullPathName()).text ("output", output.getFullPathName());
    j.number ("sampleRate", sampleRate, 3);
    // Duration and tail are derived from frame counts and the rate, both rounded to 3 decimals.
    j.number ("seconds", (double) outputFrames / sampleRate, 3);
    j.number ("tailSeconds", (double) tailFrames / sampleRate, 3);
    j.number ("inputIntegratedLufs", in.integratedLufs, 2).number ("outputIntegratedLufs", out.integratedLufs, 2);
    j.number ("inputLoudnessRangeLu", in.rangeLu, 2).number ("outputLoudnessRangeLu", out.rangeLu, 2);
    j.number ("inputShortTermMaxLufs", in.shortTermMaxLufs, 2).number ("outputShortTermMaxLufs", out.shortTermMaxLufs, 2);
    j.number ("inputTruePeakDbtp", in.truePeakDbtp, 2).number ("outputTruePeakDbtp", out.truePeakDbtp, 2);
    j.number ("inputPeakDbfs", in.samplePeakDbfs, 2).number ("outputPeakDbfs", out.samplePeakDbfs, 2);
    j.number ("samplesOverFullScale", (double) oversFullScale, 0);
    j.number ("normalizeGainDb", normalizeGainDb, 2);
    j.number ("speed", speed, 1);
    return j.toString();
}

juce::String RenderReport::clippingWarning() const
{
    // No samples over full scale means an empty string: no warning.
    if (oversFullScale == 0)
        return {};
    const auto what = juce::String (oversFullScale) + " sample" + (oversFullScale == 1 ? "" : "s") + " over full scale (peak "
                      + dbText (out.samplePeakDbfs.value_or (0.0)) + " dBFS)";
    // A 32-bit file is float, so overs survive in it; any other depth clips them in the file.
    const auto kept = bits == 32 ? ", kept in 32-bit float but clipped by anything that plays or converts it"
                                 : ", clipped in the " + juce::String (bits) + "-bit " + formatName (format).toUpperCase() + " file";
    return "warning: " + quoted (output) + ": " + what + kept + "; --normalize -1 lowers the whole file to a -1 dBFS peak";
}

RenderJob::RenderJob (juce::File in, OutputTarget out, OutputFormat f, int b)
    : input (std::move (in)), output (std::move (out)), format (f), bits (b)
{
}

// Opens the input only to learn its rate, length and channels; AudioInput throws for a bad file.
// The AIFF limit is checked against the fixed tail only; an automatic tail counts as 0 here and is
// caught while writing.
void RenderJob::check (const RenderOptions& options)
{
    const AudioInput file (input);
    sampleRate = file.sampleRate();
    inputFrames = file.frames();
    channels = file.channels();
    const auto frames = inputFrames + (juce::int64) std::llround (options.tailSeconds.value_or (0.0) * sampleRate);
    // Two channels at bits/8 bytes each: 16-bit audio takes 4 bytes per frame.
    if (format == OutputFormat::aiff && frames * 2 * (bits / 8) > maxAiffAudioBytes)
        throw RenderError (aiffTooLarge (output.requested));
}

juce::int64 RenderJob::expectedWork (const RenderOptions& options) const
{
    // Expected work for the progress bar: one full read of the input plus the fixed tail for each
    // pass. An automatic tail is not counted, which is why the bar holds at 99%.
    return passesFor (options) * (inputFrames + (juce::int64) std::llround (options.tailSeconds.value_or (0.0) * sampleRate));
}

RenderReport RenderJob::run (std::vector<std::unique_ptr<KestoProcessor>>& processors, const RenderOptions& options,
                             std::atomic<juce::int64>& work) const
{
    // The front processor runs the peak pass; the back one renders the written output.
    jassert ((int) processors.size() == passesFor (options));
    RenderReport report;
    report.input = input;
    report.output = output.requested;
    report.format = format;
    report.bits = bits;

    // gain stays 1 unless normalizing. For example, a peak of 0.5 (≈ -6.02 dBFS) with a -1 target
    // gives +5.02 dB, about ×1.78. An all-silent first pass leaves the gain at 1 and
    // normalizeGainDb unset.
    float gain = 1.0f;
    if (options.normalizeDbfs)
    {
        // First pass: the peak only. The processor renders the same samples every time.
        AudioInput file (input);
        float peak = 0.0f;
        renderPass (*processors.front(), file, options, [] (const float*, const float*, int) {},
                    [&peak] (const float* l, const float* r, int n)
                    {
                        for (int i = 0; i < n; ++i)
                            peak = std::max ({ peak, std::abs (l[i]), std::abs (r[i]) });
                    },
                    work);
        if (peak > 0.0f)
        {
            report.normalizeGainDb = *options.normalizeDbfs - 20.0 * std::log10 ((double) peak);
            gain = (float) std::pow (10.0, *report.normalizeGainDb / 20.0);
        }
    }

    // A fresh reader for the output pass.
    AudioInput file (input);
    report.sampleRate = file.sampleRate();
    const auto audioFormat = makeFormat (format);
    // From here on, any throw leaves the temporary file to be deleted by the destructor.
    PendingOutput temp (output);
    std::unique_ptr<juce::AudioFormatWriter> writer;
    {
        auto stream = std::make_unique<juce::FileOutputStream> (temp.file());
        if (! stream->openedOk())
            throw RenderError ("cannot write " + quoted (output.requested) + ": " + stream->getStatus().getErrorMessage());
        const int flacDefaultQuality = 5;
        writer.reset (audioFormat->createWriterFor (stream.get(), report.sampleRate, 2, bits, {},
                                               format == OutputFormat::flac ? flacDefaultQuality : 0));
        if (writer == nullptr)
            throw RenderError ("cannot write " + quoted (output.requested) + ": " + formatName (format).toUpperCase()
                               + " cannot hold " + juce::String (bits) + "-bit audio at " + juce::String (report.sampleRate) + " Hz");
        // The writer takes the stream only once it exists; before that, the unique_ptr closes the
        // stream on any throw.
        stream.release(); // now the writer's
    }

    LoudnessMeter inputMeter (report.sampleRate), outputMeter (report.sampleRate);
    // At 24 bits, a frame is 6 bytes, so about 357.9 million frames fit.
    const auto maxFrames = format == OutputFormat::aiff ? maxAiffAudioBytes / (2 * (bits / 8)) : INT64_MAX;
    std::vector<float> left, right;
    juce::int64 written = 0;
    const auto pass = renderPass (
        *processors.back(), file, options, [&] (const float* l, const float* r, int n) { inputMeter.add (l, r, n); },
        [&] (const float* l, const float* r, int n)
        {
            // Throwing mid-pass abandons the render, and the temporary file is deleted.
            if (written + n > maxFrames)
                throw RenderError (aiffTooLarge (output.requested));
            // Copies the frames because the gain is applied in place and the sink's pointers are
            // const.
            left.assign (l, l + n);
            right.assign (r, r + n);
            for (auto* channel : { &left, &right })
                for (auto& x : *channel)
                {
                    x *= gain;
                    // Overs are counted after the gain, so normalization can both add and remove
                    // them.
                    report.oversFullScale += std::abs (x) > 1.0f ? 1 : 0;
                }
            outputMeter.add (left.data(), right.data(), n);
            const float* samples[] { left.data(), right.data() };
            if (! writer->writeFromFloatArrays (samples, 2, n))
                throw RenderError ("cannot write " + quoted (output.requested) + ": the disk may be full");
            written += n;
        },
        work);

    report.outputFrames = pass.outputFrames;
    // Tail length is whatever the output holds beyond the input's frames.
    report.tailFrames = pass.outputFrames - file.frames();
    report.in = inputMeter.figures();
    report.out = outputMeter.figures();
    // Speed is seconds of audio per second of processBlock time; 60 s processed in 0.5 s gives
    // 120. It is 0 when no time was measured.
    report.speed = pass.processSeconds > 0.0 ? (double) pass.outputFrames / report.sampleRate / pass.processSeconds : 0.0;

    // Closing the writer must come before the size check, since the header and final data are
    // written on close.
    writer.reset(); // writes the header and closes the file
    // Uncompressed formats must hold at least every sample; a short file means a failed write.
    const auto minimumBytes = format == OutputFormat::flac ? 1 : report.outputFrames * 2 * (bits / 8);
    if (temp.file().getSize() < minimumBytes)
        throw RenderError ("cannot write " + quoted (output.requested) + ": the disk may be full");
    // Commit comes last, so a failure anywhere above leaves the destination untouched.
    temp.commit();
    return report;
}
