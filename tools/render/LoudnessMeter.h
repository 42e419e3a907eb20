// Programme loudness of a whole file (EBU R128 with libebur128): integrated, range, short-term
// maximum, true peak and sample peak.
#pragma once

#include <optional>
#include <vector>

#include <juce_audio_basics/juce_audio_basics.h>

/** One thread at a time. Feed every frame in order, then read the figures. */
class LoudnessMeter
{
public:
    /** Stereo: a mono file is measured as KESTO receives it, on both sides. */
    explicit LoudnessMeter (double sampleRate);
    ~LoudnessMeter();
    LoudnessMeter (const LoudnessMeter&) = delete;
    LoudnessMeter& operator= (const LoudnessMeter&) = delete;

    void add (const float* left, const float* right, int count);

    struct Figures
    {
        std::optional<double> integratedLufs; // gated programme loudness; none for silence
        double rangeLu = 0.0;
        std::optional<double> shortTermMaxLufs;
        std::optional<double> truePeakDbtp;
        std::optional<double> samplePeakDbfs;
        float samplePeak = 0.0f; // linear
    };
    Figures figures() const;

private:
    void feed (const float* left, const float* right, int count);

    void* state = nullptr; // libebur128's state, whose type has no name to declare here
    const juce::int64 hop; // 100 ms: the short-term value is read this often
    juce::int64 untilNextRead;
    double shortTermMax = -HUGE_VAL;
    float samplePeak = 0.0f;
    std::vector<float> interleaved;
};
