// The audio thread never allocates: processBlock is run with every feature on while new is counted.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "TestSignals.h"
#include "engine/KestoProcessor.h"

namespace
{
thread_local bool counting = false;
thread_local int allocations = 0;
} // namespace

// Counting replacements of the global allocation functions (only this thread, only while counting).
void* operator new (std::size_t size)
{
    if (counting)
        ++allocations;
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
void* operator new[] (std::size_t size) { return operator new (size); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }

TEST (RealtimeSafety, ProcessBlockAllocatesNothingWithEveryPedalBandAndLfoActive)
{
    KestoProcessor proc;
    for (int p = 0; p < 6; ++p)
        proc.setParameterValue (kesto::pedalOnParamId (p), 1.0f);
    proc.setPedalOrder ({ 5, 3, 0, 4, 1, 2 });
    proc.setParameterValue ("b1_solo", 1.0f);
    proc.setParameterValue ("b2_gain", -6.0f);
    for (int i = 0; i < 3; ++i)
    {
        proc.setParameterValue ("l" + juce::String (i) + "_target", (float) (1 + 5 * i));
        proc.setParameterValue ("l" + juce::String (i) + "_depth", 0.5f);
        proc.setParameterValue ("l" + juce::String (i) + "_shape", (float) i + 1.0f);
    }
    proc.prepareToPlay (48000.0, 1024);

    // The counter sees allocations made through the library's code paths too.
    counting = true;
    juce::AudioBuffer<float> probe (2, 16);
    counting = false;
    ASSERT_GT (allocations, 0);
    allocations = 0;

    auto noise = testsig::noise (1000 * 2, 0.7f);
    juce::AudioBuffer<float> buffer (2, 1000);
    juce::MidiBuffer midi;
    for (int round = 0; round < 40; ++round)
    {
        buffer.copyFrom (0, 0, noise.data(), 1000);
        buffer.copyFrom (1, 0, noise.data() + 1000, 1000);
        if (round == 20)
            proc.setParameterValue ("bypass", 1.0f); // through the fade and full bypass as well
        if (round == 30)
            proc.setParameterValue ("bypass", 0.0f);
        counting = true;
        proc.processBlock (buffer, midi);
        counting = false;
        ASSERT_EQ (allocations, 0) << "block " << round;
    }
}
