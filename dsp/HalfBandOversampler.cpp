// Half-band allpass designs, laid out as lanes.
#include "dsp/HalfBandOversampler.h"

#include <juce_dsp/juce_dsp.h>

namespace ks
{
int HalfBandOversampler::design (float transitionWidth, float stopbandDb, Vec4* alpha, int& direct)
{
    const auto s = juce::dsp::FilterDesign<float>::designIIRLowpassHalfBandPolyphaseAllpassMethod (transitionWidth, stopbandDb);
    // The delayed branch starts with the one-sample delay itself; its allpasses follow it.
    direct = s.directPath.size();
    const int delayed = s.delayedPath.size() - 1;
    jassert (direct <= maxSections && (direct == delayed || direct == delayed + 1));
    for (int k = 0; k < direct; ++k)
    {
        const float d = s.directPath.getObjectPointer (k)->coefficients[0];
        const float e = k < delayed ? s.delayedPath.getObjectPointer (k + 1)->coefficients[0] : 0.0f;
        alpha[k] = Vec4 { d, d, e, e };
    }
    return delayed;
}

void HalfBandOversampler::prepare()
{
    upShared = design (0.05f, -90.0f, upAlpha, upDirect);
    downShared = design (0.06f, -75.0f, downAlpha, downDirect);
    reset();
}

void HalfBandOversampler::reset() noexcept
{
    for (int k = 0; k < maxSections; ++k)
        upState[k] = downState[k] = Vec4 {};
    downDelay = Vec4 {};
}

void HalfBandOversampler::endBlock() noexcept
{
    const auto snap = [] (Vec4& v)
    {
        // Written like the JUCE macro, so that a NaN is zeroed too.
        const auto keep = (v < -1.0e-8f) | (v > 1.0e-8f);
        v = keep ? v : Vec4 {};
    };
    for (int k = 0; k < maxSections; ++k)
    {
        snap (upState[k]);
        snap (downState[k]);
    }
}
} // namespace ks
