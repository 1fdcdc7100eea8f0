// Private header: the tasks of a block-mode grid, one per tile, shared by both executors.
#pragma once

#include <vector>

#include "parallel/task_variables.h"
#include "parallel/velox_processor.h"

namespace FilterSpace {

// The grid's tiles in row order, each with its task copy; Init_BlockMatrixTasks has run.
std::vector<WorkerTask> BlockTasks(MultiThreadTaskVariables& grid);

}  // namespace FilterSpace
