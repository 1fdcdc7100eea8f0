// Which pixel pass a call of the core function runs. Each SIMD level has a pass
// (util/cpu_features.h names them); the process's level is the highest the processor runs, or
// the one BCG_PIXEL_PASS names. Tests may force a level between calls, never during one.
#pragma once

#include <cstdint>
#include <optional>

#include <bcgfilter/util/cpu_features.h>
#include "row_pass.h"
#include "tone_tables.h"

namespace FilterSpace {

// Process-wide. A forced level that the processor lacks is ignored; nullopt ends the forcing.
void ForceSimdLevel(std::optional<SimdLevel> level);
// The level whose passes run now.
SimdLevel ActiveSimdLevel();

RowPass ChooseRowPass(int32_t channels, const PixelTables& tables);

}  // namespace FilterSpace
