// Every pedal: finite, bounded output for full-scale noise at every knob corner and rate,
// and no heap allocation in process or reset.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>

#include "PedalHarness.h"
#include "TestSignals.h"
#include "pedals/PedalFactory.h"

// Counting allocator for this executable: plain pass-through to malloc, counting only while
// the current thread has switched counting on.
namespace
{
thread_local bool countAllocations = false;
std::atomic<int> allocations { 0 };

void* allocate (std::size_t size)
{
    if (countAllocations)
        ++allocations;
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    if (countAllocations)
        ++allocations;
    void* p = nullptr;
    const auto align = std::max ((std::size_t) alignment, sizeof (void*));
    if (posix_memalign (&p, align, size == 0 ? 1 : size) != 0)
        throw std::bad_alloc();
    return p;
}
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new (std::size_t size, std::align_val_t alignment) { return allocateAligned (size, alignment); }
void* operator new[] (std::size_t size, std::align_val_t alignment) { return allocateAligned (size, alignment); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }

using namespace pedaltest;

namespace
{
const char* const pedalNames[6] { "Brasa", "Polvo", "Marea", "Gravedad", "Rebote", "Niebla" };

struct SmokeCase
{
    int pedal;
    double sampleRate;
};

std::string caseName (const ::testing::TestParamInfo<SmokeCase>& info)
{
    return std::string (pedalNames[info.param.pedal]) + std::to_string ((int) info.param.sampleRate);
}

std::vector<SmokeCase> allCases()
{
    std::vector<SmokeCase> cases;
    for (int p = 0; p < 6; ++p)
        for (double rate : { 44100.0, 48000.0, 96000.0 })
            cases.push_back ({ p, rate });
    return cases;
}
} // namespace

class PedalSmoke : public ::testing::TestWithParam<SmokeCase>
{
};

TEST_P (PedalSmoke, FullScaleNoiseAtEveryKnobCornerStaysFiniteAndBounded)
{
    const auto c = GetParam();
    auto pedal = ks::createPedal (c.pedal);
    ASSERT_NE (pedal, nullptr);
    pedal->prepare (c.sampleRate, 64);

    const int length = (int) (0.5 * c.sampleRate);
    // The corners follow one another on the same pedal, so every knob also jumps end to end.
    for (int corner = 0; corner < 8; ++corner)
    {
        const Knobs knobs { (float) (corner & 1), (float) ((corner >> 1) & 1), (float) ((corner >> 2) & 1) };
        Stereo audio (testsig::noise (length, 1.0f, 1u + (uint32_t) corner), testsig::noise (length, 1.0f, 99u + (uint32_t) corner));
        // Uneven block sizes from 1 to 64 samples.
        for (int start = 0, n = 1; start < length; start += n, n = (n * 7 + 5) % 64 + 1)
        {
            n = std::min (n, length - start);
            pedal->process (audio.left.data() + start, audio.right.data() + start, n, knobs.data(), 100.0);
        }
        double worst = 0.0;
        bool finite = true;
        for (int i = 0; i < length; ++i)
        {
            finite = finite && std::isfinite (audio.left[(size_t) i]) && std::isfinite (audio.right[(size_t) i]);
            worst = std::max (worst, (double) std::max (std::abs (audio.left[(size_t) i]), std::abs (audio.right[(size_t) i])));
        }
        const std::string where = "corner " + std::to_string (knobs[0]) + ", " + std::to_string (knobs[1]) + ", " + std::to_string (knobs[2]);
        EXPECT_TRUE (finite) << where;
        // No pedal comes near +12 dBFS for a full-scale input; a runaway goes far past it. BRASA
        // alone gets a little more: its drive gain ramps over a 64-sample cell while the output
        // trim follows DRIVE at once, so DRIVE jumping from 1 to 0 (TONO up) lets about +13 dBFS
        // through for a few samples.
        EXPECT_LT (worst, c.pedal == 0 ? 5.0 : 4.0) << where;
        EXPECT_GT (testsig::rms (audio.left), 0.01) << where;
    }
}

TEST_P (PedalSmoke, ProcessAndResetDoNotAllocate)
{
    const auto c = GetParam();
    auto pedal = ks::createPedal (c.pedal);
    ASSERT_NE (pedal, nullptr);
    pedal->prepare (c.sampleRate, 64);
    Stereo audio (testsig::noise (64, 0.5f), testsig::noise (64, 0.5f, 7u));

    // The counter must see an allocation, or a zero below would prove nothing.
    allocations = 0;
    countAllocations = true;
    {
        auto probe = std::make_unique<std::vector<float>> (16);
        (void) probe;
    }
    countAllocations = false;
    ASSERT_EQ (allocations.load(), 2);

    allocations = 0;
    countAllocations = true;
    // Knob moves run every coefficient recomputation; reset clears every buffer.
    for (int block = 0; block < 40; ++block)
    {
        const float v = (float) (block % 5) / 4.0f;
        const Knobs knobs { v, 1.0f - v, 0.5f * v };
        pedal->process (audio.left.data(), audio.right.data(), 64, knobs.data(), 60.0 + 10.0 * block);
        if (block % 10 == 9)
            pedal->reset();
    }
    countAllocations = false;
    EXPECT_EQ (allocations.load(), 0);
}

TEST_P (PedalSmoke, OneLongCallGivesTheSamplesOfShortOnes)
{
    // Pedals work through long calls in internal chunks; the seams must not show. After one
    // call with the same knobs (BRASA's gain ramp spans a call), call length changes nothing.
    const auto c = GetParam();
    const Knobs knobs { 0.7f, 0.4f, 0.8f };
    const int warmUp = 64, length = 1000;
    const Stereo input (testsig::noise (warmUp + length, 0.5f, 7u), testsig::noise (warmUp + length, 0.5f, 8u));
    Stereo outputs[2] { input, input };
    for (int way = 0; way < 2; ++way)
    {
        auto pedal = ks::createPedal (c.pedal);
        pedal->prepare (c.sampleRate, 64);
        auto& audio = outputs[way];
        pedal->process (audio.left.data(), audio.right.data(), warmUp, knobs.data(), 120.0);
        for (int start = warmUp, n = 0; start < warmUp + length; start += n)
        {
            n = way == 0 ? length : std::min (64, warmUp + length - start);
            pedal->process (audio.left.data() + start, audio.right.data() + start, n, knobs.data(), 120.0);
        }
    }
    for (size_t i = 0; i < input.size(); ++i)
    {
        ASSERT_EQ (outputs[0].left[i], outputs[1].left[i]) << i;
        ASSERT_EQ (outputs[0].right[i], outputs[1].right[i]) << i;
    }
}

INSTANTIATE_TEST_SUITE_P (AllPedals, PedalSmoke, ::testing::ValuesIn (allCases()), caseName);
