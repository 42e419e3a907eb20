// A one-line progress bar on stderr, shown only on a terminal and only for long work.
#pragma once

#include <juce_core/juce_core.h>

/** Draws nothing until the work has run for more than a second, and nothing at all when
    stderr is not a terminal (pipes and logs stay clean). Message thread. */
class ProgressBar
{
public:
    /** totalFrames: the expected work of every file together; totalFiles: the files to render. */
    ProgressBar (juce::int64 totalFrames, int totalFiles);
    ~ProgressBar();

    /** framesDone: across all files so far; label: what is being worked on. */
    void update (juce::int64 framesDone, int filesDone, const juce::String& label);
    /** Erases the bar (if one was drawn). */
    void finish();

private:
    const juce::int64 total;
    const int files;
    const bool enabled;
    const double startTime;
    double lastDraw = 0.0;
    bool drawn = false;
};
