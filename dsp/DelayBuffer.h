// Power-of-two circular delay line with four-point cubic and integer reads.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "dsp/Vec4.h"

namespace ks
{
/** Circular float buffer. prepare() is the only call that allocates (message or
    prepare time); write/read/readInteger/clear are audio-thread safe.
    The first three slots are mirrored after the end, so that the four taps of a cubic read
    are always adjacent in memory (see readCubic4). */
struct DelayBuffer
{
    static constexpr int guard = 3;

    std::vector<float> buffer;
    int mask = -1;
    int writeIndex = 0;

    /** Length = smallest power of two >= requested + 4; zero-filled, write index 0. */
    void prepare (int requested);
    void clear() noexcept;

    inline void write (float x) noexcept
    {
        buffer[static_cast<std::size_t> (writeIndex)] = x;
        if (writeIndex < guard)
            buffer[static_cast<std::size_t> (writeIndex + mask + 1)] = x;
        writeIndex = (writeIndex + 1) & mask;
    }

    /** Catmull-Rom read `delay` samples behind the newest written sample (delay >= 0; a delay
        that is negative or not a number reads at 0, one beyond the line at its end). */
    inline float read (float delay) const noexcept
    {
        if (! (delay >= 0.0f))
            delay = 0.0f;
        delay = std::min (delay, static_cast<float> (mask));
        const int i = static_cast<int> (delay);
        const float t = delay - static_cast<float> (i);
        const int base = writeIndex - i;
        const float* b = buffer.data();
        const float y0 = b[base & mask];
        const float y1 = b[(base - 1) & mask];
        const float y2 = b[(base - 2) & mask];
        const float y3 = b[(base - 3) & mask];
        return catmullRom (y3, y2, y1, y0, t);
    }

    // Indices wrap in unsigned arithmetic: any delay, however wild, stays inside the buffer.
    inline float readInteger (int delay) const noexcept
    {
        return buffer[(static_cast<unsigned> (writeIndex) - static_cast<unsigned> (delay)) & static_cast<unsigned> (mask)];
    }

    /** The four taps of read() for a whole delay `i`, oldest first: {y3, y2, y1, y0}. */
    inline Vec4 taps (int i) const noexcept
    {
        return loadUnaligned (buffer.data() + ((static_cast<unsigned> (writeIndex) - static_cast<unsigned> (i) - 3u) & static_cast<unsigned> (mask)));
    }

    int length() const noexcept { return mask + 1; }
};

/** read() for four delays at once: lane j gives exactly read (delay[j]) of the j-th buffer
    (the same buffer may be passed more than once). With `newer`, the writes are shifted: lane j
    reads as it would have `newer[j]` writes ago (or, negative, as it will after that many
    more). Frames can so be written or read ahead of each other, each read the same as when it
    came between the writes. */
inline Vec4 readCubic4 (const DelayBuffer& a, const DelayBuffer& b, const DelayBuffer& c, const DelayBuffer& d,
                        Vec4 delay, Int4 newer = Int4 {}) noexcept
{
    using UInt4 = unsigned __attribute__ ((vector_size (16)));
    const Int4 whole = truncateToInt (delay);
    const Int4 back = (Int4) ((UInt4) whole + (UInt4) newer); // wraps like taps() for a wild delay
    return interpolateTaps (a.taps (back[0]), b.taps (back[1]), c.taps (back[2]), d.taps (back[3]),
                            delay - toFloat (whole));
}
} // namespace ks
