// Stereo 2x up- and down-sampling with polyphase half-band allpass filters, four lanes wide.
#pragma once

#include "dsp/BiquadLanes.h"

namespace ks
{
/** Two cascades of first-order allpasses per direction (the direct and the delayed branch of
    a polyphase half-band low-pass), for the left and right channel, run as the four lanes
    {left direct, right direct, left delayed, right delayed} of one vector. The designs are
    the ones of juce::dsp::Oversampling's maximum-quality IIR stage (transition width 0.05 and
    -90 dB up, 0.06 and -75 dB down), and each lane does that stage's arithmetic, so the
    samples are the same. Plain value; the audio calls are allocation free. */
class HalfBandOversampler
{
public:
    /** Designs the filters (message thread: the design allocates) and clears the state. */
    void prepare();
    void reset() noexcept;

    /** One input frame in, the two frames at twice the rate out as {left 1st, right 1st,
        left 2nd, right 2nd}. */
    inline Vec4 up (float left, float right) noexcept
    {
        Vec4 x { left, right, left, right };
        for (int k = 0; k < upShared; ++k)
            x = allpass (upAlpha[k], upState[k], x);
        if (upShared < upDirect) // the direct branch has one section more
        {
            const Vec4 y = allpass (upAlpha[upShared], upState[upShared], x);
            x = joinHalves (y, x);
        }
        return x;
    }

    /** Two frames at twice the rate, as up() gives them, in; one frame out in lanes 0 and 1. */
    inline Vec4 down (Vec4 x) noexcept
    {
        for (int k = 0; k < downShared; ++k)
            x = allpass (downAlpha[k], downState[k], x);
        if (downShared < downDirect)
        {
            const Vec4 y = allpass (downAlpha[downShared], downState[downShared], x);
            x = joinHalves (y, x);
        }
        const Vec4 out = (downDelay + x) * 0.5f;
        downDelay = highHalfTwice (x);
        return out;
    }

    /** Call after each block: state this close to zero is set to zero, as the JUCE stage
        does after every block, which keeps the samples identical to it. */
    void endBlock() noexcept;

    static constexpr int maxSections = 8;

private:
    static inline Vec4 allpass (Vec4 alpha, Vec4& state, Vec4 x) noexcept
    {
        const Vec4 y = alpha * x + state;
        state = x - alpha * y;
        return y;
    }

    static int design (float transitionWidth, float stopbandDb, Vec4* alpha, int& direct);

    Vec4 upAlpha[maxSections] {}, upState[maxSections] {};
    Vec4 downAlpha[maxSections] {}, downState[maxSections] {};
    Vec4 downDelay {};
    int upShared = 0, upDirect = 0, downShared = 0, downDirect = 0;
};
} // namespace ks
