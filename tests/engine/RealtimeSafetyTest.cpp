// The audio thread never allocates and never locks: processBlock is run with every feature on,
// and while a host changes everything it can from another thread, with the allocator's and the
// thread library's entry points counted on the audio thread.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>

#include <dlfcn.h>
#include <pthread.h>
#include <semaphore.h>

#include "TestSignals.h"
#include "engine/KestoProcessor.h"
#include "presets/PresetLibrary.h"

namespace
{
thread_local bool counting = false;
thread_local int allocations = 0;
thread_local int locks = 0; // mutex, read-write lock, condition variable and semaphore calls

/** One block of stereo noise (the first channel's samples, then the second's) through
    processBlock, with this thread's allocations and locks counted afresh. */
void countedBlock (KestoProcessor& proc, const std::vector<float>& noise, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const int n = buffer.getNumSamples();
    buffer.copyFrom (0, 0, noise.data(), n);
    buffer.copyFrom (1, 0, noise.data() + n, n);
    allocations = locks = 0;
    counting = true;
    proc.processBlock (buffer, midi);
    counting = false;
}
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

// The thread library's blocking calls, counted the same way. std::mutex, std::condition_variable
// and the framework's CriticalSection and WaitableEvent all end up here.
namespace
{
/** The next definition of a function in the search order: the thread library's own. */
template <typename Function>
Function next (Function& cached, const char* name)
{
    if (cached == nullptr)
        cached = reinterpret_cast<Function> (::dlsym (RTLD_NEXT, name));
    return cached;
}

using MutexLock = int (*) (pthread_mutex_t*);
using RwLock = int (*) (pthread_rwlock_t*);
using CondWait = int (*) (pthread_cond_t*, pthread_mutex_t*);
using CondTimedWait = int (*) (pthread_cond_t*, pthread_mutex_t*, const struct timespec*);
using CondClockWait = int (*) (pthread_cond_t*, pthread_mutex_t*, clockid_t, const struct timespec*);
using MutexTimedLock = int (*) (pthread_mutex_t*, const struct timespec*);
using MutexClockLock = int (*) (pthread_mutex_t*, clockid_t, const struct timespec*);
using CondWake = int (*) (pthread_cond_t*);
using SemWait = int (*) (sem_t*);
using SemTimedWait = int (*) (sem_t*, const struct timespec*);
MutexLock mutexLock = nullptr, mutexTryLock = nullptr;
RwLock rwReadLock = nullptr, rwWriteLock = nullptr;
CondWait condWait = nullptr;
CondTimedWait condTimedWait = nullptr;
CondClockWait condClockWait = nullptr;
MutexTimedLock mutexTimedLock = nullptr;
MutexClockLock mutexClockLock = nullptr;
CondWake condSignal = nullptr, condBroadcast = nullptr;
SemWait semWait = nullptr;
SemTimedWait semTimedWait = nullptr;

inline void countLock() noexcept
{
    if (counting)
        ++locks;
}
} // namespace

extern "C" int pthread_mutex_lock (pthread_mutex_t* m) { countLock(); return next (mutexLock, "pthread_mutex_lock") (m); }
extern "C" int pthread_mutex_trylock (pthread_mutex_t* m) { countLock(); return next (mutexTryLock, "pthread_mutex_trylock") (m); }
extern "C" int pthread_rwlock_rdlock (pthread_rwlock_t* l) { countLock(); return next (rwReadLock, "pthread_rwlock_rdlock") (l); }
extern "C" int pthread_rwlock_wrlock (pthread_rwlock_t* l) { countLock(); return next (rwWriteLock, "pthread_rwlock_wrlock") (l); }
extern "C" int pthread_cond_wait (pthread_cond_t* c, pthread_mutex_t* m)
{
    countLock();
    return next (condWait, "pthread_cond_wait") (c, m);
}
extern "C" int pthread_cond_timedwait (pthread_cond_t* c, pthread_mutex_t* m, const struct timespec* t)
{
    countLock();
    return next (condTimedWait, "pthread_cond_timedwait") (c, m, t);
}
extern "C" int pthread_cond_clockwait (pthread_cond_t* c, pthread_mutex_t* m, clockid_t clock, const struct timespec* t)
{
    countLock();
    return next (condClockWait, "pthread_cond_clockwait") (c, m, clock, t);
}
extern "C" int pthread_mutex_timedlock (pthread_mutex_t* m, const struct timespec* t)
{
    countLock();
    return next (mutexTimedLock, "pthread_mutex_timedlock") (m, t);
}
extern "C" int pthread_mutex_clocklock (pthread_mutex_t* m, clockid_t clock, const struct timespec* t)
{
    countLock();
    return next (mutexClockLock, "pthread_mutex_clocklock") (m, clock, t);
}
extern "C" int pthread_cond_signal (pthread_cond_t* c) { countLock(); return next (condSignal, "pthread_cond_signal") (c); }
extern "C" int pthread_cond_broadcast (pthread_cond_t* c) { countLock(); return next (condBroadcast, "pthread_cond_broadcast") (c); }
extern "C" int sem_wait (sem_t* s) { countLock(); return next (semWait, "sem_wait") (s); }
extern "C" int sem_timedwait (sem_t* s, const struct timespec* t) { countLock(); return next (semTimedWait, "sem_timedwait") (s, t); }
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
        if (round == 20)
            proc.setParameterValue ("bypass", 1.0f); // through the fade and full bypass as well
        if (round == 30)
            proc.setParameterValue ("bypass", 0.0f);
        countedBlock (proc, noise, buffer, midi);
        ASSERT_EQ (allocations, 0) << "block " << round;
    }
}

