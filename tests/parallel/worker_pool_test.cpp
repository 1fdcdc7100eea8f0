#include <bcgfilter/parallel/worker_pool.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

#include <bcgfilter/util/processor_count.h>
#include "parallel_test_support.h"
#include "support/threads.h"

namespace FilterSpace {
namespace {

using test::ThreadsOfThisProcess;

// Counts calls per task; task copies carry their index.
std::atomic<int32_t> calls[64];

bool CountingCore(filtersettings* f, int32_t, int32_t, int32_t, int32_t, Updater*) {
    calls[f->taskIndex].fetch_add(1);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    return true;
}

// Tasks of a megapixel each (the core ignores the rectangle), enough for every worker to join.
struct Tasks {
    std::vector<filtersettings> copies;
    std::vector<WorkerTask> tasks;
    explicit Tasks(int32_t n, int32_t side = 1024) : copies(n) {
        for (int32_t k = 0; k < n; ++k) {
            copies[k].taskIndex = k;
            copies[k].inPixelSize = 8;
            tasks.push_back({&copies[k], 0, k * side, side, side});
        }
    }
};

TEST(WorkerPool, RunsEveryTaskOnceAndRethrowsTheFirstFailureInTaskOrder) {
    const ScopedProcessorCount processors(6);
    for (auto& c : calls)
        c = 0;
    Tasks run(40);
    Updater updater(1);
    RunOnPool(CountingCore, updater, run.tasks);
    for (int32_t k = 0; k < 40; ++k)
        EXPECT_EQ(calls[k], 1) << k;
    EXPECT_EQ(PoolThreadsAlive(), 5) << "the caller is the sixth";
    EXPECT_TRUE(updater.try_acquire()) << "the pool leaves the run's updater alone";

    test::FailingTask() = 3;
    try {
        RunOnPool(test::ThrowingCore, updater, Tasks(8).tasks);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "core failed in task 3");
    }
    test::FailingTask() = -1;
}

// Several host threads with runs of their own share the workers; each run ends complete.
TEST(WorkerPool, ServesManyHostThreadsAtOnce) {
    const ScopedProcessorCount processors(4);
    for (auto& c : calls)
        c = 0;
    std::vector<std::thread> hosts;
    for (int32_t h = 0; h < 8; ++h) {
        hosts.emplace_back([] {
            for (int32_t round = 0; round < 10; ++round) {
                Tasks run(8);
                Updater updater(1);
                RunOnPool(CountingCore, updater, run.tasks);
            }
        });
    }
    for (auto& host : hosts)
        host.join();
    for (int32_t k = 0; k < 8; ++k)
        EXPECT_EQ(calls[k], 80) << k;
}

// A worker ends two seconds after its last task: not before (its idle time starts after the
// run began), and not a second later than two seconds after the run ended.
TEST(WorkerPool, IdleWorkersEndByThemselves) {
    using Clock = std::chrono::steady_clock;
    const ScopedProcessorCount processors(4);
    const int32_t before = test::ThreadsBeforeAnyMade() - PoolThreadsAlive();
    Updater updater(1);
    const Clock::time_point started = Clock::now();
    RunOnPool(CountingCore, updater, Tasks(4).tasks);
    const Clock::time_point ended = Clock::now();
    EXPECT_GT(PoolThreadsAlive(), 0);
    for (int i = 0; i < 1000 && PoolThreadsAlive() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const Clock::time_point gone = Clock::now();
    EXPECT_EQ(PoolThreadsAlive(), 0);
    EXPECT_GE(gone - started, std::chrono::seconds(2));
    EXPECT_LT(gone - ended, std::chrono::seconds(3));
    for (int i = 0; i < 50 && ThreadsOfThisProcess() > before; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(ThreadsOfThisProcess(), before);
    RunOnPool(CountingCore, updater, Tasks(4).tasks);  // and come back when needed
    EXPECT_EQ(PoolThreadsAlive(), 3);
}

// A small run is not worth waking workers for: the caller does it alone.
TEST(WorkerPool, SmallRunsWakeFewerWorkers) {
    const ScopedProcessorCount processors(8);
    for (auto& c : calls)
        c = 0;
    const int32_t before = PoolThreadsAlive();
    Updater updater(1);
    RunOnPool(CountingCore, updater, Tasks(8, 64).tasks);  // 32 KiB in all
    EXPECT_EQ(WorkersWokenByLastRun(), 0);
    EXPECT_EQ(PoolThreadsAlive(), before) << "no worker was started for it";
    for (int32_t k = 0; k < 8; ++k)
        EXPECT_EQ(calls[k], 1) << k;
}

// A core as fast as a copy gets a worker for each megabyte: none for half a megabyte, two for
// three. Counted as workers woken, which a worker still watching after an earlier run (and so
// taking tasks unwoken) does not change.
TEST(WorkerPool, CoresAtCopySpeedWakeAWorkerAMegabyte) {
    const ScopedProcessorCount processors(8);
    Updater updater(1);
    RunOnPoolAtCopySpeed(CountingCore, updater, Tasks(8, 256).tasks);  // 512 KiB
    EXPECT_EQ(WorkersWokenByLastRun(), 0);
    RunOnPoolAtCopySpeed(CountingCore, updater, Tasks(12, 512).tasks);  // 3 MiB
    EXPECT_EQ(WorkersWokenByLastRun(), 2);
}

// Waits (for five seconds at most) until four calls have started; true if they did.
std::atomic<int32_t> meetingCalls{0};
bool MeetingCore(filtersettings*, int32_t, int32_t, int32_t, int32_t, Updater*) {
    meetingCalls.fetch_add(1);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (meetingCalls.load() < 4 && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    return meetingCalls.load() >= 4;
}

// Core functions of unknown cost get a thread for every task, however small the input.
TEST(WorkerPool, PerTaskRunsGetAThreadForEveryTask) {
    const ScopedProcessorCount processors(4);
    meetingCalls = 0;
    Updater updater(1);
    EXPECT_TRUE(RunOnPoolPerTask(MeetingCore, updater, Tasks(4, 64).tasks))
        << "the four tasks ran at once";
    EXPECT_EQ(ThreadsOfLastRun(), 4);
}

bool RefusingTask5Core(filtersettings* f, int32_t x, int32_t y, int32_t w, int32_t h, Updater* u) {
    return CountingCore(f, x, y, w, h, u) && f->taskIndex != 5;
}

// The run's result: true when every core call returned true, whichever thread made the call.
TEST(WorkerPool, ResultIsFalseWhenAnyCoreCallRefused) {
    const ScopedProcessorCount processors(4);
    Updater updater(1);
    for (const TaskRunner run : {RunOnPool, RunOnPoolPerTask}) {
        EXPECT_TRUE(run(CountingCore, updater, Tasks(12).tasks));
        EXPECT_FALSE(run(RefusingTask5Core, updater, Tasks(12).tasks));
        EXPECT_TRUE(run(RefusingTask5Core, updater, Tasks(5).tasks));
    }
}

TEST(WorkerPool, AForkedChildGetsAPoolOfItsOwn) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer cannot start threads in a child of a threaded process";
#endif
    const ScopedProcessorCount processors(4);
    Updater updater(1);
    RunOnPool(CountingCore, updater, Tasks(4).tasks);
    const pid_t child = fork();
    if (child == 0) {
        for (auto& c : calls)
            c = 0;
        Updater own(1);
        RunOnPool(CountingCore, own, Tasks(12).tasks);
        bool complete = true;
        for (int32_t k = 0; k < 12; ++k)
            complete = complete && calls[k] == 1;
        _exit(complete && PoolThreadsAlive() == 3 ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    RunOnPool(CountingCore, updater, Tasks(4).tasks);  // the parent's pool still works
}

}  // namespace
}  // namespace FilterSpace
