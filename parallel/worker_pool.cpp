#include <bcgfilter/parallel/worker_pool.h>

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>

#include <bcgfilter/parallel/run_context.h>
#include <bcgfilter/util/processor_count.h>

namespace FilterSpace {
namespace {

constexpr std::chrono::seconds kIdleTime{2};
// After its last task a worker watches for the next run this long before it sleeps: runs that
// follow one another closely (a host filtering many images, the dialog's refreshes) then find
// their workers awake, without the system calls of a wake-up. Short enough that idle processors
// are soon idle again.
constexpr std::chrono::microseconds kSpinAfterRun{50};
// Waking a worker costs about as much as adjusting a few hundred kilobytes, so a run gets one
// thread (the caller included) for each such share of its input. A quarter megabyte measured
// faster than half a megabyte for full-HD grey and VGA colour images, and about the same for
// larger ones. Cores about as fast as a copy from the caches get through four times that in the
// same time: a megabyte took full-HD grey images from 0.23 ms on eight threads to 0.07 ms on one.
constexpr int64_t kInputBytesPerThread = 256 * 1024;
constexpr int64_t kInputBytesPerThreadAtCopySpeed = 1024 * 1024;

// Tells the processor that the thread is waiting in a loop.
void Pause() {
#if defined(__i386__) || defined(__x86_64__)
    __builtin_ia32_pause();
#endif
}

// Takes the pool's mutex, held only for a few instructions at a time, by trying again and again
// before sleeping on it: when a dozen workers come for it together, as they do at the start and
// the end of a run, sleeping and waking one after another took longer than the run's work.
void Acquire(std::unique_lock<std::mutex>& lock) {
    for (int tries = 0; tries < 4096; ++tries) {
        if (lock.try_lock()) return;
        Pause();
    }
    lock.lock();
}

// One run: its tasks are taken in order by whichever thread is free. A thread claims them
// one at a time without the pool's mutex, which it takes only to join the run and to leave it:
// a dozen threads contending for it once a task held each other up for longer than a task of an
// image at the memory's speed takes.
struct Job {
    CoreFunction func;
    Updater* updater;
    const std::vector<WorkerTask>* tasks;
    size_t workers;                            // to wake besides the caller
    std::vector<std::exception_ptr> failures;  // each written by the thread that ran its task
    std::atomic<size_t> next{0};               // the next task to claim
    std::atomic<bool> refused{false};          // a core call returned false
    std::atomic<int32_t> takers{0};            // threads that ran tasks of it (the caller included)
    // Threads that joined the run and have not left it, the caller included. Each leaves once
    // every task is claimed and its own have returned, so the run has ended when none is left;
    // changed only with the pool's mutex held, after which the leaving thread no longer touches
    // the job, which lives on the caller's stack.
    std::atomic<int32_t> visitors{1};
    // The caller's run context, current on whichever thread runs a task of the job.
    const void* context = CurrentRunContext();
};

// Per host thread: the takers of its last run and the workers it woke, for ThreadsOfLastRun and
// WorkersWokenByLastRun.
thread_local int32_t lastRunTakers = 0;
thread_local int32_t lastRunWoken = 0;

class Pool {
public:
    void Run(Job& job);
    int32_t Alive();
    // Ends and joins every worker; called once, when the library goes.
    void Stop();

    std::mutex mutex;

private:
    // Takes and runs tasks of the first job that has any left, until none has; with `mutex`
    // held on entry and on return.
    void Serve(std::unique_lock<std::mutex>& lock);
    // Claims and runs tasks of job, which the calling thread has joined, until every task is
    // claimed; with `mutex` released on entry and on return.
    static void TakeTasks(Job& job);
    // The calling thread leaves job (`mutex` held): the job no longer has tasks to take, and
    // its caller is told when the last thread has left.
    void Leave(Job& job);
    // Watches, with `mutex` released, for up to kSpinAfterRun for a job with tasks to take;
    // true when one came. `mutex` is held on entry and on return.
    bool SpinForWork(std::unique_lock<std::mutex>& lock);
    void JobsChanged() { queued_.store(jobs_.size(), std::memory_order_release); }
    static void RunTask(Job& job, size_t index);
    void StartWorkers(size_t wanted);
    void JoinEnded();
    void WorkerLoop();
    static void* WorkerEntry(void* pool);

