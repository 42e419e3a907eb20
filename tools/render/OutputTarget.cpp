// OutputTarget and PendingOutput: resolving targets, temporary files, rename or copy into place.
#include "OutputTarget.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#include "RenderOptions.h"

namespace
{
juce::String quoted (const juce::File& f) { return "'" + f.getFullPathName() + "'"; }
juce::String errorText (int error) { return juce::String (std::strerror (error)).toLowerCase(); }

// The temporary files being written, for the signal handler (which may only call unlink).
constexpr int maxPending = 256;
// Fixed static arrays, so the signal handler reads them without allocating or locking. slotTaken
// reserves a slot; slotArmed tells the handler the path in it is complete.
char pendingPaths[maxPending][PATH_MAX] {};
std::atomic<bool> slotTaken[maxPending] {};
std::atomic<bool> slotArmed[maxPending] {};

// Unlinks every armed path, then exits at once with 128 plus the signal number, so SIGINT (2)
// exits with 130. It uses only unlink and _exit.
extern "C" void removePendingAndExit (int signalNumber)
{
    for (int i = 0; i < maxPending; ++i)
        if (slotArmed[i].load())
            ::unlink (pendingPaths[i]);
    ::_exit (128 + signalNumber);
}

// The compare-exchange lets only one thread win each slot. The path is copied before the slot is
// armed, so the handler never sees a half-written path. A path of PATH_MAX or more, or all 256
// slots in use, gives -1: the file is then not removed on a signal, though the destructor still
// deletes it.
int claimSlot (const juce::File& f)
{
    const auto path = f.getFullPathName().toStdString();
    if (path.size() >= PATH_MAX)
        return -1;
    for (int i = 0; i < maxPending; ++i)
    {
        bool expected = false;
        if (slotTaken[i].compare_exchange_strong (expected, true))
        {
            std::memcpy (pendingPaths[i], path.c_str(), path.size() + 1);
            slotArmed[i].store (true);
            return i;
        }
    }
    return -1;
}

// Disarms before freeing the slot, so the handler cannot unlink a path that a new claim is
// overwriting; -1 is ignored.
void releaseSlot (int slot)
{
    if (slot < 0)
        return;
    slotArmed[slot].store (false);
    slotTaken[slot].store (false);
}

// The suffix is 64 random bits in hex, built from two 32-bit draws, so workers naming files at the
// same moment do not collide. For a file target the temporary file is a hidden sibling,
// ".name.kesto-render-<hex>.tmp", in the same folder, so the final rename stays on one filesystem.
juce::File temporaryFileFor (const OutputTarget& target)
{
    thread_local std::random_device entropy; // workers name their files at the same time
    const auto suffix = ".kesto-render-" + juce::String::toHexString ((juce::int64) entropy() << 32 | entropy()) + ".tmp";
    if (target.isStream) // /dev is no place for a temporary file
        return juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("kesto-render" + suffix);
    return target.real.getSiblingFile ("." + target.real.getFileName() + suffix);
}

/** Copies a finished file into a device or FIFO opened for writing only: nothing created,
    truncated or renamed. */
void copyInto (const juce::File& from, const juce::File& to)
{
    // Neither open uses O_CREAT or O_TRUNC, so a destination that has vanished fails instead of
    // becoming a new regular file.
    const int in = ::open (from.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        throw RenderError ("cannot write " + quoted (to) + ": " + errorText (errno));
    const int out = ::open (to.getFullPathName().toRawUTF8(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (out < 0)
    {
        const int e = errno;
        ::close (in);
        throw RenderError ("cannot write " + quoted (to) + ": " + errorText (e));
    }
    // Checks the descriptor actually opened, not the path that was resolved earlier, since the
    // path may now name a regular file, a folder or a block device.
    struct stat info {};
    ::fstat (out, &info);
    juce::String failure;
    if (S_ISREG (info.st_mode) || S_ISDIR (info.st_mode) || S_ISBLK (info.st_mode))
        failure = "it is no longer a device or a pipe";
    std::vector<char> chunk (1 << 16);
    while (failure.isEmpty())
    {
        const auto n = ::read (in, chunk.data(), chunk.size());
        // A read interrupted by a signal is retried; any other error ends the copy.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
        {
            failure = errorText (errno);
            break;
        }
        if (n == 0)
            break;
        // The inner loop writes until the whole chunk is out, since write may take only part of
        // it. A write of 0 bytes counts as a failure so the loop cannot spin.
        for (ssize_t done = 0; done < n && failure.isEmpty();)
        {
            const auto w = ::write (out, chunk.data() + done, (size_t) (n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                failure = w < 0 ? errorText (errno) : juce::String ("nothing could be written");
            else
                done += w;
        }
    }
    ::close (in);
    // A close error is reported only when nothing failed earlier, so the first failure is the one
    // shown.
    if (::close (out) != 0 && failure.isEmpty())
        failure = errorText (errno);
    if (failure.isNotEmpty())
        throw RenderError ("cannot write " + quoted (to) + ": " + failure);
}
} // namespace

// For example, with /a/b existing and /a/b/new/out.wav not, rest becomes [new, out.wav], /a/b is
// resolved, and the two names are appended. If realpath fails, the existing ancestor is used
// unresolved.
juce::File realPath (const juce::File& f)
{
    // The longest existing ancestor resolved, the rest appended as given.
    juce::StringArray rest;
    auto existing = f;
    while (! existing.exists() && existing.getParentDirectory() != existing)
    {
        rest.insert (0, existing.getFileName());
        existing = existing.getParentDirectory();
    }
    char resolved[PATH_MAX];
    juce::File result = ::realpath (existing.getFullPathName().toRawUTF8(), resolved) != nullptr
                            ? juce::File (juce::String::fromUTF8 (resolved))
                            : existing;
    for (const auto& part : rest)
        result = result.getChildFile (part);
    return result;
}

// Compares device and inode when both paths exist; otherwise it falls back to comparing the
// resolved paths.
bool sameFile (const juce::File& a, const juce::File& b)
{
    struct stat sa {}, sb {};
    if (::stat (a.getFullPathName().toRawUTF8(), &sa) == 0 && ::stat (b.getFullPathName().toRawUTF8(), &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    return realPath (a) == realPath (b);
}

// stat follows links, so a link to a device or a FIFO is treated as that stream. A path that does
// not exist skips the whole block.
OutputTarget OutputTarget::resolve (const juce::File& requested)
{
    OutputTarget t;
    t.requested = requested;
    t.real = realPath (requested);

    struct stat info {};
    if (::stat (t.real.getFullPathName().toRawUTF8(), &info) == 0)
    {
        if (S_ISDIR (info.st_mode))
            throw RenderError ("cannot write " + quoted (requested) + ": it is a folder");
        if (S_ISCHR (info.st_mode) || S_ISFIFO (info.st_mode))
        {
            // A terminal would only show the bytes of a sound file.
            const int fd = ::open (t.real.getFullPathName().toRawUTF8(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
            const bool terminal = fd >= 0 && ::isatty (fd) == 1;
            if (fd >= 0)
                ::close (fd);
            if (terminal)
                throw RenderError ("cannot write " + quoted (requested) + ": it is a terminal");
            t.isStream = true;
            return t;
        }
        if (! S_ISREG (info.st_mode))
            throw RenderError ("cannot write " + quoted (requested) + ": it is not a file, a pipe or a character device");
    }

    // stat failed but lstat finds a link, so the link names nothing.
    if (::lstat (t.real.getFullPathName().toRawUTF8(), &info) == 0 && S_ISLNK (info.st_mode))
        throw RenderError ("cannot write " + quoted (requested) + ": it is a link to a missing file");

    // A new file needs an existing, writable parent folder for both the temporary file and the
    // rename.
    const auto folder = t.real.getParentDirectory();
    if (! folder.isDirectory())
        throw RenderError ("cannot write " + quoted (requested) + ": folder " + quoted (folder) + " does not exist");
    if (! folder.hasWriteAccess())
        throw RenderError ("cannot write " + quoted (requested) + ": no permission to write in " + quoted (folder));
    return t;
}

// slot may be -1; the object still works, but its file is then not covered by the signal cleanup.
PendingOutput::PendingOutput (const OutputTarget& t) : target (t), temp (temporaryFileFor (t))
{
    slot = claimSlot (temp);
}

// For a stream the temporary file is always deleted, because commit only copied it. For a file it
// is deleted only if it was never renamed away.
PendingOutput::~PendingOutput()
{
    if (! committed || target.isStream)
        temp.deleteFile();
    releaseSlot (slot);
}

void PendingOutput::commit()
{
    if (target.isStream)
    {
        copyInto (temp, target.real);
        committed = true;
        return;
    }
    // rename() replaces only a regular file: readers see the old file or the whole new one.
    struct stat info {};
    // lstat does not follow a link, so a link, folder or device now at the real path is refused. A
    // path that is still missing is allowed.
    if (::lstat (target.real.getFullPathName().toRawUTF8(), &info) == 0 && ! S_ISREG (info.st_mode))
        throw RenderError ("cannot write " + quoted (target.requested) + ": it changed into something that is not a file");
    // rename moves the temporary file over the real path in a single step.
    if (::rename (temp.getFullPathName().toRawUTF8(), target.real.getFullPathName().toRawUTF8()) != 0)
        throw RenderError ("cannot write " + quoted (target.requested) + ": moving the finished file into place failed ("
                           + errorText (errno) + ")");
    committed = true;
}

// Installed handlers are process-wide. With SIGPIPE ignored, a write to a closed pipe fails with
// EPIPE and copyInto reports it.
void PendingOutput::installInterruptCleanup()
{
    for (int s : { SIGINT, SIGTERM, SIGHUP })
        std::signal (s, removePendingAndExit);
    std::signal (SIGPIPE, SIG_IGN); // a reader that goes away is an error to report, not a crash
}
