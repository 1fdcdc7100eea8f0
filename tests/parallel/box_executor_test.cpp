// ExecuteBoxTasks, with test core functions.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <bcgfilter/parallel/box_executor.h>
#include <bcgfilter/util/processor_count.h>
#include "parallel_test_support.h"

namespace FilterSpace {
namespace {

using test::CoreCall;
using test::Log;
using test::TestImage;

// Every output pixel the mean of the (2E + 1) x (2E + 1) input pixels around it, coordinates
// clamped at the image edges, E the run's executionSize: the reads reach exactly as far as the
// strips are thick.
bool MeanCore(filtersettings* f, int32_t x, int32_t y, int32_t w, int32_t h, Updater* updater) {
    const int64_t call = Log().Begin(f, x, y, w, h, updater);
    const int32_t e = f->executionSize;
    const int32_t channels = f->inChannelCount;
    const int32_t count = (2 * e + 1) * (2 * e + 1);
    for (int32_t r = 0; r < h; ++r) {
        uint8_t* outRow = f->outData + static_cast<ptrdiff_t>(r) * f->outStride;
        for (int32_t j = 0; j < w; ++j) {
            for (int32_t c = 0; c < channels; ++c) {
                int32_t sum = 0;
                for (int32_t dy = -e; dy <= e; ++dy) {
                    const int32_t sy = std::clamp(y + r + dy, 0, f->height - 1);
                    const uint8_t* inRow = f->inData + static_cast<ptrdiff_t>(sy) * f->inStride;
                    for (int32_t dx = -e; dx <= e; ++dx) {
                        sum += inRow[std::clamp(x + j + dx, 0, f->width - 1) * channels + c];
                    }
                }
                outRow[j * channels + c] = static_cast<uint8_t>(sum / count);
            }
        }
    }
    Log().End(call);
    return true;
}

// Writes the smaller side of its rectangle into every byte of it.
bool SmallerSideCore(filtersettings* f, int32_t x, int32_t y, int32_t w, int32_t h,
                     Updater* updater) {
    const int64_t call = Log().Begin(f, x, y, w, h, updater);
    for (int32_t r = 0; r < h; ++r) {
        std::fill_n(f->outData + static_cast<ptrdiff_t>(r) * f->outStride, w * f->outPixelSize / 8,
                    static_cast<uint8_t>(std::min(w, h)));
    }
    Log().End(call);
    return true;
}

bool FalseCore(filtersettings* f, int32_t x, int32_t y, int32_t w, int32_t h, Updater* updater) {
    test::RecordingCore(f, x, y, w, h, updater);
    return false;
}

using Rect = std::tuple<int32_t, int32_t, int32_t, int32_t>;

// The calls of each pass, told apart by where they write: row strips and column strips into
// buffers (column strips with the buffer's own pitch), tiles into the output image.
struct Passes {
    std::vector<CoreCall> rows, columns, tiles;
};

Passes SplitIntoPasses(const TestImage& image) {
    Passes passes;
    for (const CoreCall& call : Log().Calls()) {
        const bool inOutput = call.task.outData >= image.out.data() &&
                              call.task.outData < image.out.data() + image.out.size();
        if (inOutput) {
            passes.tiles.push_back(call);
        } else if (call.task.outStride != image.f.outStride) {
            passes.columns.push_back(call);
        } else {
            passes.rows.push_back(call);
        }
    }
    return passes;
}

std::vector<Rect> Rects(const std::vector<CoreCall>& calls) {
    std::vector<Rect> rects;
    for (const CoreCall& c : calls)
        rects.emplace_back(c.x, c.y, c.w, c.h);
    std::sort(rects.begin(), rects.end());
    return rects;
}

// Every call of `earlier` has ended before any call of `later` started.
void ExpectBefore(const std::vector<CoreCall>& earlier, const std::vector<CoreCall>& later) {
    for (const CoreCall& a : earlier) {
        for (const CoreCall& b : later)
            EXPECT_LT(a.ended, b.started);
    }
}

TEST(ExecuteFilterBox, DirectCallWithoutStrips) {
    struct Case {
        int32_t width, height, executionSize, multiCore;
    };
    const ScopedProcessorCount processors(4);
    for (const Case& c : std::vector<Case>{{99, 101, 3, 1},
                                           {200, 100, 3, 0},
                                           {120, 120, 3, 1},    // a task limit of 1: one tile
                                           {200, 100, 250, 1}}  // strips leave no tile
    ) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        TestImage image(c.width, c.height, 8, 8, c.executionSize);
        image.f.multiCoreEnabled = c.multiCore;
        Log().Clear();
        EXPECT_FALSE(ExecuteBoxTasks(&image.f, FalseCore));
        const auto calls = Log().Calls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(Rect(calls[0].x, calls[0].y, calls[0].w, calls[0].h),
                  Rect(0, 0, c.width, c.height));
        EXPECT_EQ(calls[0].updater, nullptr);
        EXPECT_EQ(calls[0].thread, std::this_thread::get_id());
    }
    EXPECT_FALSE(ExecuteBoxTasks(nullptr, FalseCore));
}

// Strips of no thickness: a block grid of single pixels, every task copy with the run's own value
// (a core reading its reach there reads what a direct call reads), the record untouched also
// when a core function fails.
TEST(ExecuteFilterBox, ExecutionSizeBelowOneRunsTheBlockGrid) {
    const ScopedProcessorCount processors(4);
    for (const int32_t e : {0, -2}) {
        TestImage image(640, 480, 24, 24, e, 0);
        Log().Clear();
        EXPECT_FALSE(ExecuteBoxTasks(&image.f, FalseCore));
        EXPECT_EQ(image.f.executionSize, e);
        const auto calls = Log().Calls();
        EXPECT_EQ(
            Rects(calls),
            (std::vector<Rect>{
                {0, 0, 160, 480}, {160, 0, 160, 480}, {320, 0, 160, 480}, {480, 0, 160, 480}}));
        for (const CoreCall& call : calls)
            EXPECT_EQ(call.task.executionSize, e);

        test::FailingTask() = 1;
        EXPECT_THROW(ExecuteBoxTasks(&image.f, test::ThrowingCore), std::runtime_error);
        test::FailingTask() = -1;
        EXPECT_EQ(image.f.executionSize, e);
    }
}

// One column of tiles: row strips only, computed before the tiles and copied over them at the
// end; the run's record unchanged.
TEST(ExecuteFilterBox, RowStripsOf640x480) {
    const ScopedProcessorCount processors(4);
    TestImage image(640, 480, 24, 24, 3, 0);
    const filtersettings before = image.f;
    Log().Clear();
    EXPECT_TRUE(ExecuteBoxTasks(&image.f, SmallerSideCore));
    EXPECT_TRUE(test::SameRecord(image.f, before));
    const Passes passes = SplitIntoPasses(image);
    EXPECT_EQ(Rects(passes.rows),
              (std::vector<Rect>{{0, 117, 640, 3}, {0, 237, 640, 3}, {0, 357, 640, 3}}));
    EXPECT_TRUE(passes.columns.empty());
    EXPECT_EQ(Rects(passes.tiles),
              (std::vector<Rect>{
                  {0, 0, 640, 117}, {0, 120, 640, 117}, {0, 240, 640, 117}, {0, 360, 640, 120}}));
    for (const CoreCall& tile : passes.tiles) {
        EXPECT_EQ(tile.task.outData - image.out.data(), tile.y * 1920);
    }
    ExpectBefore(passes.rows, passes.tiles);
    for (const CoreCall& call : Log().Calls()) {
        EXPECT_NE(call.updater, nullptr);
        EXPECT_EQ(call.updater, passes.tiles[0].updater) << "one updater for all passes";
    }
    for (int32_t y = 0; y < 480; ++y) {
        const bool strip = y % 120 >= 117 && y < 360;
        const uint8_t expected = strip ? 3 : (y < 360 ? 117 : 120);
        EXPECT_EQ(
            std::count(image.out.begin() + y * 1920, image.out.begin() + (y + 1) * 1920, expected),
            1920)
            << "row " << y;
    }
}

// One row of tiles: column strips only, into a buffer with a pitch of 9 bytes.
TEST(ExecuteFilterBox, ColumnStripsOf400x1600) {
    const ScopedProcessorCount processors(4);
    TestImage image(400, 1600, 8, 8, 3, 0);
    Log().Clear();
    EXPECT_TRUE(ExecuteBoxTasks(&image.f, SmallerSideCore));
    const Passes passes = SplitIntoPasses(image);
    EXPECT_TRUE(passes.rows.empty());
    EXPECT_EQ(Rects(passes.columns),
              (std::vector<Rect>{{97, 0, 3, 1600}, {197, 0, 3, 1600}, {297, 0, 3, 1600}}));
    for (const CoreCall& strip : passes.columns) {
        EXPECT_EQ(strip.task.outStride, 9);
        EXPECT_EQ(strip.task.taskIndex, (strip.x - 97) / 100) << "index among column strips";
        EXPECT_EQ(strip.task.outData - passes.columns[0].task.outData,
                  3 * strip.task.taskIndex - 3 * passes.columns[0].task.taskIndex);
    }
    EXPECT_EQ(Rects(passes.tiles),
              (std::vector<Rect>{
                  {0, 0, 97, 1600}, {100, 0, 97, 1600}, {200, 0, 97, 1600}, {300, 0, 100, 1600}}));
    ExpectBefore(passes.columns, passes.tiles);
    for (int32_t y = 0; y < 1600; y += 77) {
        for (int32_t x = 0; x < 400; ++x) {
            const bool strip = x % 100 >= 97 && x < 300;
            ASSERT_EQ(image.out[y * 400 + x], strip ? 3 : (x < 300 ? 97 : 100)) << x << ", " << y;
        }
    }
}

// Bytes that no core function writes (here: all of them, row padding included) keep what the
// output held, strips and crossings of strips included.
TEST(ExecuteFilterBox, UnwrittenBytesKeepTheOutput) {
    struct Case {
        int32_t width, height, executionSize, processors;
    };
    for (const Case& c : std::vector<Case>{{640, 480, 3, 4}, {400, 1600, 3, 4}, {62, 647, 36, 4}}) {
        const ScopedProcessorCount processors(c.processors);
        TestImage image(c.width, c.height, 24, 24, c.executionSize);
        const std::vector<uint8_t> before = image.out;
        Log().Clear();
        EXPECT_TRUE(ExecuteBoxTasks(&image.f, test::RecordingCore));
        EXPECT_GT(Log().Calls().size(), 4u);
        EXPECT_TRUE(image.out == before) << c.width << " x " << c.height;
    }
}

// The defining property: a neighbourhood filter that reads no further than the strips are thick
// gives, through the three passes, exactly the output of one call over the whole image. Processor
// counts beyond the task limit of a shape would repeat a grid, so they are skipped.
TEST(ExecuteFilterBox, NeighbourhoodFilterEqualsOneDirectCall) {
    struct Shape {
        int32_t width, height, bits;
    };
    const std::vector<Shape> shapes{{200, 100, 8}, {173, 241, 8}, {640, 64, 8},   {37, 1100, 8},
                                    {331, 317, 8}, {1000, 21, 8}, {131, 173, 24}, {29, 1400, 24}};
    for (const Shape& shape : shapes) {
        const int32_t taskLimit = shape.width * shape.height / 10000;
        for (const int32_t e : {1, 3}) {
            const TestImage start(shape.width, shape.height, shape.bits, shape.bits, e);
            TestImage direct(start);
            MeanCore(&direct.f, 0, 0, shape.width, shape.height, nullptr);
            int32_t previousLimit = 0;
            for (const int32_t p : {2, 3, 4, 7, 16}) {
                if (std::min(p, taskLimit) == previousLimit) continue;
                previousLimit = std::min(p, taskLimit);
                SCOPED_TRACE(std::to_string(shape.width) + " x " + std::to_string(shape.height) +
                             ", " + std::to_string(shape.bits) + " bits, E " + std::to_string(e) +
                             ", " + std::to_string(p) + " processors");
                const ScopedProcessorCount processors(p);
                TestImage boxed(start);
                Log().Clear();
                EXPECT_TRUE(ExecuteBoxTasks(&boxed.f, MeanCore));
                EXPECT_GT(Log().Calls().size(), 2u);
                ASSERT_TRUE(boxed.out == direct.out);
            }
        }
    }
}

// A grid of two rows and two columns, where strips cross: assembled like one direct call.
TEST(ExecuteFilterBox, CrossingStripsEqualOneDirectCall) {
    const ScopedProcessorCount processors(4);
    TestImage direct(62, 647, 8, 8, 36);
    TestImage boxed(direct);
    test::TransformCore(&direct.f, 0, 0, 62, 647, nullptr);
    Log().Clear();
    EXPECT_TRUE(ExecuteBoxTasks(&boxed.f, test::TransformCore));
    const Passes passes = SplitIntoPasses(boxed);
    EXPECT_EQ(passes.rows.size(), 1u);
    EXPECT_EQ(passes.columns.size(), 1u);
    EXPECT_EQ(passes.tiles.size(), 4u);
    ExpectBefore(passes.rows, passes.columns);
    ExpectBefore(passes.columns, passes.tiles);
    EXPECT_TRUE(boxed.out == direct.out);
}

// A failure in the first pass: its other tasks end, the failure passes on, and no later pass
// runs.
TEST(ExecuteFilterBox, WorkerFailureEndsTheRunAfterItsPass) {
    const ScopedProcessorCount processors(4);
    TestImage image(640, 480, 24, 24, 3);
    const filtersettings before = image.f;
    test::ExpectWorkerFailure(ExecuteBoxTasks, &image.f, 1);
    const auto calls = Log().Calls();
    EXPECT_EQ(Rects(calls),
              (std::vector<Rect>{{0, 117, 640, 3}, {0, 237, 640, 3}, {0, 357, 640, 3}}));
    for (const CoreCall& call : calls)
        EXPECT_EQ(call.ended >= 0, call.task.taskIndex != 1);
    EXPECT_TRUE(test::SameRecord(image.f, before));
}

// A core call's false ends the run after its pass, with false: here the row strips', so the
// tiles are never run and the output keeps every byte.
TEST(ExecuteFilterBox, RefusalEndsTheRunAfterItsPass) {
    const ScopedProcessorCount processors(4);
    TestImage image(640, 480, 24, 24, 3);
    const std::vector<uint8_t> before = image.out;
    Log().Clear();
    EXPECT_FALSE(ExecuteBoxTasks(&image.f, FalseCore));
    EXPECT_EQ(Rects(Log().Calls()),
              (std::vector<Rect>{{0, 117, 640, 3}, {0, 237, 640, 3}, {0, 357, 640, 3}}));
    EXPECT_TRUE(image.out == before);
}

}  // namespace
}  // namespace FilterSpace
