// What this machine lets a test compare. A case that needs more than it has is skipped with the
// reason, so that it never passes by comparing a thing with itself.
#pragma once

#include <gtest/gtest.h>
#include <sched.h>

#include <cstdint>

namespace FilterSpace::test {

// The processors this process may run on, counted as the plug-in counts them: by the affinity
// mask, which a container or taskset narrows below the machine's total.
inline int32_t ProcessorsOfThisProcess() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return CPU_COUNT(&set);
}

inline bool ProcessorRunsAvx2() {
    return __builtin_cpu_supports("avx2");
}

}  // namespace FilterSpace::test

// Skips the calling test unless at least `count` processors are in the affinity mask: on fewer,
// the plug-in runs "many workers" as one and a comparison with one thread would be empty.
#define BCG_SKIP_BELOW_PROCESSORS(count)                                                         \
    if (::FilterSpace::test::ProcessorsOfThisProcess() < (count))                                \
    GTEST_SKIP() << "this process may run on " << ::FilterSpace::test::ProcessorsOfThisProcess() \
                 << " processor(s), the case "                                                   \
                 << "needs " << (count)

// Skips the calling test on a processor without AVX2, where the automatic pass is the portable
// one and comparing the two would compare the portable pass with itself.
#define BCG_SKIP_WITHOUT_AVX2()                    \
    if (!::FilterSpace::test::ProcessorRunsAvx2()) \
    GTEST_SKIP() << "the processor has no AVX2: the automatic pass is the portable one"
