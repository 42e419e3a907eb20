// REBOTE: tempo-synchronised ping-pong echo with darkening, thinning and soft-clipped repeats.
#pragma once

#include "dsp/StaggeredBiquads.h"
#include "dsp/DelayBuffer.h"
#include "dsp/Smoother.h"
#include "pedals/Pedal.h"

namespace ks
{
/** Knobs: TIEMPO (note division "1/16" .. "1 BAR" of the tempo, clamped 40..240 bpm and
    20 ms..4 s), REPET. (feedback up to 0.9), OSCURO (low-pass 15 kHz..1.3 kHz and
    high-pass 110..330 Hz in the loop). The dry signal passes at unity; the first echo is
    heard on the left, the next on the right, alternating. */
class Rebote final : public Pedal
{
public:
    void prepare (double sampleRate, int maxBlockSize) override;
    void reset() noexcept override;
    void process (float* left, float* right, int numSamples, const float* knobs, double bpm) noexcept override;
    int tailSamples() const noexcept override { return static_cast<int> (sampleRate * 8.0); }

    /** TIEMPO's eight note divisions: their names and their lengths in beats. */
    static constexpr int numDivisions = 8;
    static constexpr const char* divisionNames[numDivisions] { "1/16", "1/8T", "1/8", "1/8D", "1/4", "1/4D", "1/2", "1 BAR" };
    static constexpr float divisionBeats[numDivisions] { 0.25f, 1.0f / 3.0f, 0.5f, 0.75f, 1.0f, 1.5f, 2.0f, 4.0f };
    /** The division TIEMPO selects: eight equal steps of the knob. */
    static int divisionFor (float tiempo) noexcept;
    /** The tempo range the echo follows, in bpm. */
    static constexpr double minimumBpm = 40.0, maximumBpm = 240.0;
    /** The echo period in seconds of TIEMPO at a tempo (clamped to the range above). */
    static double echoSeconds (float tiempo, double bpm) noexcept;
    /** REPET.'s feedback gain: 0..maximumFeedback. */
    static constexpr float maximumFeedback = 0.9f;
    static constexpr float feedbackGain (float repet) noexcept { return repet * maximumFeedback; }

    /** The echo time the knob and tempo ask for, in samples. */
    double targetEchoSamples (float tiempo, double bpm) const noexcept;

    DelayBuffer lineLeft, lineRight;
    /** The loop's low-pass, then its high-pass. */
    StaggeredBiquads<2> loopFilters;
    /** How many frames are read before they are written: fewer than the shortest echo. */
    int readAhead = 1;
    /** Echo time in samples: holds the glide's target and rate; `current` mirrors `glide`. */
    Smoother delayTime;
    /** The echo time's glide, stepped in double: a float one-pole stalls when its step falls
        below half an ulp, which for a 4 s echo at 96 kHz is 240 samples short of the target. */
    double glide = 0.0;
    Smoother feedback;
    float lastDark = -1.0f;

private:
    friend class Pedal; // renderForMachine builds render for the baseline and for AVX
    void render (float* left, float* right, int numSamples, const float* knobs, double bpm) noexcept;
};
} // namespace ks
