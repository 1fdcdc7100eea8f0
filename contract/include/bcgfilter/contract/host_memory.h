// The host's int32 locations named in a settings tree: its progress counter, total-work value
// and abort flag.
//
// The host reads and writes them from its own threads while a run goes on, so every access of
// the plug-in is atomic, and every one is sequentially consistent: the per-row load of the abort
// flag and the additions to the counter cost no more than weaker orders on x86-64, and a host
// thread that sees the final count has also seen every output byte written before it.
// A null location is skipped by the writers.
#pragma once

#include <bcgfilter/contract/cxx20_required.h>

#include <atomic>
#include <cstdint>

namespace FilterSpace {

// The value at location, which must not be null.
inline int32_t LoadHostInt(const int32_t* location) {
    return std::atomic_ref<int32_t>(*const_cast<int32_t*>(location)).load();
}

// Stores value at location.
inline void StoreHostInt(int32_t* location, int32_t value) {
    if (location != nullptr) std::atomic_ref<int32_t>(*location).store(value);
}

// Adds value to location.
inline void AddToHostInt(int32_t* location, int32_t value) {
    if (location != nullptr) std::atomic_ref<int32_t>(*location).fetch_add(value);
}

}  // namespace FilterSpace
