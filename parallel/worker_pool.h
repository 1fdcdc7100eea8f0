// Workers that outlive a run, for filters whose runs are too short to pay for starting threads
// each time (the tone filter's own run; the executors start their workers per run).
//
// The pool lives inside someone else's process, so it keeps to itself:
// - no thread exists before the first run, and idle workers end by themselves after two
//   seconds, so a host that ran the filter once is not left with threads;
// - unloading the library and process exit end and join every worker first; no worker runs
//   plug-in code afterwards;
// - a child forked by the host gets a fresh, empty pool;
// - workers wait on a condition variable between runs, never spinning.
//
// The calling thread takes tasks of its own run too, so a run always makes progress, even while
// every worker serves other host threads' runs.
#pragma once

#include <vector>

#include "contract/core_function.h"
#include "parallel/velox_processor.h"

namespace FilterSpace {

// Runs `func` on every task, on the calling thread and on pool workers, with the run's
// `updater`; returns when every task has finished. The first exception of a task, in task order,
// is rethrown then, as RunWorkers does.
void RunOnPool(CoreFunction func, Updater& updater, const std::vector<WorkerTask>& tasks);

// Pool threads alive now (a worker that ended after its idle time no longer counts).
int32_t PoolThreadsAlive();

}  // namespace FilterSpace
