// Choice of the pixel pass: by bytes per pixel, by whether the three fused tables are equal and
// by the processor's features.
#include "core/filter_core_dispatch.h"

#include <atomic>
#include <cstring>

namespace FilterSpace {
namespace {

std::atomic<bool> portableForced{false};

bool ProcessorHasAvx2() {
    static const bool hasAvx2 = __builtin_cpu_supports("avx2");
    return hasAvx2;
}

bool SamePositions(const PixelTables& t) {
    return std::memcmp(t.fused[0], t.fused[1], 256) == 0 &&
           std::memcmp(t.fused[0], t.fused[2], 256) == 0;
}

}  // namespace

void ForcePortablePixelPass(bool force) {
    portableForced.store(force, std::memory_order_relaxed);
}

RowPass ChooseRowPass(int32_t channels, const PixelTables& tables) {
    if (!portableForced.load(std::memory_order_relaxed) && ProcessorHasAvx2()) {
        if (RowPass pass = Avx2RowPass(channels, SamePositions(tables))) return pass;
    }
    return PortableRowPass(channels);
}

}  // namespace FilterSpace
