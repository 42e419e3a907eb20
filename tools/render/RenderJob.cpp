// RenderJob: read, process in host-sized blocks, write to a temporary file, move into place.
#include "RenderJob.h"

#include <atomic>
#include <cmath>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace
{
juce::String quoted (const juce::File& f) { return "'" + f.getFullPathName() + "'"; }

// The temporary file being written, for the signal handler (which may only call unlink).
char pendingTemp[4096] {};
std::atomic<bool> hasPendingTemp { false };

extern "C" void removeTempAndExit (int signalNumber)
{
    if (hasPendingTemp.load())
        ::unlink (pendingTemp);
    ::_exit (128 + signalNumber);
}

/** The temporary output beside the target; deleted unless committed. */
class TempOutput
{
public:
    explicit TempOutput (const juce::File& target)
        : file (target.getSiblingFile ("." + target.getFileName() + ".kesto-render-"
                                       + juce::String::toHexString (juce::Random::getSystemRandom().nextInt()) + ".tmp"))
    {
        const auto path = file.getFullPathName().toStdString();
        if (path.size() < sizeof (pendingTemp))
        {
            std::memcpy (pendingTemp, path.c_str(), path.size() + 1);
            hasPendingTemp.store (true);
        }
    }
    ~TempOutput()
    {
        if (! committed)
            file.deleteFile();
        hasPendingTemp.store (false);
    }
    /** rename() over the target: readers see the old file or the whole new one. */
    bool commitTo (const juce::File& target)
    {
        committed = file.replaceFileIn (target);
        return committed;
    }

    const juce::File file;

private:
    bool committed = false;
};

/** A tempo for the LFOs and REBOTE; not playing, so the LFOs run free. */
struct TempoPlayHead final : juce::AudioPlayHead
{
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

/** By extension first, then by content, so a ".wave" or misnamed file still opens. */
std::unique_ptr<juce::AudioFormatReader> openReader (juce::AudioFormatManager& formats, const juce::File& file)
{
    if (std::unique_ptr<juce::AudioFormatReader> reader { formats.createReaderFor (file) })
        return reader;
    return std::unique_ptr<juce::AudioFormatReader> (formats.createReaderFor (std::make_unique<juce::FileInputStream> (file)));
}

juce::AudioFormat* formatFor (juce::AudioFormatManager& formats, OutputFormat f)
{
    return formats.findFormatForFileExtension (formatExtension (f));
}

juce::var roundedOrNull (float linear)
{
    if (! (linear > 0.0f))
        return {};
    return std::round (2000.0 * std::log10 ((double) linear)) / 100.0;
}
} // namespace

juce::String RenderReport::toJson() const
{
    auto* o = new juce::DynamicObject();
    juce::var json (o);
    o->setProperty ("input", input.getFullPathName());
    o->setProperty ("output", output.getFullPathName());
    o->setProperty ("sampleRate", sampleRate);
    o->setProperty ("seconds", std::round (1000.0 * (double) outputFrames / sampleRate) / 1000.0);
    o->setProperty ("inputPeakDbfs", roundedOrNull (inputPeak));
    o->setProperty ("outputPeakDbfs", roundedOrNull (outputPeak));
    o->setProperty ("loudnessLufs", std::round (100.0 * loudness) / 100.0);
    o->setProperty ("speed", std::round (10.0 * speed) / 10.0);
    return juce::JSON::toString (json, true, 6); // short numbers: 70.9, not 70.90000000000001
}

RenderJob::RenderJob (juce::File in, juce::File out, OutputFormat f, int b)
    : input (std::move (in)), output (std::move (out)), format (f), bits (b)
{
}

juce::int64 RenderJob::check (juce::AudioFormatManager& formats)
{
    if (! input.existsAsFile())
        throw RenderError ("cannot read " + quoted (input) + ": " + (input.isDirectory() ? "it is a folder" : "no such file"));
    const auto reader = openReader (formats, input);
    if (reader == nullptr)
        throw RenderError ("cannot read " + quoted (input) + ": not a readable WAV, FLAC or AIFF file");
    if (reader->numChannels < 1 || reader->numChannels > 2)
        throw RenderError ("cannot render " + quoted (input) + ": it has " + juce::String (reader->numChannels)
                           + " channels; KESTO takes mono or stereo");
    if (! (reader->sampleRate >= 1000.0 && reader->sampleRate <= 768000.0))
        throw RenderError ("cannot render " + quoted (input) + ": unsupported sample rate "
                           + juce::String (reader->sampleRate));
    sampleRate = reader->sampleRate;
    inputFrames = std::max<juce::int64> (0, reader->lengthInSamples);
    inputChannels = (int) reader->numChannels;
    return inputFrames;
}

juce::int64 RenderJob::outputFrames (double tailSeconds) const
{
    return inputFrames + (juce::int64) std::llround (tailSeconds * sampleRate);
}

RenderReport RenderJob::run (juce::AudioFormatManager& formats, const SoundSettings& settings,
                             const RenderOptions& options, const std::function<void (juce::int64)>& progress)
{
    check (formats); // the file may have changed since it was first checked
    const auto reader = openReader (formats, input);
    if (reader == nullptr)
        throw RenderError ("cannot read " + quoted (input));

    auto processor = std::make_unique<KestoProcessor>();
    settings.applyTo (*processor);
    if (inputChannels == 1)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::mono());
        layout.outputBuses.add (juce::AudioChannelSet::stereo());
        if (! processor->setBusesLayout (layout))
            throw RenderError ("cannot render " + quoted (input) + ": mono input refused");
    }
    std::unique_ptr<TempoPlayHead> playHead;
    if (options.bpm)
    {
        playHead = std::make_unique<TempoPlayHead> (*options.bpm);
        processor->setPlayHead (playHead.get());
    }
    const int block = options.blockSize;
    processor->setRateAndBufferSizeDetails (sampleRate, block);
    processor->prepareToPlay (sampleRate, block);

    auto* audioFormat = formatFor (formats, format);
    jassert (audioFormat != nullptr);
    TempOutput temp (output);
    std::unique_ptr<juce::AudioFormatWriter> writer;
    {
        auto stream = std::make_unique<juce::FileOutputStream> (temp.file);
        if (! stream->openedOk())
            throw RenderError ("cannot write " + quoted (output) + ": " + stream->getStatus().getErrorMessage());
        const int flacDefaultQuality = 5;
        writer.reset (audioFormat->createWriterFor (stream.get(), sampleRate, 2, bits, {},
                                                    format == OutputFormat::flac ? flacDefaultQuality : 0));
        if (writer == nullptr)
            throw RenderError ("cannot write " + quoted (output) + ": " + formatName (format).toUpperCase()
                               + " cannot hold " + juce::String (bits) + "-bit audio at "
                               + juce::String (sampleRate) + " Hz");
        stream.release(); // now the writer's
    }

    RenderReport report;
    report.input = input;
    report.output = output;
    report.sampleRate = sampleRate;
    report.outputFrames = outputFrames (options.tailSeconds);

    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    const auto& published = processor->getPublished();
    juce::int64 ticks = 0;

    for (juce::int64 done = 0; done < report.outputFrames;)
    {
        const int n = (int) std::min<juce::int64> (block, report.outputFrames - done);
        buffer.setSize (2, n, false, false, true);
        buffer.clear();
        if (done < inputFrames)
        {
            const int fromFile = (int) std::min<juce::int64> (n, inputFrames - done);
            if (! reader->read (&buffer, 0, fromFile, done, true, true))
                throw RenderError ("cannot read " + quoted (input) + ": the file ends early or is damaged");
            if (inputChannels == 1)
                buffer.copyFrom (1, 0, buffer, 0, 0, fromFile);
        }

        const auto start = juce::Time::getHighResolutionTicks();
        processor->processBlock (buffer, midi);
        ticks += juce::Time::getHighResolutionTicks() - start;

        report.inputPeak = std::max (report.inputPeak, published.inputLevel.load());
        report.outputPeak = std::max (report.outputPeak, published.outputLevel.load());

        if (! writer->writeFromAudioSampleBuffer (buffer, 0, n))
            throw RenderError ("cannot write " + quoted (output) + ": the disk may be full");
        done += n;
        if (progress)
            progress (done);
    }
    report.loudness = published.loudness.load();
    const double seconds = juce::Time::highResolutionTicksToSeconds (ticks);
    report.speed = seconds > 0.0 ? (double) report.outputFrames / sampleRate / seconds : 0.0;

    writer.reset(); // writes the header and closes the file
    // Uncompressed formats must hold at least every sample; a short file means a failed write.
    const auto minimumBytes = format == OutputFormat::flac ? 1 : report.outputFrames * 2 * (bits / 8);
    if (temp.file.getSize() < minimumBytes)
        throw RenderError ("cannot write " + quoted (output) + ": the disk may be full");
    if (! temp.commitTo (output))
        throw RenderError ("cannot write " + quoted (output) + ": moving the finished file into place failed");
    return report;
}

void RenderJob::installInterruptCleanup()
{
    for (int s : { SIGINT, SIGTERM, SIGHUP })
        std::signal (s, removeTempAndExit);
}
