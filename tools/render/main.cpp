// kesto-render: runs audio files through the KESTO processor, with no window.
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>

#include "ProgressBar.h"
#include "RenderJob.h"
#include "RenderOptions.h"
#include "SoundSettings.h"

namespace
{
juce::String quoted (const juce::File& f) { return "'" + f.getFullPathName() + "'"; }

/** One input: a job ready to render, or the reason it cannot be. */
struct PlannedFile
{
    juce::File input, output;
    std::optional<RenderJob> job;
    juce::String error;
};

/** One entry per input, in order. Problems of the command as a whole (an output that cannot be
    written, two inputs on one output, an output that is its own input) throw before anything
    is written; a problem with one input only marks that file. */
std::vector<PlannedFile> planFiles (const RenderOptions& options)
{
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto outputPath = cwd.getChildFile (options.output);
    const bool severalInputs = options.inputs.size() > 1;
    const bool namedAsFolder = options.output.endsWithChar ('/');

    if ((severalInputs || namedAsFolder) && outputPath.existsAsFile())
        throw RenderError ((severalInputs ? "with several inputs the output must be a folder, but " : "the output ")
                           + quoted (outputPath) + " is a file");
    // An existing folder, or a name ending in '/', means "write into this folder".
    const bool intoFolder = severalInputs || namedAsFolder || outputPath.isDirectory();

    std::vector<PlannedFile> files;
    juce::Array<juce::File> realOutputs;
    for (const auto& name : options.inputs)
    {
        PlannedFile f;
        f.input = cwd.getChildFile (name);
        const auto format = options.resolvedFormat (intoFolder ? juce::File() : outputPath);
        f.output = intoFolder ? outputPath.getChildFile (f.input.getFileNameWithoutExtension() + formatExtension (format))
                              : outputPath;
        // By real path and inode, so no link or second name lets an output replace its input.
        if (sameFile (f.output, f.input))
            throw RenderError ("the output " + quoted (f.output) + " would overwrite its input");
        const auto real = realPath (f.output);
        if (realOutputs.contains (real))
            throw RenderError ("two inputs would both write " + quoted (f.output));
        realOutputs.add (real);
        files.push_back (std::move (f));
    }

    if (intoFolder && ! outputPath.isDirectory())
        if (const auto made = outputPath.createDirectory(); made.failed())
            throw RenderError ("cannot create the output folder " + quoted (outputPath) + ": " + made.getErrorMessage());

    for (auto& f : files)
    {
        const auto format = options.resolvedFormat (intoFolder ? juce::File() : outputPath);
        RenderJob job (f.input, OutputTarget::resolve (f.output), format, options.resolvedBits (format));
        try
        {
            job.check (options);
            f.job = std::move (job);
        }
        catch (const RenderError& e)
        {
            f.error = e.what();
        }
    }
    return files;
}

/** Renders the planned files, one per worker thread, and prints every file's outcome in input
    order. Processors are built, set up and destroyed on this (the message) thread; the workers
    only prepare and run them, as a host's audio thread would. Returns the number of failures. */
int renderAll (std::vector<PlannedFile>& files, const SoundSettings& settings, const RenderOptions& options)
{
    struct Slot
    {
        std::vector<std::unique_ptr<KestoProcessor>> processors;
        std::atomic<juce::int64> work { 0 };
        std::optional<RenderReport> report;
        juce::String error;
        bool finished = false;
    };
    const auto count = files.size();
    std::vector<Slot> slots (count);
    std::vector<size_t> renderable;
    juce::int64 totalWork = 0;
    for (size_t i = 0; i < count; ++i)
    {
        if (files[i].job)
        {
            renderable.push_back (i);
            totalWork += files[i].job->expectedWork (options);
        }
        else
        {
            slots[i].error = files[i].error;
            slots[i].finished = true;
        }
    }

    const auto cores = (int) std::max (1u, std::thread::hardware_concurrency());
    const int workers = (int) std::min<size_t> ((size_t) (options.jobs > 0 ? options.jobs : cores), renderable.size());

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<size_t> ready, done;
    bool closing = false;

    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w)
        threads.emplace_back ([&]
        {
            for (;;)
            {
                size_t i = 0;
                {
                    std::unique_lock lock (mutex);
                    changed.wait (lock, [&] { return closing || ! ready.empty(); });
                    if (ready.empty())
                        return;
                    i = ready.front();
                    ready.pop_front();
                }
                auto& slot = slots[i];
                try
                {
                    slot.report = files[i].job->run (slot.processors, options, slot.work);
                }
                catch (const std::exception& e)
                {
                    slot.error = e.what();
                }
                std::lock_guard lock (mutex);
                done.push_back (i);
                changed.notify_all();
            }
        });