namespace
{
/** The host's side: a change at a time, each seen by the audio thread for some blocks. */
struct HostChanges
{
    KestoProcessor proc;
    std::atomic<bool> running { false };
    std::atomic<int> blocks { 0 }, badBlocks { 0 };
    std::atomic<int> phase { 0 }, firstBadPhase { -1 }, firstBadAllocations { 0 }, firstBadLocks { 0 };
    std::thread audio;

    void start()
    {
        running = true;
        audio = std::thread ([this]
        {
            auto noise = testsig::noise (512 * 2, 0.7f);
            juce::AudioBuffer<float> buffer (2, 512);
            juce::MidiBuffer midi;
            while (running)
            {
                countedBlock (proc, noise, buffer, midi);
                if (allocations + locks > 0 && badBlocks++ == 0)
                {
                    firstBadPhase = phase.load();
                    firstBadAllocations = allocations;
                    firstBadLocks = locks;
                }
                ++blocks;
            }
        });
    }

    void stop()
    {
        running = false;
        audio.join();
    }

    /** Lets the audio thread run a few blocks over the last change. */
    void settle()
    {
        const int target = blocks.load() + 3;
        while (blocks.load() < target)
            std::this_thread::yield();
    }
};
} // namespace

TEST (RealtimeSafety, TheAudioThreadNeitherAllocatesNorLocksWhateverTheHostChanges)
{
#ifdef KESTO_ALLOCATOR_REPLACED
    GTEST_SKIP() << "the sanitizer's allocator and locks cannot be counted";
#endif
    // The counters see what they claim to: locks and waits of the standard library and the framework.
    counting = true;
    {
        std::mutex m;
        const std::lock_guard<std::mutex> held (m);
        std::condition_variable c;
        c.notify_one();
        juce::CriticalSection section;
        const juce::ScopedLock sectionHeld (section);
        juce::WaitableEvent event;
        event.wait (0);
    }
    counting = false;
    ASSERT_GE (locks, 4);
    locks = allocations = 0;

    HostChanges host;
    auto& proc = host.proc;
    for (int i = 0; i < 3; ++i)
    {
        proc.setParameterValue ("l" + juce::String (i) + "_target", (float) (1 + 5 * i));
        proc.setParameterValue ("l" + juce::String (i) + "_depth", 0.5f);
    }
    proc.prepareToPlay (48000.0, 512);
    juce::MemoryBlock plainState;
    proc.getStateInformation (plainState);
    PresetLibrary library (proc.getParameterTree());
    juce::Random random (17);

    enum Phase { everyParameter = 1, presetLoads, stateRestores, pedalSwitches, orderChanges, bypass, newSampleRate };
    host.start();

    host.phase = everyParameter;
    for (int round = 0; round < 4; ++round)
        for (auto* parameter : proc.getParameters())
        {
            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost (random.nextFloat());
            parameter->endChangeGesture();
        }
    host.settle();
    proc.setParameterValue ("bypass", 0.0f);

    host.phase = presetLoads;
    for (int i = 0; i < (int) library.getFactoryPresets().size(); ++i)
    {
        library.loadFactoryPreset (i);
        host.settle();
    }

    host.phase = stateRestores;
    juce::MemoryBlock presetState;
    proc.getStateInformation (presetState);
    for (int i = 0; i < 6; ++i)
    {
        const auto& state = i % 2 == 0 ? plainState : presetState;
        proc.setStateInformation (state.getData(), (int) state.getSize());
        host.settle();
    }

    host.phase = pedalSwitches;
    for (int round = 0; round < 2; ++round)
        for (int p = 0; p < kesto::numPedals; ++p)
        {
            proc.setParameterValue (kesto::pedalOnParamId (p), round == 0 ? 1.0f : 0.0f);
            host.settle();
            proc.setParameterValue (kesto::pedalOnParamId (p), 1.0f);
        }

    host.phase = orderChanges;
    for (const kesto::PedalOrder order : { kesto::PedalOrder { 5, 4, 3, 2, 1, 0 }, kesto::PedalOrder { 2, 0, 4, 1, 5, 3 },
                                           kesto::PedalOrder { 0, 1, 2, 3, 4, 5 } })
    {
        proc.setPedalOrder (order);
        host.settle();
    }

    host.phase = bypass;
    for (int round = 0; round < 2; ++round)
    {
        proc.setParameterValue ("bypass", 1.0f);
        for (int k = 0; k < 10; ++k) // through the fade into full bypass
            host.settle();
        proc.setParameterValue ("bypass", 0.0f);
        host.settle();
    }

    // A host stops the audio to prepare at another rate, then starts it again.
    host.phase = newSampleRate;
    for (const double rate : { 96000.0, 44100.0 })
    {
        host.stop();
        proc.prepareToPlay (rate, 512);
        host.start();
        host.settle();
    }
    host.stop();

    EXPECT_EQ (host.badBlocks.load(), 0) << "first in host phase " << host.firstBadPhase.load() << ": "
                                         << host.firstBadAllocations.load() << " allocations, "
                                         << host.firstBadLocks.load() << " locks";
    EXPECT_GT (host.blocks.load(), 100);
}

