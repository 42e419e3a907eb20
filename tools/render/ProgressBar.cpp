// ProgressBar: elapsed-time gate, redraw rate limit and the bar itself.
#include "ProgressBar.h"

#include <cstdio>
#include <unistd.h>

namespace
{
double now() { return juce::Time::getMillisecondCounterHiRes() / 1000.0; }
} // namespace

ProgressBar::ProgressBar (juce::int64 totalFrames)
    : total (std::max<juce::int64> (1, totalFrames)), enabled (::isatty (STDERR_FILENO) == 1), startTime (now())
{
}

ProgressBar::~ProgressBar() { finish(); }

void ProgressBar::update (juce::int64 framesDone, const juce::String& label)
{
    const double t = now();
    if (! enabled || t - startTime <= 1.0 || t - lastDraw < 0.1)
        return;
    lastDraw = t;
    drawn = true;

    constexpr int width = 30;
    const double fraction = juce::jlimit (0.0, 1.0, (double) framesDone / (double) total);
    const int filled = (int) (fraction * width);
    juce::String bar = juce::String::repeatedString ("#", filled) + juce::String::repeatedString ("-", width - filled);
    const auto line = "\r[" + bar + "] " + juce::String ((int) (fraction * 100.0)).paddedLeft (' ', 3) + "%  "
                      + label.substring (0, 40);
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
