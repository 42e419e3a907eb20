// One second-order IIR section (transposed direct form II) and its coefficient recipes.
#pragma once

namespace ks
{
/** A biquad section. Plain value: coefficients are already divided by a0.
    Recipes overwrite the coefficients only, so they may change while audio runs.
    Nothing here allocates; process() is safe on the audio thread. */
struct Biquad
{
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f;
    float a1 = 0.0f, a2 = 0.0f;
    float s1 = 0.0f, s2 = 0.0f;

    inline float process (float x) noexcept
    {
        const float y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }

    void clear() noexcept { s1 = s2 = 0.0f; }

    /** Recipes (Audio EQ Cookbook), computed in double. Low-pass, high-pass and
        peaking clamp f to [10 Hz, 0.49 fs]; the shelves (slope 1) only to 0.49 fs. */
    void setLowPass (double sampleRate, double frequency, double q) noexcept;
    void setHighPass (double sampleRate, double frequency, double q) noexcept;
    void setPeaking (double sampleRate, double frequency, double q, double gainDb) noexcept;
    void setLowShelf (double sampleRate, double frequency, double gainDb) noexcept;
    void setHighShelf (double sampleRate, double frequency, double gainDb) noexcept;

    /** Low-pass recipe without the frequency clamp (for callers that clamp themselves). */
    void setLowPassUnclamped (double sampleRate, double frequency, double q) noexcept;

    /** Stores b0..a2 divided by a0, as float. */
    void setCoefficients (double b0, double b1, double b2, double a0, double a1, double a2) noexcept;

    /** The recipes' frequency clamp: [10 Hz, 0.49 fs]. */
    static double clampFrequency (double sampleRate, double frequency) noexcept;
};
} // namespace ks
