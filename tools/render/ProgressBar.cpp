// ProgressBar: elapsed-time gate, redraw rate limit and the bar itself.
#include "ProgressBar.h"

#include <cstdio>
#include <unistd.h>

namespace
{
double now() { return juce::Time::getMillisecondCounterHiRes() / 1000.0; }
} // namespace

// total is at least 1 so the fraction never divides by zero. enabled is decided once, from whether
// stderr is a terminal.
ProgressBar::ProgressBar (juce::int64 totalFrames, int totalFiles)
    : total (std::max<juce::int64> (1, totalFrames)), files (totalFiles), enabled (::isatty (STDERR_FILENO) == 1), startTime (now())
{
}

ProgressBar::~ProgressBar() { finish(); }

void ProgressBar::update (juce::int64 framesDone, int filesDone, const juce::String& label)
{
    const double t = now();
    // Draws nothing during the first second, and at most once every 0.1 s after that.
    if (! enabled || t - startTime <= 1.0 || t - lastDraw < 0.1)
        return;
    lastDraw = t;
    drawn = true;

    constexpr int width = 30;
    // Tails found while rendering can make the work longer than expected: hold at 99% until done.
    const double fraction = filesDone >= files ? 1.0 : juce::jlimit (0.0, 0.99, (double) framesDone / (double) total);
    const int filled = (int) (fraction * width);
    juce::String bar = juce::String::repeatedString ("#", filled) + juce::String::repeatedString ("-", width - filled);
    auto line = "\r[" + bar + "] " + juce::String ((int) (fraction * 100.0)).paddedLeft (' ', 3) + "%";
    if (files > 1)
        line << "  " << filesDone << "/" << files << " files";
    // A label longer than 40 characters is cut to 37 plus "...", keeping it at 40.
    line << "  " << (label.length() > 40 ? label.substring (0, 37) + "..." : label);
    // \r returns to the start of the line and \033[K clears whatever an earlier, longer line left
    // behind.
    std::fprintf (stderr, "%s\033[K", line.toRawUTF8());
    std::fflush (stderr);
}

void ProgressBar::finish()
{
    if (drawn)
    {
        std::fprintf (stderr, "\r\033[K");
        std::fflush (stderr);
        drawn = false;
    }
}
