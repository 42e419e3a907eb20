// A libFuzzer program over one of the targets of FuzzTargets.h, chosen when compiling
// (KESTO_FUZZ_STATE, KESTO_FUZZ_PRESET or KESTO_FUZZ_OPTIONS). A problem a target reports
// aborts, so that libFuzzer keeps the input.
#include <cstdio>
#include <cstdlib>

#include <juce_events/juce_events.h>

#include "FuzzTargets.h"

namespace
{
juce::ScopedJuceInitialiser_GUI* juceInit = nullptr;
kfuzz::Rig* rig = nullptr;
long long inputs = 0;

// libFuzzer ends with exit(). As function statics, the framework's own statics (made while the
// rig was built) died before the initialiser that still uses them at shutdown: a double free.
// A handler registered after them runs before they die.
void shutDown()
{
    delete rig;
    rig = nullptr;
    delete juceInit;
    juceInit = nullptr;
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    juceInit = new juce::ScopedJuceInitialiser_GUI();
    rig = new kfuzz::Rig(); // moves into a scratch folder: corpus paths must be absolute
    std::atexit (shutDown);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    ++inputs;
    const bool checkAudio = inputs % 16 == 0;
#if defined(KESTO_FUZZ_STATE)
    auto problem = rig->state (data, size, checkAudio);
#elif defined(KESTO_FUZZ_PRESET)
    auto problem = rig->preset (data, size, checkAudio);
#else
    juce::ignoreUnused (checkAudio);
    auto problem = rig->options (data, size);
#endif
    if (problem.isEmpty() && inputs % 1000 == 0)
        problem = rig->recovers();
    if (problem.isNotEmpty())
    {
        std::fprintf (stderr, "FINDING after input %lld: %s\n", inputs, problem.toRawUTF8());
        std::abort();
    }
    return 0;
}
