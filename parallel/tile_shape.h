#pragma once

namespace FilterSpace {

// The shape of the block-mode grid. Columns: of the grids of c columns and maxTasks / c rows,
// the one with the smallest regular tile, on a tie the one with more columns; the remainders go
// to the last column and row of tiles. Bands: one column of tiles, as many rows as the task
// limit allows, each a whole number of row groups high and none empty, the remainder shared out
// one row group at a time; for filters that read and write only the pixel they adjust, whose
// rows are then read and written whole. SharedBands: bands as well, eight for each task the
// limit allows (fewer where a band would hold less than 256 KiB of input, never fewer than the
// limit), for a runner that hands them out as its workers finish (RunOnPool), so that a worker
// that other work slows down holds up no band of the rest and the last band is short; with a
// thread for each task it would start eight times the threads.
enum class TileShape { Columns, Bands, SharedBands };

}  // namespace FilterSpace
