// ExecuteBlockTasks, with test core functions.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <bcgfilter/parallel/block_executor.h>
#include <bcgfilter/parallel/run_context.h>
#include <bcgfilter/parallel/worker_pool.h>
#include <bcgfilter/util/processor_count.h>
#include "parallel_test_support.h"
#include "support/no_new_threads.h"
#include "thread_per_task.h"

namespace FilterSpace {
namespace {

using test::CoreCall;
using test::Log;
using test::TestImage;

bool FalseCore(filtersettings* f, int32_t x, int32_t y, int32_t w, int32_t h, Updater* updater) {
    test::RecordingCore(f, x, y, w, h, updater);
    return false;
}

std::vector<CoreCall> CallsInTaskOrder() {
    auto calls = Log().Calls();
    std::sort(calls.begin(), calls.end(), [](const CoreCall& a, const CoreCall& b) {
        return a.task.taskIndex < b.task.taskIndex;
    });
    return calls;
}

void ExpectOneDirectCall(const filtersettings& f) {
    const auto calls = Log().Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].x, 0);
    EXPECT_EQ(calls[0].y, 0);
    EXPECT_EQ(calls[0].w, f.width);
    EXPECT_EQ(calls[0].h, f.height);
    EXPECT_EQ(calls[0].updater, nullptr);
    EXPECT_EQ(calls[0].thread, std::this_thread::get_id());
    EXPECT_EQ(calls[0].task.outData, f.outData) << "the run's own record";
}

// Under 10000 pixels, multi-core execution off, or no grid without empty tiles: the core
// function's own result from one call on the calling thread.
TEST(ExecuteFilterBlock, DirectCallWhenThreadsDoNotPay) {
    struct Case {
        int32_t width, height, bits, multiCore;
    };
    const ScopedProcessorCount processors(4);
    for (const Case& c : std::vector<Case>{
             {99, 101, 8, 1}, {200, 100, 8, 0}, {200, 100, 8, -1}, {7, 20000, 1, 1}}) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        TestImage image(c.width, c.height, c.bits, c.bits);
        image.f.multiCoreEnabled = c.multiCore;
        Log().Clear();
        EXPECT_FALSE(ExecuteBlockTasks(&image.f, FalseCore));
        ExpectOneDirectCall(image.f);
    }
    EXPECT_FALSE(ExecuteBlockTasks(nullptr, FalseCore));
}

TEST(ExecuteFilterBlock, OneTaskForUnder20000Pixels) {
    const ScopedProcessorCount processors(8);
    TestImage image(100, 150, 24, 24);
    Log().Clear();
    EXPECT_FALSE(ExecuteBlockTasks(&image.f, FalseCore));
    const auto calls = Log().Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].w, 100);
    EXPECT_EQ(calls[0].h, 150);
    EXPECT_NE(calls[0].updater, nullptr);
}

// Refuses task 2 only.
bool RefusingTask2Core(filtersettings* f, int32_t x, int32_t y, int32_t w, int32_t h,
                       Updater* updater) {
    test::RecordingCore(f, x, y, w, h, updater);
    return f->taskIndex != 2;
}

// Four tasks on four columns of tiles; one core call's false is the run's result, and the run's
// record is the same afterwards.
TEST(ExecuteFilterBlock, FourTasksOn640x480) {
    const ScopedProcessorCount processors(4);
    TestImage image(640, 480, 24, 24, 1, 0);
    const filtersettings before = image.f;
    Log().Clear();
    EXPECT_FALSE(ExecuteBlockTasks(&image.f, RefusingTask2Core));
    EXPECT_TRUE(test::SameRecord(image.f, before));
    const auto calls = CallsInTaskOrder();
    ASSERT_EQ(calls.size(), 4u);
    for (int32_t k = 0; k < 4; ++k) {
        SCOPED_TRACE("task " + std::to_string(k));
        EXPECT_EQ(calls[k].task.taskIndex, k);
        EXPECT_EQ(calls[k].x, 160 * k);
        EXPECT_EQ(calls[k].y, 0);
        EXPECT_EQ(calls[k].w, 160);
        EXPECT_EQ(calls[k].h, 480);
        EXPECT_EQ(calls[k].task.outData - image.out.data(), 480 * k);
        EXPECT_EQ(calls[k].task.inData, image.in.data());
        EXPECT_NE(calls[k].updater, nullptr);
        EXPECT_EQ(calls[k].updater, calls[0].updater);
    }
    EXPECT_TRUE(ExecuteBlockTasks(&image.f, test::RecordingCore));
}

