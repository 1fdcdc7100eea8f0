#include "thread_per_task.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <system_error>

#include <bcgfilter/parallel/run_context.h>

namespace FilterSpace {

VeloxProcessor::VeloxProcessor(Completion* synchronizer, Updater* updater, CoreFunction _func,
                               filtersettings* _fset, int32_t _x, int32_t _y, int32_t _w,
                               int32_t _h, TaskOptions _options)
    : func(_func),
      fset(_fset),
      x(_x),
      y(_y),
      w(_w),
      h(_h),
      options(_options),
      sync(synchronizer),
      upd(updater),
      context(CurrentRunContext()),
      thread(&VeloxProcessor::ThreadEntryPoint, this) {}

VeloxProcessor::~VeloxProcessor() {
    Dispose();
}

// The executor waits for exactly one release per worker, so a failing core function must still
// release; its exception is kept for the executor to rethrow.
void VeloxProcessor::ThreadEntryPoint() {
    try {
        const RunContextScope scope(context);
        const TaskOptionsScope taskScope(options);
        done = func(fset, x, y, w, h, upd);
    } catch (...) {
        failure = std::current_exception();
    }
    sync->release();
}

void VeloxProcessor::Dispose() {
    if (thread.joinable()) thread.join();
}

bool RunWorkers(CoreFunction func, Updater& updater, const std::vector<WorkerTask>& tasks) {
    Completion completion(0);
    // Declared after the semaphore, so that on an early exit the workers are joined (by their
    // destructors) before it is destroyed.
    std::vector<std::unique_ptr<VeloxProcessor>> workers;
    workers.reserve(tasks.size());
    for (const WorkerTask& task : tasks) {
        try {
            workers.push_back(std::make_unique<VeloxProcessor>(&completion, &updater, func,
                                                               task.fset, task.x, task.y, task.w,
                                                               task.h, task.options));
        } catch (const std::system_error& e) {
            throw std::system_error(e.code(), "worker " + std::to_string(workers.size() + 1) +
                                                  " of " + std::to_string(tasks.size()) +
                                                  " could not be started");
        }
    }
    for (std::size_t n = 0; n < workers.size(); ++n)
        completion.acquire();
    for (const auto& worker : workers)
        worker->Dispose();
    for (const auto& worker : workers) {
        if (worker->Failure()) std::rethrow_exception(worker->Failure());
    }
    return std::all_of(workers.begin(), workers.end(),
                       [](const auto& worker) { return worker->Done(); });
}

}  // namespace FilterSpace
