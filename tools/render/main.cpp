// kesto-render: runs audio files through the KESTO processor, with no window.
#include <cstdio>
#include <iostream>

#include "ProgressBar.h"
#include "RenderJob.h"
#include "RenderOptions.h"
#include "SoundSettings.h"

namespace
{
juce::String quoted (const juce::File& f) { return "'" + f.getFullPathName() + "'"; }

void checkWritableFolder (const juce::File& target)
{
    const auto folder = target.getParentDirectory();
    if (! folder.isDirectory())
        throw RenderError ("cannot write " + quoted (target) + ": folder " + quoted (folder) + " does not exist");
    if (! folder.hasWriteAccess())
        throw RenderError ("cannot write " + quoted (target) + ": no permission to write in " + quoted (folder));
    if (target.isDirectory())
        throw RenderError ("cannot write " + quoted (target) + ": it is a folder");
}

/** One job per input, every input and output checked before anything is written. */
std::vector<RenderJob> planJobs (const RenderOptions& options, juce::AudioFormatManager& formats,
                                 juce::int64& totalFrames)
{
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto outputPath = cwd.getChildFile (options.output);
    const bool severalInputs = options.inputs.size() > 1;

    if (severalInputs && outputPath.existsAsFile())
        throw RenderError ("with several inputs the output must be a folder, but " + quoted (outputPath) + " is a file");
    // One input and an existing folder: the file goes into the folder, named after the input.
    const bool intoFolder = severalInputs || outputPath.isDirectory();

    std::vector<RenderJob> jobs;
    juce::Array<juce::File> outputs;
    totalFrames = 0;
    for (const auto& name : options.inputs)
    {
        const auto input = cwd.getChildFile (name);
        auto format = options.resolvedFormat (intoFolder ? juce::File() : outputPath);
        const auto output = intoFolder ? outputPath.getChildFile (input.getFileNameWithoutExtension() + formatExtension (format))
                                       : outputPath;
        if (output == input)
            throw RenderError ("the output " + quoted (output) + " would overwrite its input");
        if (outputs.contains (output))
            throw RenderError ("two inputs would both write " + quoted (output));
        outputs.add (output);

        RenderJob job (input, output, format, options.resolvedBits (format));
        job.check (formats);
        totalFrames += job.outputFrames (options.tailSeconds);
        jobs.push_back (std::move (job));
    }

    if (severalInputs && ! outputPath.isDirectory())
        if (const auto made = outputPath.createDirectory(); made.failed())
            throw RenderError ("cannot create the output folder " + quoted (outputPath) + ": " + made.getErrorMessage());
    for (const auto& output : outputs)
        checkWritableFolder (output);
    return jobs;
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
        std::fputs (SoundSettings::presetListing (probe).toRawUTF8(), stdout);
        return 0;
    }

    const auto settings = SoundSettings::resolve (options, probe);
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    juce::int64 totalFrames = 0;
    auto jobs = planJobs (options, formats, totalFrames);

    RenderJob::installInterruptCleanup();
    ProgressBar progress (totalFrames);
    juce::int64 framesBefore = 0;
    for (auto& job : jobs)
    {
        const auto label = job.getInput().getFileName();
        const auto report = job.run (formats, settings, options,
                                     [&] (juce::int64 done) { progress.update (framesBefore + done, label); });
        framesBefore += report.outputFrames;
        if (options.report)
        {
            progress.finish();
            std::fputs ((report.toJson() + "\n").toRawUTF8(), stdout);
            std::fflush (stdout);
        }
    }
    progress.finish();
    return 0;
}
} // namespace

int main (int argc, char* argv[])
{
    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    try
    {
        return run (arguments);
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
