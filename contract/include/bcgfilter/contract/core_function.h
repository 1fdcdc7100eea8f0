// The contract every core function keeps, shared by the filter's core, the executors and the
// preview: a record, a tile rectangle in input coordinates and the run's updater (or null).
#pragma once

#include <bcgfilter/contract/cxx20_required.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include <bcgfilter.h>

namespace FilterSpace {

// Serialises the workers' additions to the host's progress counter: free or held, only ever
// tried with a time-out, held for one addition. A flag rather than a semaphore: a semaphore's
// release wakes through the kernel every time, even with nobody waiting, and a run gives the
// updater back once a band at least (15 system calls were a tenth of a full-HD run).
class Updater {
public:
    // Free when free is 1, held when 0.
    explicit Updater(int32_t free = 1) : held_(free == 0) {}
    Updater(const Updater&) = delete;
    Updater& operator=(const Updater&) = delete;

    // Takes it if it is free; false if it is held.
    bool try_acquire() { return !held_.exchange(true, std::memory_order_acquire); }
    // Takes it within patience. Another thread holds it only for an addition, so the wait gives
    // way to it rather than sleeps.
    bool try_acquire_for(std::chrono::nanoseconds patience) {
        const auto deadline = std::chrono::steady_clock::now() + patience;
        while (!try_acquire()) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            std::this_thread::yield();
        }
        return true;
    }
    // Gives it back, from the thread that took it.
    void release() { held_.store(false, std::memory_order_release); }

private:
    std::atomic<bool> held_;
};

// Reads input and mask at absolute image coordinates, writes output with the tile's top-left
// pixel at f->outData. A width or height below 1 reaches up to the image edge.
using CoreFunction = bool (*)(filtersettings* f, int32_t sx, int32_t sy, int32_t sw, int32_t sh,
                              Updater* updater);

}  // namespace FilterSpace
