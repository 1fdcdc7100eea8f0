// The tasks of a pass: the rectangle and task copy each one runs on, the options its executor
// chose for it, and the runners that take a pass of them.
#pragma once

#include <cstdint>
#include <vector>

#include <bcgfilter.h>
#include <bcgfilter/contract/core_function.h>

namespace FilterSpace {

// What the executor that laid out a pass tells the core function about one of its tasks, beside
// the record; the runners make it current on the thread that runs the task.
struct TaskOptions {
    // The task is a thin band of an image too large for the processors' caches, one of many that
    // run at the same time: memory is then the limit, and stores that bypass the caches save
    // reading every output line before it is written.
    bool streamStores = false;
};

// An output of at least this many bytes does not stay in the processors' caches: whole vectors
// stored to it are better past them, which saves reading every output line before it is written.
constexpr int64_t kStreamMinOutputBytes = int64_t{16} << 20;

// One task of a pass: its task copy, its rectangle in image coordinates and its options.
struct WorkerTask {
    filtersettings* fset;
    int32_t x;
    int32_t y;
    int32_t w;
    int32_t h;
    TaskOptions options{};
};

// How the tasks of a pass are run: RunOnPool, RunOnPoolAtCopySpeed or RunOnPoolPerTask
// (worker_pool.h); true when every core call returned true.
using TaskRunner = bool (*)(CoreFunction func, Updater& updater,
                            const std::vector<WorkerTask>& tasks);

// The options of the task the calling thread runs, or the defaults outside a task (a host
// calling the core function itself).
TaskOptions CurrentTaskOptions();

// Makes `options` current on this thread until the scope ends, then the ones before them again.
class TaskOptionsScope {
public:
    // Makes options current on this thread.
    explicit TaskOptionsScope(TaskOptions options);
    ~TaskOptionsScope();
    TaskOptionsScope(const TaskOptionsScope&) = delete;
    TaskOptionsScope& operator=(const TaskOptionsScope&) = delete;

private:
    TaskOptions previous_;
};

}  // namespace FilterSpace
