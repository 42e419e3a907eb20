// Where a rendered file goes, and the temporary file it is written to first.
#pragma once

#include <juce_core/juce_core.h>

/** An output path, resolved once. A regular file (or a new name) is written to a hidden
    temporary file beside it and renamed over it when complete; a symbolic link is followed,
    so the file it names is replaced and the link stays; a character device or a FIFO
    (/dev/null, a pipe) gets the finished file copied into it, never renamed over. Anything
    else (a folder, a block device, a socket, a terminal) is refused. */
struct OutputTarget
{
    juce::File requested; // as the user named it
    juce::File real;      // the path written: links followed, folders resolved
    bool isStream = false;

    /** Throws RenderError for a target that cannot be written. */
    static OutputTarget resolve (const juce::File& requested);
};

/** Whether two paths name the same file: the same inode when both exist, else the same
    real path (links and "..", resolved). */
bool sameFile (const juce::File& a, const juce::File& b);
/** The path with every symbolic link and ".." resolved, as far as it exists. */
juce::File realPath (const juce::File& f);

/** The temporary file for one output; deleted unless committed, and on SIGINT, SIGTERM or
    SIGHUP (see installInterruptCleanup). Any thread. */
class PendingOutput
{
public:
    explicit PendingOutput (const OutputTarget& target);
    ~PendingOutput();
    PendingOutput (const PendingOutput&) = delete;
    PendingOutput& operator= (const PendingOutput&) = delete;

    const juce::File& file() const noexcept { return temp; }
    /** Moves (or, for a stream, copies) the finished file into place; throws RenderError. */
    void commit();

    /** Makes SIGINT, SIGTERM and SIGHUP delete every pending temporary file before exit. */
    static void installInterruptCleanup();

private:
    const OutputTarget target;
    const juce::File temp;
    int slot = -1;
    bool committed = false;
};
