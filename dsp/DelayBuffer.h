// Power-of-two circular delay line with four-point cubic and integer reads.
#pragma once

#include <cstddef>
#include <vector>

namespace ks
{
/** Circular float buffer. prepare() is the only call that allocates (message or
    prepare time); write/read/readInteger/clear are audio-thread safe. */
struct DelayBuffer
{
    std::vector<float> buffer;
    int mask = -1;
    int writeIndex = 0;

    /** Length = smallest power of two >= requested + 4; zero-filled, write index 0. */
    void prepare (int requested);
    void clear() noexcept;

    inline void write (float x) noexcept
    {
        buffer[static_cast<std::size_t> (writeIndex)] = x;
        writeIndex = (writeIndex + 1) & mask;
    }

    /** Catmull-Rom read `delay` samples behind the newest written sample (delay >= 0). */
    inline float read (float delay) const noexcept
    {
        const int i = static_cast<int> (delay);
        const float t = delay - static_cast<float> (i);
        const int base = writeIndex - i;
        const float* b = buffer.data();
        const float y0 = b[base & mask];
        const float y1 = b[(base - 1) & mask];
        const float y2 = b[(base - 2) & mask];
        const float y3 = b[(base - 3) & mask];
        return ((y0 - 2.5f * y1 + 2.0f * y2 - 0.5f * y3 + (1.5f * (y1 - y2) + 0.5f * (y3 - y0)) * t) * t
                + 0.5f * (y2 - y0)) * t
               + y1;
    }

    inline float readInteger (int delay) const noexcept
    {
        return buffer[static_cast<std::size_t> ((writeIndex - delay) & mask)];
    }

    int length() const noexcept { return mask + 1; }
};
} // namespace ks
