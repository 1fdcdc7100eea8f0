#include <bcgfilter/util/processor_count.h>

#include <sched.h>

#include <atomic>
#include <thread>

namespace FilterSpace {

namespace {

// 0 while no ScopedProcessorCount is active. Atomic because workers of a run may be asking while
// a test thread sets it.
std::atomic<int32_t> fixedCount{0};

int32_t AffinityProcessorCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) return CPU_COUNT(&set);
    // A mask wider than cpu_set_t (more than CPU_SETSIZE processors) fails; the machine's total
    // is the best estimate left.
    const auto total = static_cast<int32_t>(std::thread::hardware_concurrency());
    return total > 0 ? total : 1;
}

}  // namespace

int32_t ProcessorCount() {
    const int32_t fixed = fixedCount.load();
    if (fixed > 0) return fixed;
    const int32_t count = AffinityProcessorCount();
    return count > 0 ? count : 1;
}

ScopedProcessorCount::ScopedProcessorCount(int32_t count) : previous(fixedCount.exchange(count)) {}

ScopedProcessorCount::~ScopedProcessorCount() {
    fixedCount.store(previous);
}

}  // namespace FilterSpace
