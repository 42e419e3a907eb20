// Allocation and clearing of ks::DelayBuffer.
#include "dsp/DelayBuffer.h"

#include <algorithm>

namespace ks
{
void DelayBuffer::prepare (int requested)
{
    // Bounded so that the doubling below can never overflow (2^28 samples is 350 s at 768 kHz).
    requested = std::clamp (requested, 0, 1 << 28);
    int length = 1;
    while (length < requested + 4)
        length *= 2;
    buffer.assign (static_cast<size_t> (length + guard), 0.0f);
    mask = length - 1;
    writeIndex = 0;
}

void DelayBuffer::clear() noexcept
{
    std::fill (buffer.begin(), buffer.end(), 0.0f);
    writeIndex = 0;
}
} // namespace ks
