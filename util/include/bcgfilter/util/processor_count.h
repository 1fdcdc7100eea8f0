// How many logical processors a run may spread its tasks over.
#pragma once

#include <cstdint>

namespace FilterSpace {

// The processors this process may run on (its affinity mask, not the machine's total), at least
// 1; while a ScopedProcessorCount lives, the value it was given instead.
int32_t ProcessorCount();

// Makes ProcessorCount() report a fixed value for the lifetime of the object, so that task grids
// can be reproduced on any machine. The previous value comes back when it ends; objects nest
// like scopes and are meant for one controlling thread at a time.
class ScopedProcessorCount {
public:
    // ProcessorCount() reports count from now on.
    explicit ScopedProcessorCount(int32_t count);
    ~ScopedProcessorCount();
    ScopedProcessorCount(const ScopedProcessorCount&) = delete;
    ScopedProcessorCount& operator=(const ScopedProcessorCount&) = delete;

private:
    int32_t previous;
};

}  // namespace FilterSpace