    ProgressBar progress (totalWork, (int) renderable.size());
    int failures = 0;
    size_t nextToPrint = 0, nextToStart = 0, filesDone = 0;
    int running = 0;

    auto printFinished = [&]
    {
        for (; nextToPrint < count && slots[nextToPrint].finished; ++nextToPrint)
        {
            auto& slot = slots[nextToPrint];
            progress.finish(); // lines go above a clean line; the bar comes back on its next update
            if (slot.report)
            {
                if (const auto warning = slot.report->clippingWarning(); warning.isNotEmpty())
                    std::fprintf (stderr, "kesto-render: %s\n", warning.toRawUTF8());
                if (options.report)
                    std::fprintf (stdout, "%s\n", slot.report->toJson().toRawUTF8());
            }
            else
            {
                ++failures;
                std::fprintf (stderr, "kesto-render: %s\n", slot.error.toRawUTF8());
                if (options.report)
                    std::fprintf (stdout, "{\"input\": %s, \"output\": %s, \"error\": %s}\n",
                                  juce::JSON::toString (files[nextToPrint].input.getFullPathName()).toRawUTF8(),
                                  juce::JSON::toString (files[nextToPrint].output.getFullPathName()).toRawUTF8(),
                                  juce::JSON::toString (slot.error).toRawUTF8());
            }
            std::fflush (stdout);
            std::fflush (stderr);
        }
    };

    while (filesDone < renderable.size() || nextToPrint < count)
    {
        // Keep every worker busy: build the next file's processors here, hand them over.
        while (running < workers && nextToStart < renderable.size())
        {
            const auto i = renderable[nextToStart++];
            auto& slot = slots[i];
            for (int pass = 0; pass < RenderJob::passesFor (options); ++pass)
            {
                auto processor = std::make_unique<KestoProcessor>();
                settings.applyTo (*processor);
                if (files[i].job->inputChannels() == 1)
                {
                    juce::AudioProcessor::BusesLayout layout;
                    layout.inputBuses.add (juce::AudioChannelSet::mono());
                    layout.outputBuses.add (juce::AudioChannelSet::stereo());
                    processor->setBusesLayout (layout);
                }
                slot.processors.push_back (std::move (processor));
            }
            std::lock_guard lock (mutex);
            ready.push_back (i);
            ++running;
            changed.notify_all();
        }

        std::deque<size_t> finishedNow;
        {
            std::unique_lock lock (mutex);
            changed.wait_for (lock, std::chrono::milliseconds (100), [&] { return ! done.empty(); });
            finishedNow.swap (done);
        }
        for (const auto i : finishedNow)
        {
            slots[i].processors.clear();
            slots[i].finished = true;
            --running;
            ++filesDone;
        }
        printFinished();

        juce::int64 work = 0;
        juce::StringArray current;
        for (const auto i : renderable)
        {
            work += slots[i].work.load();
            if (! slots[i].finished && slots[i].work.load() > 0)
                current.add (files[i].input.getFileName());
        }
        progress.update (work, (int) filesDone, current.joinIntoString (", "));
    }
    progress.finish();

    {
        std::lock_guard lock (mutex);
        closing = true;
        changed.notify_all();
    }
    for (auto& t : threads)
        t.join();
    return failures;
}

int run (const juce::StringArray& arguments)
{
    const auto options = RenderOptions::parse (arguments);
    if (options.help)
    {
        std::fputs (RenderOptions::usage().toRawUTF8(), stdout);
        return 0;
    }

    juce::ScopedJuceInitialiser_GUI juce; // the parameter tree needs a message manager; no window opens
    KestoProcessor probe;
    if (options.listPresets)
    {
        std::fputs (SoundSettings::presetListing().toRawUTF8(), stdout);
        return 0;
    }

    const auto settings = SoundSettings::resolve (options, probe);
    auto files = planFiles (options);
    PendingOutput::installInterruptCleanup();
    return renderAll (files, settings, options) > 0 ? 1 : 0;
}
} // namespace

int main (int argc, char* argv[])
{
    try
    {
        return run (RenderOptions::argumentsFrom (argc - 1, argv + 1));
    }
    catch (const RenderError& e)
    {
        std::fprintf (stderr, "kesto-render: %s\n", e.what());
        return e.exitCode;
    }
    catch (const std::exception& e)
    {
        std::fprintf (stderr, "kesto-render: %s\n", e.what());
        return 1;
    }
}