// Whatever the grid, the tiles together produce what one call over the whole image does: at
// every bit depth (sub-byte pixels written by read-modify-write show any byte two tiles share),
// for widths that leave a remainder and grids that skip empty tiles.
TEST(ExecuteFilterBlock, OutputEqualsOneDirectCall) {
    struct Case {
        int32_t width, height, inBits, outBits, executionSize, processors;
    };
    const std::vector<Case> cases{
        {203, 199, 1, 1, 1, 4},   {157, 131, 2, 2, 1, 2},   {211, 97, 4, 4, 1, 2},
        {331, 127, 8, 8, 1, 4},   {129, 163, 16, 16, 1, 2}, {101, 307, 24, 24, 1, 3},
        {97, 211, 32, 32, 1, 2},  {251, 83, 4, 8, 1, 2},    {401, 413, 8, 8, 1, 16},
        {299, 139, 24, 24, 3, 4}, {3, 40000, 8, 8, 1, 4},   {613, 67, 1, 1, 3, 3},
        {1000, 21, 8, 8, 1, 2},   {401, 131, 2, 2, 1, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + ", " +
                     std::to_string(c.inBits) + "/" + std::to_string(c.outBits) + " bits, " +
                     std::to_string(c.processors) + " processors");
        const ScopedProcessorCount processors(c.processors);
        TestImage direct(c.width, c.height, c.inBits, c.outBits, c.executionSize);
        TestImage tiled(direct);
        test::TransformCore(&direct.f, 0, 0, c.width, c.height, nullptr);
        Log().Clear();
        EXPECT_TRUE(ExecuteBlockTasks(&tiled.f, test::TransformCore));
        const auto calls = Log().Calls();
        EXPECT_GT(calls.size(), 1u) << "more than one tile";
        int64_t area = 0;
        for (const CoreCall& call : calls) {
            EXPECT_TRUE(call.w >= 1 && call.h >= 1) << "no tile reaches to the edge by accident";
            area += int64_t{call.w} * call.h;
        }
        EXPECT_EQ(area, int64_t{c.width} * c.height);
        EXPECT_TRUE(tiled.out == direct.out);
    }
}

TEST(ExecuteFilterBlock, TaskFailureIsRethrownAfterEveryTaskEnded) {
    const ScopedProcessorCount processors(4);
    TestImage image(640, 480, 24, 24);
    const filtersettings before = image.f;
    test::ExpectWorkerFailure(
        [](filtersettings* f, CoreFunction core) { return ExecuteBlockTasks(f, core); }, &image.f,
        2);
    const auto calls = CallsInTaskOrder();
    ASSERT_EQ(calls.size(), 4u);
    for (const auto& call : calls)
        EXPECT_EQ(call.ended >= 0, call.task.taskIndex != 2);
    EXPECT_TRUE(test::SameRecord(image.f, before));
}

// Threads that cannot be started leave the tasks to the threads there are: the caller at least.
TEST(ExecuteFilterBlock, WithoutNewThreadsTheRunStillEqualsOneDirectCall) {
    const ScopedProcessorCount processors(4);
    TestImage direct(640, 480, 24, 24);
    TestImage tiled(direct);
    test::TransformCore(&direct.f, 0, 0, direct.f.width, direct.f.height, nullptr);
    const test::NoNewThreads limit;
    EXPECT_TRUE(ExecuteBlockTasks(&tiled.f, test::TransformCore));
    EXPECT_TRUE(tiled.out == direct.out);
}

// Threads started for each task (the runner the pool stands in for) give the same bytes and
// the same result.
TEST(ExecuteFilterBlock, ThreadPerTaskRunnerAgrees) {
    const ScopedProcessorCount processors(4);
    TestImage direct(640, 480, 24, 24);
    TestImage tiled(direct);
    test::TransformCore(&direct.f, 0, 0, direct.f.width, direct.f.height, nullptr);
    EXPECT_TRUE(ExecuteBlockTasks(&tiled.f, test::TransformCore, TileShape::Columns, RunWorkers));
    EXPECT_TRUE(tiled.out == direct.out);
    EXPECT_FALSE(ExecuteBlockTasks(&tiled.f, RefusingTask2Core, TileShape::Columns, RunWorkers));
}

