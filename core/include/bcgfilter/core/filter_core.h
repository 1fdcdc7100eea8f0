// The brightness, contrast and gamma core function.
#pragma once

#include <cstdint>

#include <bcgfilter/contract/core_function.h>

namespace FilterSpace {

// The core function of the tone filter's runs: adjusts one tile (or the whole image) through
// nine per-position look-up tables, under the CoreFunction contract. The record must be one that
// FindRecordProblem accepts for the tile; a run checks it once, before any tile.
bool AdjustTile(filtersettings* f, int32_t sx, int32_t sy, int32_t sw, int32_t sh,
                Updater* updater);

// AdjustTile for a caller that has not checked the record (the FilterCore entry point, the
// dialog's preview): false, touching nothing, with the reason as the last error, for a record
// that FindRecordProblem refuses for this tile.
bool AdjustCheckedTile(filtersettings* f, int32_t sx, int32_t sy, int32_t sw, int32_t sh,
                       Updater* updater);

// Whether the pixel pass that runs now adjusts bytes about as fast as they are copied from the
// caches (the AVX-512 VBMI pass, four to six times the AVX2 pass's speed there), so that a worker
// thread pays only for a larger share of a run.
bool AdjustTileRunsAtCopySpeed();

}  // namespace FilterSpace