TEST (RealtimeSafety, MidiControllersProgramChangesAndLearningNeitherAllocateNorLock)
{
#ifdef KESTO_ALLOCATOR_REPLACED
    GTEST_SKIP() << "the sanitizer's allocator and locks cannot be counted";
#endif
    namespace ix = kesto::paramIndex;
    KestoProcessor proc;
    proc.bindMidi (ix::knob (0, 0), 0, 20);
    proc.bindMidi (ix::bandGain (2), 3, 21);
    proc.bindMidi (ix::pedalOn (0), 0, 64);
    proc.bindMidi (ix::bypass, 0, 65);
    proc.setMidiSwitchMode (ix::bypass, MidiMap::SwitchMode::latching);
    proc.prepareToPlay (48000.0, 512);

    auto noise = testsig::noise (512 * 2, 0.7f);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    const juce::uint8 sysex[] { 0xf0, 0x7e, 0x7f, 0x06, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0xf7 };
    for (int round = 0; round < 60; ++round)
    {
        // Learning is armed and given up while the blocks run, as the editor does.
        if (round == 40)
            proc.learnMidi (ix::mix);
        if (round == 50)
            proc.finishMidiLearn();
        midi.clear();
        const int value = (round * 37) % 128;
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 20, value), 0);
        midi.addEvent (juce::MidiMessage::controllerEvent (4, 21, 127 - value), 10);
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, round % 2 == 0 ? 127 : 0), 20);
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 65, round % 4 < 2 ? 0 : 127), 30);
        midi.addEvent (juce::MidiMessage::controllerEvent (9, 99, value), 40); // nobody's
        midi.addEvent (juce::MidiMessage::programChange (1, round % 20), 50);
        midi.addEvent (sysex, (int) sizeof (sysex), 60);
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 70);
        countedBlock (proc, noise, buffer, midi);
        ASSERT_EQ (allocations, 0) << "block " << round;
        ASSERT_EQ (locks, 0) << "block " << round;
    }
    // The blocks did hear the controllers: CC 20 drove DRIVE until learning moved it to MIX.
    auto& tree = proc.getParameterTree();
    EXPECT_NEAR (tree.getRawParameterValue ("p0_k0")->load(), (39 * 37 % 128) / 127.0f, 1e-4f);
    EXPECT_NEAR (tree.getRawParameterValue ("mix")->load(), (59 * 37 % 128) / 127.0f, 1e-3f);
    EXPECT_EQ (proc.getMidiMap().bindingOf (ix::mix).controller, 20);
}