// Shared bands on pooled workers, as the tone filter runs: the same bytes as one direct call.
TEST(ExecuteFilterBlock, SharedBandsOnThePoolEqualOneDirectCall) {
    for (int32_t processors : {2, 5, 16}) {
        const ScopedProcessorCount fake(processors);
        for (int32_t bits : {8, 24, 32}) {
            SCOPED_TRACE(std::to_string(processors) + " processors, " + std::to_string(bits));
            TestImage direct(333, 217, bits, bits);
            TestImage banded(direct);
            test::TransformCore(&direct.f, 0, 0, direct.f.width, direct.f.height, nullptr);
            EXPECT_TRUE(ExecuteBlockTasks(&banded.f, test::TransformCore, TileShape::SharedBands,
                                          RunOnPool));
            EXPECT_TRUE(banded.out == direct.out);
        }
    }
}

// The caller's run context is current in every task, on whichever runner's threads take them,
// and only while they run: the next run without one sees none.
std::atomic<int32_t> tasksWithContext{0}, tasksWithout{0};
const int32_t contextMarker = 7;

bool ContextCountingCore(filtersettings*, int32_t, int32_t, int32_t, int32_t, Updater*) {
    ++(CurrentRunContext() == &contextMarker ? tasksWithContext : tasksWithout);
    return true;
}

TEST(RunContext, ReachesEveryTaskOfTheRunOnly) {
    const ScopedProcessorCount processors(4);
    for (TaskRunner runner : {RunWorkers, RunOnPool, RunOnPoolPerTask}) {
        TestImage image(640, 480, 24, 24);
        tasksWithContext = tasksWithout = 0;
        {
            const RunContextScope scope(&contextMarker);
            EXPECT_TRUE(
                ExecuteBlockTasks(&image.f, ContextCountingCore, TileShape::Columns, runner));
            EXPECT_EQ(CurrentRunContext(), &contextMarker);
        }
        EXPECT_EQ(CurrentRunContext(), nullptr);
        EXPECT_EQ(tasksWithContext.load(), 4);
        EXPECT_EQ(tasksWithout.load(), 0);
        EXPECT_TRUE(ExecuteBlockTasks(&image.f, ContextCountingCore, TileShape::Columns, runner));
        EXPECT_EQ(tasksWithContext.load(), 4);
        EXPECT_EQ(tasksWithout.load(), 4);
    }
}

// The executor marks for streaming the tasks that are thin bands (a thirtieth of the rows or
// less) of an output of 16 MiB or more, whichever runner takes them, and only while they run.
std::atomic<int32_t> streamingTasks{0}, cachedTasks{0};

bool OptionsCountingCore(filtersettings*, int32_t, int32_t, int32_t, int32_t, Updater*) {
    ++(CurrentTaskOptions().streamStores ? streamingTasks : cachedTasks);
    return true;
}

TEST(TaskOptions, OnlyThinBandsOfLargeOutputsStream) {
    struct Case {
        int32_t width, height, processors, bands;
        bool streams;
    };
    for (const Case& c : std::vector<Case>{{8192, 2100, 16, 65, true},    // bands of 32 or 33 rows
                                           {8192, 2100, 2, 16, false},    // bands of 131 rows
                                           {640, 480, 16, 16, false}}) {  // an output of 300 KiB
        const ScopedProcessorCount processors(c.processors);
        TestImage image(c.width, c.height, 8, 8);
        for (TaskRunner runner : {RunWorkers, RunOnPool, RunOnPoolPerTask}) {
            SCOPED_TRACE(std::to_string(c.height) + " rows, " + std::to_string(c.processors) +
                         " processors");
            streamingTasks = cachedTasks = 0;
            EXPECT_TRUE(
                ExecuteBlockTasks(&image.f, OptionsCountingCore, TileShape::SharedBands, runner));
            EXPECT_EQ(streamingTasks.load(), c.streams ? c.bands : 0);
            EXPECT_EQ(cachedTasks.load(), c.streams ? 0 : c.bands);
            EXPECT_FALSE(CurrentTaskOptions().streamStores);
        }
    }
}

}  // namespace
}  // namespace FilterSpace
