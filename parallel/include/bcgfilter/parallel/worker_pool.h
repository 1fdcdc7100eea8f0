// Workers that outlive a run, so that no run pays for starting threads: the tone filter's own
// run and the block and box executors share them.
//
// The pool lives inside someone else's process, so it keeps to itself:
// - no thread exists before the first run, and idle workers end by themselves after two
//   seconds, so a host that ran the filter once is not left with threads;
// - unloading the library and process exit end and join every worker first; no worker runs
//   plug-in code afterwards;
// - a child forked by the host gets a fresh, empty pool;
// - after a run a worker watches for the next one for at most 50 microseconds
//   (kSpinAfterRun), then waits on a condition variable, never spinning longer; a caller
//   whose own tasks are done watches as long for the workers' last ones.
//
// The calling thread takes tasks of its own run too, so a run always makes progress, even while
// every worker serves other host threads' runs.
#pragma once

#include <vector>

#include <bcgfilter/contract/core_function.h>
#include <bcgfilter/parallel/task.h>

namespace FilterSpace {

// Runs `func` on every task, on the calling thread and on pool workers, with the run's
// `updater`; returns when every task has finished, true when every core call returned true. The
// first exception of a task, in task order, is rethrown then. A worker is
// woken for each further quarter megabyte of input, at most one for each further task and
// processor: for core functions about as cheap as a copy, whose small runs would otherwise wait
// longer for the workers than for the work.
bool RunOnPool(CoreFunction func, Updater& updater, const std::vector<WorkerTask>& tasks);
// The same for core functions about as fast as a copy from the caches, four times the speed
// RunOnPool is sized for: a worker for each further megabyte.
bool RunOnPoolAtCopySpeed(CoreFunction func, Updater& updater,
                          const std::vector<WorkerTask>& tasks);
// The same with a worker woken for each further task, at most one for each further processor:
// for core functions of any cost (the executors').
bool RunOnPoolPerTask(CoreFunction func, Updater& updater, const std::vector<WorkerTask>& tasks);

// How many threads (the caller included) took tasks of the calling thread's last run on the
// pool; a worker that went back and forth between runs counts once for each stretch.
int32_t ThreadsOfLastRun();

// How many workers the calling thread's last run on the pool woke (started first where they did
// not exist): the share of the pool the run was sized for. A worker still watching after an
// earlier run may take tasks unwoken, so this, unlike ThreadsOfLastRun, does not depend on
// timing.
int32_t WorkersWokenByLastRun();

// Pool threads alive now (a worker that ended after its idle time no longer counts).
int32_t PoolThreadsAlive();

}  // namespace FilterSpace
