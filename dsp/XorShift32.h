// 32-bit xorshift random source; a zero seed stays zero forever.
#pragma once

#include <cstdint>

namespace ks
{
struct XorShift32
{
    uint32_t state = 0x12345678u;

    /** Uniform in [-1, 1 - 2^-23], from the low 24 bits of the new state. */
    inline float nextBipolar() noexcept
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<float> (state & 0xFFFFFFu) * (1.0f / 8388608.0f) - 1.0f;
    }
};
} // namespace ks
