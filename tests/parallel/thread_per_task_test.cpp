/*
 * Checks a single worker and then a whole pass of workers against a shared call log. Each task
 * gets a rectangle and an index derived from its position, so a logged call can be traced back to
 * its task whichever thread made it. The log and the count of ended threads outlive a test, so
 * each test resets what it reads before it starts a worker.
 */
#include "thread_per_task.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "parallel_test_support.h"

namespace FilterSpace {
namespace {

using test::Log;

std::vector<filtersettings> Records(int32_t count) {
    std::vector<filtersettings> records(count);
    for (int32_t k = 0; k < count; ++k)
        records[k].taskIndex = k;
    return records;
}

// The tasks point into `records`, which must therefore outlive the run and not be resized during
// it. Task 3, for example, gets x = 30, y = 3, w = 7, h = 9.
std::vector<WorkerTask> Tasks(std::vector<filtersettings>& records) {
    std::vector<WorkerTask> tasks;
    for (int32_t k = 0; k < static_cast<int32_t>(records.size()); ++k) {
        tasks.push_back({&records[k], 10 * k, k, 7, 9});
    }
    return tasks;
}

TEST(VeloxProcessor, ReleasesItsCompletionOnceAfterTheCoreCall) {
    Log().Clear();
    Completion completion(0);
    Updater updater(1);
    filtersettings record{};
    VeloxProcessor worker(&completion, &updater, test::RecordingCore, &record, 1, 2, 3, 4);
    completion.acquire();
    worker.Dispose();
    worker.Dispose();
    // The acquire above took the one release and the thread is joined, so a permit found here
    // would mean a second release.
    EXPECT_FALSE(completion.try_acquire());
    const auto calls = Log().Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].x, 1);
    EXPECT_EQ(calls[0].y, 2);
    EXPECT_EQ(calls[0].w, 3);
    EXPECT_EQ(calls[0].h, 4);
    EXPECT_EQ(calls[0].updater, &updater);
    EXPECT_NE(calls[0].thread, std::this_thread::get_id());
    EXPECT_FALSE(worker.Failure());
}

TEST(RunWorkers, EveryTaskOnAWorkerThreadWithTheSharedUpdater) {
    Log().Clear();
    auto records = Records(5);
    Updater updater(1);
    RunWorkers(test::RecordingCore, updater, Tasks(records));
    const auto calls = Log().Calls();
    ASSERT_EQ(calls.size(), 5u);
    for (const auto& call : calls) {
        // Threads log in no fixed order, so the index in the record, not the position in the log,
        // tells which rectangle to expect.
        const int32_t k = call.task.taskIndex;
        EXPECT_EQ(call.x, 10 * k);
        EXPECT_EQ(call.y, k);
        EXPECT_EQ(call.updater, &updater);
        EXPECT_NE(call.thread, std::this_thread::get_id());
    }
    EXPECT_TRUE(updater.try_acquire()) << "the updater keeps its free count";
}

// Task 3 fails first in time, task 1 later: the failure of task 1 comes first in task order.
// Each worker counts itself when its thread ends, so the count shows that all were joined.
TEST(RunWorkers, RethrowsTheFirstFailureInTaskOrderAfterJoiningEveryWorker) {
    Log().Clear();
    test::EndedThreads() = 0;
    auto records = Records(4);
    Updater updater(1);
    auto core = [](filtersettings* f, int32_t x, int32_t y, int32_t w, int32_t h,
                   Updater* u) -> bool {
        // Comes before both throws, so that failing workers are counted too.
        test::CountThreadEnd();
        const int64_t call = Log().Begin(f, x, y, w, h, u);
        // With x = 10 * k, 30 is task 3 and 10 is task 1; the sleep between the two throws sets
        // their order in time.
        if (x == 30) throw std::runtime_error("early failure of task 3");
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        if (x == 10) throw std::runtime_error("late failure of task 1");
        Log().End(call);
        return true;
    };
    try {
        RunWorkers(+core, updater, Tasks(records));
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "late failure of task 1");
    }
    EXPECT_EQ(test::EndedThreads(), 4);
    // Tasks 1 and 3 throw before Log().End(), which leaves tasks 0 and 2 as finished.
    int32_t finished = 0;
    for (const auto& call : Log().Calls())
        finished += call.ended >= 0;
    EXPECT_EQ(finished, 2) << "the tasks that do not fail run to the end";
}

}  // namespace
}  // namespace FilterSpace
