// The block executor: runs a core function over a whole image, as one direct call on the
// calling thread for small runs, otherwise a task per tile of the block-mode grid on the worker
// pool.
#pragma once

#include <bcgfilter.h>
#include <bcgfilter/contract/core_function.h>
#include <bcgfilter/parallel/task.h>
#include <bcgfilter/parallel/tile_shape.h>
#include <bcgfilter/parallel/worker_pool.h>

namespace FilterSpace {

// One direct call, with a null updater, for runs under 10000 pixels, with multi-core execution
// off, or without a sound grid; its result is returned. Otherwise the tasks share one updater
// and the result is true when every core call returned true. Every task has finished before it
// returns; the first exception of a task, in task order, is rethrown then. The run's record is
// only read. False for a null record or core function.
// `run` decides which threads take the tasks: by default the pool's, a worker for each task.
bool ExecuteBlockTasks(filtersettings* fsets, CoreFunction FilterCorePtr,
                       TileShape shape = TileShape::Columns, TaskRunner run = RunOnPoolPerTask);

}  // namespace FilterSpace
