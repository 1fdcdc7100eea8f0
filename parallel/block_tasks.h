// The tasks of a block-mode grid, one per tile, shared by both executors.
#pragma once

#include <vector>

#include <bcgfilter/parallel/task.h>
#include "task_variables.h"

namespace FilterSpace {

// The grid's tiles in row order, each with its task copy and BandOptions; Init_BlockMatrixTasks
// has run.
std::vector<WorkerTask> BlockTasks(MultiThreadTaskVariables& grid);

// The options of a task of `w` x `h` pixels of `image`: its stores stream when it is a whole-row
// band of at most a thirtieth of the rows, of an output of 16 MiB or more.
TaskOptions BandOptions(const filtersettings& image, int32_t w, int32_t h);

}  // namespace FilterSpace
