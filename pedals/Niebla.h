// NIEBLA: reverb — pre-delay, four allpass diffusers and an eight-line Householder FDN.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "dsp/BiquadLanes.h"
#include "dsp/DelayBuffer.h"
#include "dsp/Smoother.h"
#include "pedals/Pedal.h"

namespace ks
{
/** Knobs: TAMANO (decay 0.35 s..7.85 s and line lengths 0.55..1.45 x), BRILLO (damping
    low-pass 1.8 kHz..16 kHz), MEZCLA (equal-power dry/wet, wet at 1.3 x). Lengths are
    given at 48 kHz and scale with the sample rate. */
class Niebla final : public Pedal
{
public:
    void prepare (double sampleRate, int maxBlockSize) override;
    void reset() noexcept override;
    void process (float* left, float* right, int numSamples, const float* knobs, double bpm) noexcept override;
    int tailSamples() const noexcept override { return static_cast<int> (sampleRate * 9.0); }

    /** TAMANO's decay time in seconds (0.35..7.85). */
    template <typename T>
    static T decaySeconds (T tamano) noexcept { return T (0.35) + T (7.5) * std::pow (tamano, T (1.5)); }

    static constexpr int numLines = 8;
    static constexpr int numDiffusers = 4;
    static constexpr int baseLineLength[numLines] { 1123, 1291, 1453, 1601, 1777, 1949, 2129, 2297 };
    static constexpr int baseDiffuserLength[numDiffusers] { 142, 379, 107, 277 };

    /** The eight lines share one length and write position, so that lines 0-3 and 4-7 run as
        the lanes of two vectors. Each line keeps a copy of its first three samples after its
        end, so that the four taps of a read are always adjacent. */
    std::vector<float> lineStore;
    int lineStride = 0, lineMask = 0, lineWrite = 0;
    DelayBuffer preDelay;
    Vec4 lineLength[2] {};
    Vec4 lineGain[2] {};
    Biquad4 damping[2];
    DelayBuffer diffusers[numDiffusers];
    int32_t diffuserLength[numDiffusers] {};
    float modPhase = 0.0f;
    Biquad4 outHighPass; // lanes 0 and 1: left and right
    Smoother size, mix;
    float lastSize = -1.0f, lastBright = -1.0f;

private:
    friend class Pedal; // renderForMachine builds render for the baseline and for AVX
    void render (float* left, float* right, int numSamples, const float* knobs, double bpm) noexcept;
};
} // namespace ks
