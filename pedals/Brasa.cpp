// BRASA drive: pre-emphasis, ramped gain and an uneven waveshaper at twice the rate.
#include "pedals/Brasa.h"

#include <algorithm>
#include <cmath>

#include "dsp/SampleRate.h"
#include "dsp/FastTanh.h"
#include "dsp/KnobGate.h"

namespace ks
{
namespace
{

Vec4 absolute (Vec4 v) noexcept
{
    return (Vec4) ((Int4) v & 0x7fffffff);
}
} // namespace

void Brasa::prepare (double newSampleRate, int)
{
    sampleRate = usableSampleRate (newSampleRate);
    oversampler.prepare();
    Biquad design;
    design.setPeaking (2.0 * sampleRate, 900.0, 0.6, 3.0);
    preEmphasis.setCoefficients (design);
    design.setHighPass (sampleRate, 18.0, 0.7071);
    dcBlock.setCoefficients (design);
    mix.setTimeConstant (sampleRate, 30.0);
    lastTone = -1.0f; // the designs depend on the rate: redo them on the next block
    reset();
}

void Brasa::reset() noexcept
{
    mix.recover();
    preEmphasis.clear();
    lowShelf.clear();
    highShelf.clear();
    dcBlock.clear();
    oversampler.reset();
    cellPosition = 0;
}

void Brasa::process (float* left, float* right, int n, const float* knobs, double) noexcept
{
    const float drive = knobs[0], tone = knobs[1];
    const float gainDb = driveDb (drive);
    const float targetGain = std::pow (10.0f, gainDb / 20.0f);
    mix.target = knobs[2];
    if (knobChanged (tone, lastTone))
    {
        const double h = (tone - 0.5) * 2.0;
        Biquad design;
        design.setLowShelf (sampleRate, 700.0, -6.0 * h);
        lowShelf.setCoefficients (design);
        design.setHighShelf (sampleRate, 2200.0, 7.0 * h);
        highShelf.setCoefficients (design);
    }

    const float trim = std::pow (10.0f, (-0.42f * gainDb) / 20.0f);
    HalfBandOversampler os = oversampler;
    Biquad4 pre = preEmphasis, low = lowShelf, high = highShelf;
    Biquad2d dc = dcBlock;
    Smoother m = mix;

    // The work goes cell by cell (a call may begin or end inside one). Each cell ramps the gain
    // linearly, at the doubled rate, from the gain the cell before reached to the knob's.
    constexpr float upLength = static_cast<float> (2 * cellSize);
    if (cellPosition != 0 && targetGain != cellGain)
    {
        // DRIVE moved inside a cell (a caller other than the processor): a new cell starts here,
        // from the gain reached so far.
        cellGain = previousGain + (static_cast<float> (2 * cellPosition) / upLength) * (cellGain - previousGain);
        cellPosition = 0;
    }
    for (int done = 0; done < n;)
    {
        if (cellPosition == 0)
        {
            previousGain = cellGain;
            cellGain = targetGain;
        }
        const int count = std::min (n - done, cellSize - cellPosition);
        float* const l = left + done;
        float* const r = right + done;
        const float gainDelta = cellGain - previousGain;
        Vec4 driven[cellSize];

        // Two passes: the drive at twice the rate, then the tone filters and the mix.
        for (int k = 0; k < count; ++k)
        {
            const int i = cellPosition + k;
            // Lanes {left, right} of the first and the second frame at twice the rate.
            const Vec4 up = os.up (l[k], r[k]);
            const Vec4 first = pre.process (up);
            const Vec4 second = pre.process (highHalfTwice (up));
            const float g0 = previousGain + (static_cast<float> (2 * i) / upLength) * gainDelta;
            const float g1 = previousGain + (static_cast<float> (2 * i + 1) / upLength) * gainDelta;
            const Vec4 v = lowHalves (first, second) * Vec4 { g0, g0, g1, g1 };
            driven[k] = os.down (fastTanh (v + 0.18f * v * v / (1.0f + absolute (v))));
        }

        for (int k = 0; k < count; ++k)
        {
            const Vec2d centred = dc.process (Vec2d { driven[k][0], driven[k][1] });
            const Vec4 wet = high.process (low.process (Vec4 { (float) centred[0], (float) centred[1], 0.0f, 0.0f }));
            const float mk = m.next();
            l[k] = l[k] + (wet[0] * trim - l[k]) * mk;
            r[k] = r[k] + (wet[1] * trim - r[k]) * mk;
        }

        done += count;
        cellPosition += count;
        if (cellPosition == cellSize)
        {
            os.endBlock();
            cellPosition = 0;
        }
    }

    oversampler = os;
    preEmphasis = pre;
    dcBlock = dc;
    lowShelf = low;
    highShelf = high;
    mix = m;
}
} // namespace ks
