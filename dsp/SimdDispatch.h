// A second build of a hot loop for machines with AVX; the project itself targets the x86-64 baseline.
#pragma once

namespace ks
{
/** True where the CPU runs AVX. Not for the audio thread's first call: ask once at
    construction or prepare time and keep the answer. */
inline bool machineRunsAvx() noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx");
#else
    return false;
#endif
}
} // namespace ks

/** Marks a function built for AVX (no FMA: every operation rounds as in the baseline build,
    so both builds give the same samples). Call it only where machineRunsAvx() said yes. A
    function it inlines is built for AVX too. */
#if defined(__x86_64__) || defined(__i386__)
#define KS_AVX_BUILD __attribute__ ((target ("avx")))
#else
#define KS_AVX_BUILD
#endif

/** For the body of such a loop and the lambdas inside it, so that both builds inline them
    (a function left out of line would run in the baseline build). */
#define KS_ALWAYS_INLINE __attribute__ ((always_inline))
