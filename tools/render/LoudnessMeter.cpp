// LoudnessMeter: libebur128 fed in 100 ms steps so the short-term maximum is read at 10 Hz.
#include "LoudnessMeter.h"

#include <cmath>
#include <ebur128.h>

namespace
{
// Turns an infinite or NaN figure, such as the -HUGE_VAL start values used below, into none, so a
// gated-out or never-read value is reported as missing rather than as a number.
std::optional<double> finiteOrNone (double v)
{
    if (! std::isfinite (v))
        return std::nullopt;
    return v;
}

// Casts the untyped state pointer back to libebur128's state type; every call into the library
// goes through this.
ebur128_state* meter (void* state) { return static_cast<ebur128_state*> (state); }

// Converts a linear peak to decibels, for example 0.5 gives 20·log10(0.5) ≈ -6.02. Zero, a
// negative value or NaN gives none, so silence has no peak figure rather than minus infinity.
std::optional<double> decibelsOrNone (double linear)
{
    if (! (linear > 0.0))
        return std::nullopt;
    return 20.0 * std::log10 (linear);
}
} // namespace

// The hop is 100 ms of frames, at least 1: at 44100 Hz it is 4410. untilNextRead starts at a full
// hop, so the first short-term read comes after the first 100 ms. The meter is always opened with
// two channels and an integer rate.
LoudnessMeter::LoudnessMeter (double sampleRate)
    : hop (std::max<juce::int64> (1, std::llround (sampleRate / 10.0))), untilNextRead (hop)
{
    state = ebur128_init (2, (unsigned long) std::llround (sampleRate),
                          EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_S | EBUR128_MODE_TRUE_PEAK);
    if (state == nullptr)
        throw std::bad_alloc();
}

LoudnessMeter::~LoudnessMeter()
{
    auto* s = meter (state);
    ebur128_destroy (&s);
}

// Splits the incoming run so that no call to feed crosses a hop boundary. The short-term value is
// read exactly once per hop. For example, with a hop of 4410, 100 frames left until the next read
// and a count of 512, it feeds 100, reads, then feeds 412 and leaves 3998 until the next read.
void LoudnessMeter::add (const float* left, const float* right, int count)
{
    while (count > 0)
    {
        const int n = (int) std::min<juce::int64> (count, untilNextRead);
        feed (left, right, n);
        left += n;
        right += n;
        count -= n;
        untilNextRead -= n;
        if (untilNextRead == 0)
        {
            untilNextRead = hop;
            // Starting at -HUGE_VAL means a failed library call can never raise the maximum.
            double shortTerm = -HUGE_VAL;
            if (ebur128_loudness_shortterm (meter (state), &shortTerm) == EBUR128_SUCCESS && shortTerm > shortTermMax)
                shortTermMax = shortTerm;
        }
    }
}

void LoudnessMeter::feed (const float* left, const float* right, int count)
{
    // One buffer is reused and resized for each call; libebur128 takes interleaved left/right
    // frames.
    interleaved.resize ((size_t) count * 2);
    for (int i = 0; i < count; ++i)
    {
        interleaved[(size_t) i * 2] = left[i];
        interleaved[(size_t) i * 2 + 1] = right[i];
        // The linear sample peak is kept here, on the samples as given, apart from the library's
        // oversampled true peak.
        samplePeak = std::max ({ samplePeak, std::abs (left[i]), std::abs (right[i]) });
    }
    ebur128_add_frames_float (meter (state), interleaved.data(), (size_t) count);
}

LoudnessMeter::Figures LoudnessMeter::figures() const
{
    Figures f;
    // If the global loudness is gated out or the call fails, integrated stays infinite and becomes
    // none. The range stays 0 unless the call succeeds with a finite value.
    double integrated = -HUGE_VAL, range = 0.0;
    ebur128_loudness_global (meter (state), &integrated);
    if (ebur128_loudness_range (meter (state), &range) == EBUR128_SUCCESS && std::isfinite (range))
        f.rangeLu = range;
    f.integratedLufs = finiteOrNone (integrated);
    // Below the absolute gate the short-term value means nothing either.
    if (f.integratedLufs)
        f.shortTermMaxLufs = finiteOrNone (shortTermMax);

    // Takes the larger true peak of the two channels. A channel whose call fails is skipped, and 0
    // left over becomes none.
    double truePeak = 0.0;
    for (int ch = 0; ch < 2; ++ch)
    {
        double p = 0.0;
        if (ebur128_true_peak (meter (state), (unsigned) ch, &p) == EBUR128_SUCCESS)
            truePeak = std::max (truePeak, p);
    }
    f.truePeakDbtp = decibelsOrNone (truePeak);
    f.samplePeak = samplePeak;
    f.samplePeakDbfs = decibelsOrNone (samplePeak);
    return f;
}
