// Choice of the pixel pass: by the SIMD level, by bytes per pixel and by whether the three
// fused tables are equal. A level without a pass for the pixel size falls to the portable one.
#include "filter_core_dispatch.h"

#include <atomic>

namespace FilterSpace {
namespace {

constexpr int kNotForced = -1;
std::atomic<int> forcedLevel{kNotForced};

}  // namespace

void ForceSimdLevel(std::optional<SimdLevel> level) {
    forcedLevel.store(level ? static_cast<int>(*level) : kNotForced, std::memory_order_relaxed);
}

SimdLevel ActiveSimdLevel() {
    const int forced = forcedLevel.load(std::memory_order_relaxed);
    if (forced != kNotForced && ProcessorRuns(static_cast<SimdLevel>(forced))) {
        return static_cast<SimdLevel>(forced);
    }
    return ProcessSimdLevel();
}

RowPass ChooseRowPass(int32_t channels, const PixelTables& tables) {
    RowPass pass = nullptr;
    switch (ActiveSimdLevel()) {
        case SimdLevel::Avx512Vbmi:
            pass = Avx512VbmiRowPass(channels, tables.samePositions);
            break;
        case SimdLevel::Avx2:
            pass = Avx2RowPass(channels, tables.samePositions);
            break;
        case SimdLevel::Portable:
            break;
    }
    return pass != nullptr ? pass : PortableRowPass(channels);
}

}  // namespace FilterSpace
