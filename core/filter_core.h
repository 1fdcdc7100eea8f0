// The brightness, contrast and gamma core function.
#pragma once

#include <cstdint>

#include "contract/core_function.h"

namespace FilterSpace {

// Adjusts one tile (or the whole image) through nine per-position look-up tables. Keeps the
// CoreFunction contract; returns false, touching nothing, for a record that FindRecordProblem
// refuses for this tile.
bool FilterCore(filtersettings* f, int32_t sx, int32_t sy, int32_t sw, int32_t sh,
                Updater* updater);

// Whether the pixel pass that runs now adjusts bytes about as fast as they are copied from the
// caches (the AVX-512 VBMI pass, four to six times the AVX2 pass's speed there), so that a worker
// thread pays only for a larger share of a run.
bool FilterCoreRunsAtCopySpeed();

}  // namespace FilterSpace
