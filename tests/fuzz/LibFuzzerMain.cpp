// A libFuzzer program over one of the targets of FuzzTargets.h, chosen when compiling
// (KESTO_FUZZ_STATE, KESTO_FUZZ_PRESET or KESTO_FUZZ_OPTIONS). A problem a target reports
// aborts, so that libFuzzer keeps the input.
#include <cstdio>
#include <cstdlib>

#include <juce_events/juce_events.h>

#include "FuzzTargets.h"

namespace
{
kfuzz::Rig* rig = nullptr;
long long inputs = 0;
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    static juce::ScopedJuceInitialiser_GUI juceInit;
    static kfuzz::Rig theRig;
    rig = &theRig;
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
