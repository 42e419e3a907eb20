// The audio thread never allocates: processBlock is run with every feature on while new is counted.
#include <gtest/gtest.h>

#include <cstddef>

#include "TestSignals.h"
#include "engine/KestoProcessor.h"

namespace
{
thread_local bool counting = false;
thread_local int allocations = 0;
} // namespace

// Sanitizers bring their own allocator, which these replacements would bypass (its free then
// meets memory it never handed out): under them the count cannot be taken.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define KESTO_ALLOCATOR_REPLACED 1
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
  #define KESTO_ALLOCATOR_REPLACED 1
 #endif
#endif

#ifndef KESTO_ALLOCATOR_REPLACED
// The allocator's entry points, counted on this thread while counting is on. Operator new,
// std::vector and JUCE's heap blocks all end up here.
extern "C" void* __libc_malloc (std::size_t);
extern "C" void* __libc_calloc (std::size_t, std::size_t);
extern "C" void* __libc_realloc (void*, std::size_t);

extern "C" void* malloc (std::size_t size)
{
    if (counting)
        ++allocations;
    return __libc_malloc (size);
}
extern "C" void* calloc (std::size_t n, std::size_t size)
{
    if (counting)
        ++allocations;
    return __libc_calloc (n, size);
}
extern "C" void* realloc (void* p, std::size_t size)
{
    if (counting)
        ++allocations;
    return __libc_realloc (p, size);
}
#endif

TEST (RealtimeSafety, ProcessBlockAllocatesNothingWithEveryPedalBandAndLfoActive)
{
#ifdef KESTO_ALLOCATOR_REPLACED
    GTEST_SKIP() << "the sanitizer's allocator cannot be counted";
#endif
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
