// A thread started for each task, as the executors ran their tasks before the worker pool: the
// yardstick the pool's tests and the benchmark compare it with. One VeloxProcessor per task runs
// the core function on its tile and reports completion; RunWorkers runs one pass of tasks with
// them.
//
// Every worker thread is joined before its worker object, its task copy or the semaphores it
// uses can go away, on every path: a worker is joined by Dispose() and by its destructor.
#pragma once

#include <cstdint>
#include <exception>
#include <semaphore>
#include <thread>
#include <vector>

#include <bcgfilter.h>
#include <bcgfilter/contract/core_function.h>
#include <bcgfilter/parallel/task.h>

namespace FilterSpace {

// Counts the workers of a pass that have finished: each releases it once.
using Completion = std::counting_semaphore<>;

// One worker thread running the core function over one tile of a pass.
class VeloxProcessor {
public:
    // Starts the worker thread before it returns; std::thread's std::system_error passes on when
    // no thread can be created, and then no thread exists.
    VeloxProcessor(Completion* synchronizer, Updater* updater, CoreFunction _func,
                   filtersettings* _fset, int32_t _x, int32_t _y, int32_t _w, int32_t _h,
                   TaskOptions _options = {});
    ~VeloxProcessor();
    VeloxProcessor(const VeloxProcessor&) = delete;
    VeloxProcessor& operator=(const VeloxProcessor&) = delete;

    // The worker thread's body: the core call, then one release of the completion semaphore,
    // also when the core function throws.
    void ThreadEntryPoint();
    // Waits for the worker thread to end; later calls do nothing.
    void Dispose();
    // What the core function threw, or null; read it only after Dispose().
    std::exception_ptr Failure() const { return failure; }
    // What the core function returned (false after a throw); read it only after Dispose().
    bool Done() const { return done; }

private:
    CoreFunction func;
    filtersettings* fset;
    int32_t x;
    int32_t y;
    int32_t w;
    int32_t h;
    TaskOptions options;  // current on the worker thread
    Completion* sync;
    Updater* upd;
    std::exception_ptr failure;
    bool done = false;
    // The run context of the thread that made the worker, current on the worker thread.
    const void* context;
    std::thread thread;  // last, so that it starts only once every other field is set
};

// Runs `func` on every task, each on a worker thread of its own, with a completion semaphore of
// this pass and the run's `updater`; returns when every worker has finished and been joined,
// true when every core call returned true.
// The first exception of a worker (in task order) is rethrown then; a thread that cannot be
// created ends the pass after the workers already started have been joined, with a
// std::system_error that says which worker of how many could not be started and why.
bool RunWorkers(CoreFunction func, Updater& updater, const std::vector<WorkerTask>& tasks);

}  // namespace FilterSpace