    std::condition_variable work_;       // a job was queued, or the pool stops
    std::condition_variable finished_;   // the last thread left some job
    std::deque<Job*> jobs_;              // jobs with tasks not yet taken
    std::atomic<size_t> queued_{0};      // jobs_.size(), for workers watching without the lock
    std::vector<pthread_t> idle_ended_;  // ended after their idle time, not yet joined
    std::vector<pthread_t> threads_;     // every worker not yet joined, ended ones included
    size_t alive_ = 0;
    bool stopping_ = false;
};

void Pool::RunTask(Job& job, size_t index) {
    const WorkerTask& task = (*job.tasks)[index];
    try {
        const RunContextScope scope(job.context);
        const TaskOptionsScope taskScope(task.options);
        if (!job.func(task.fset, task.x, task.y, task.w, task.h, job.updater))
            job.refused.store(true, std::memory_order_relaxed);
    } catch (...) {
        job.failures[index] = std::current_exception();
    }
}

void Pool::TakeTasks(Job& job) {
    const size_t count = job.tasks->size();
    size_t index = job.next.fetch_add(1, std::memory_order_relaxed);
    if (index < count) job.takers.fetch_add(1, std::memory_order_relaxed);
    for (; index < count; index = job.next.fetch_add(1, std::memory_order_relaxed))
        RunTask(job, index);
}

void Pool::Leave(Job& job) {
    std::erase(jobs_, &job);
    JobsChanged();
    if (job.visitors.fetch_sub(1, std::memory_order_acq_rel) == 1) finished_.notify_all();
}

void Pool::Serve(std::unique_lock<std::mutex>& lock) {
    while (!jobs_.empty()) {
        Job& job = *jobs_.front();
        job.visitors.fetch_add(1, std::memory_order_relaxed);
        lock.unlock();
        TakeTasks(job);
        Acquire(lock);
        Leave(job);
    }
}

bool Pool::SpinForWork(std::unique_lock<std::mutex>& lock) {
    lock.unlock();
    const auto until = std::chrono::steady_clock::now() + kSpinAfterRun;
    bool queued = false;
    while (!(queued = queued_.load(std::memory_order_acquire) > 0) &&
           std::chrono::steady_clock::now() < until) {
        Pause();
    }
    Acquire(lock);
    return queued && !jobs_.empty();
}

void Pool::WorkerLoop() {
    std::unique_lock lock(mutex);
    while (!stopping_) {
        Serve(lock);
        if (SpinForWork(lock)) continue;
        // Woken for a run whose tasks others took first, a worker is idle from then on: its
        // idle time counts from its last wake-up, so a host that keeps running keeps its workers.
        const std::cv_status waited = work_.wait_for(lock, kIdleTime);
        if (stopping_ || !jobs_.empty()) continue;
        if (waited == std::cv_status::timeout) {
            idle_ended_.push_back(pthread_self());
            break;
        }
    }
    --alive_;
}

void* Pool::WorkerEntry(void* pool) {
    static_cast<Pool*>(pool)->WorkerLoop();
    return nullptr;
}

// Workers that ended after their idle time are joined by the next run, so that none is left
// unjoined for long; they have ended or are about to, so the join does not wait for work.
void Pool::JoinEnded() {
    for (pthread_t ended : idle_ended_) {
        pthread_join(ended, nullptr);
        std::erase_if(threads_, [ended](pthread_t t) { return pthread_equal(t, ended); });
    }
    idle_ended_.clear();
}

// A worker that cannot be started is no failure: the run goes on with the workers there are,
// and the calling thread takes every task that no worker takes.
void Pool::StartWorkers(size_t wanted) {
    while (alive_ < wanted) {
        pthread_t thread;
        if (pthread_create(&thread, nullptr, &Pool::WorkerEntry, this) != 0) return;
        threads_.push_back(thread);
        ++alive_;
    }
}

// Besides the caller: one worker for each further task, at most one for each further processor.
size_t WorkersForEveryTask(const std::vector<WorkerTask>& tasks) {
    const int64_t limit = std::min<int64_t>(ProcessorCount(), static_cast<int64_t>(tasks.size()));
    return static_cast<size_t>(std::max<int64_t>(limit, 1) - 1);
}

// Besides the caller: one worker for each further share of the input, within the limit above.
size_t WorkersForTheInput(const std::vector<WorkerTask>& tasks, int64_t bytesPerThread) {
    int64_t input_bytes = 0;
    for (const WorkerTask& task : tasks)
        input_bytes += int64_t{task.w} * task.h * std::max(1, task.fset->inPixelSize / 8);
    const auto shares = static_cast<size_t>(std::max<int64_t>(input_bytes / bytesPerThread, 1));
    return std::min(shares - 1, WorkersForEveryTask(tasks));
}

void Pool::Run(Job& job) {
    std::unique_lock lock(mutex);
    JoinEnded();
    const size_t workers = job.workers;
    if (workers == 0) {
        // A job for the caller alone is never queued, so that no worker still watching after
        // its last run takes a task of it.
        lock.unlock();
        TakeTasks(job);
        return;
    }
    StartWorkers(workers);
    jobs_.push_back(&job);
    JobsChanged();
    // Woken with the mutex free, a worker takes it at once instead of waiting for the caller's
    // first task to begin.
    lock.unlock();
    for (size_t i = 0; i < workers; ++i)
        work_.notify_one();
    // The caller takes tasks of its own job only; tasks of later jobs are their callers'.
    TakeTasks(job);
    // The workers' last tasks end about together, so the caller watches for them before it
    // sleeps; then the next run finds it, and the workers, still awake.
    const auto until = std::chrono::steady_clock::now() + kSpinAfterRun;
    Acquire(lock);
    Leave(job);
    lock.unlock();
    while (job.visitors.load(std::memory_order_acquire) != 0 &&
           std::chrono::steady_clock::now() < until) {
        Pause();
    }
    lock.lock();
    finished_.wait(lock, [&job] { return job.visitors.load(std::memory_order_acquire) == 0; });
}

int32_t Pool::Alive() {
    std::lock_guard lock(mutex);
    return static_cast<int32_t>(alive_);
}

void Pool::Stop() {
    std::vector<pthread_t> threads;
    {
        std::lock_guard lock(mutex);
        stopping_ = true;
        threads.swap(threads_);
        idle_ended_.clear();
    }
    work_.notify_all();
    for (pthread_t thread : threads)
        pthread_join(thread, nullptr);
}

// The pool is made on the first run. A forked child cannot use its parent's: the workers do not
// exist there and the pool's mutex may be held by one of them, so the child leaves that pool
// untouched (reachable, never freed) and makes its own.
std::mutex creation;
Pool* pool = nullptr;
std::vector<Pool*> left_by_fork;

void BeforeFork() {
    creation.lock();
    if (pool != nullptr) pool->mutex.lock();
}

void AfterForkInParent() {
    if (pool != nullptr) pool->mutex.unlock();
    creation.unlock();
}

void AfterForkInChild() {
    if (pool != nullptr) left_by_fork.push_back(pool);
    pool = nullptr;
    creation.unlock();
}

Pool& ThePool() {
    std::lock_guard lock(creation);
    if (pool == nullptr) {
        static const bool registered =
            pthread_atfork(BeforeFork, AfterForkInParent, AfterForkInChild) == 0;
        (void)registered;
        pool = new Pool;
    }
    return *pool;
}

// Ends the workers when the library is unloaded or the process exits.
struct PoolOwner {
    ~PoolOwner() {
        std::lock_guard lock(creation);
        if (pool == nullptr) return;
        pool->Stop();
        delete pool;
        pool = nullptr;
    }
} owner;

bool RunJob(CoreFunction func, Updater& updater, const std::vector<WorkerTask>& tasks,
            size_t workers) {
    lastRunTakers = 0;
    lastRunWoken = 0;
    if (tasks.empty()) return true;
    Job job{func, &updater, &tasks, workers, std::vector<std::exception_ptr>(tasks.size())};
    ThePool().Run(job);
    lastRunTakers = job.takers;
    lastRunWoken = static_cast<int32_t>(workers);
    for (const std::exception_ptr& failure : job.failures) {
        if (failure) std::rethrow_exception(failure);
    }
    return !job.refused.load();
}

}  // namespace

bool RunOnPool(CoreFunction func, Updater& updater, const std::vector<WorkerTask>& tasks) {
    return RunJob(func, updater, tasks, WorkersForTheInput(tasks, kInputBytesPerThread));
}

bool RunOnPoolAtCopySpeed(CoreFunction func, Updater& updater,
                          const std::vector<WorkerTask>& tasks) {
    return RunJob(func, updater, tasks, WorkersForTheInput(tasks, kInputBytesPerThreadAtCopySpeed));
}

bool RunOnPoolPerTask(CoreFunction func, Updater& updater, const std::vector<WorkerTask>& tasks) {
    return RunJob(func, updater, tasks, WorkersForEveryTask(tasks));
}

int32_t ThreadsOfLastRun() {
    return lastRunTakers;
}

int32_t WorkersWokenByLastRun() {
    return lastRunWoken;
}

int32_t PoolThreadsAlive() {
    std::lock_guard lock(creation);
    return pool != nullptr ? pool->Alive() : 0;
}

}  // namespace FilterSpace
