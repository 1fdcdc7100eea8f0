#include "parallel/task_variables.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <numeric>

#include "parallel/checked_array.h"
#include "parallel/processor_count.h"

namespace FilterSpace {

namespace {

// On average at least this many pixels fall to each task, so that starting a thread pays off.
constexpr int32_t kPixelsPerTask = 10000;

constexpr int64_t kInt32Max = std::numeric_limits<int32_t>::max();

// Shared bands: enough that a worker slowed by others on its processor leaves its share to the
// rest, and that the last band to finish is short (eight a task measured 0.48 to 0.54 ms for 8K
// grey images on 15 threads, four 0.73); few enough that every band stays long: none is smaller
// than kSharedBandMinBytes of input unless the task limit asks for that many bands (a call of the
// core costs about as much as adjusting a few kilobytes, and a quarter megabyte instead of 64 KiB
// took full-HD colour images from 0.16 to 0.10 ms).
constexpr int32_t kSharedBandsPerTask = 8;
constexpr int64_t kSharedBandMinBytes = 256 * 1024;

// The fewest pixels, a multiple of `pixels`, that fill whole bytes at `bitsPerPixel` bits each:
// `pixels` times the power of two that the bits lack to a multiple of 8.
int64_t PixelsFillingWholeBytes(int32_t pixels, int32_t bitsPerPixel) {
    return int64_t{pixels} * (8 / std::gcd(int64_t{pixels} * bitsPerPixel, int64_t{8}));
}

}  // namespace

MultiThreadTaskVariables::MultiThreadTaskVariables(const filtersettings* f, bool box_filtering,
                                                   TileShape shape)
    : settings(f), box_filtering(box_filtering), tileShape(shape) {
    const auto pixelTasks =
        static_cast<int32_t>(static_cast<int64_t>(f->width) * f->height / kPixelsPerTask);
    const int32_t processors = ProcessorCount();
    maxTasks = processors < pixelTasks ? processors : pixelTasks;
    width = f->width;
    height = f->height;
    outStride = f->outStride;
    Init_Filter();
}

int32_t MultiThreadTaskVariables::CalculateLKKT(int32_t a, int32_t b) {
    if (a < 1 || b < 1) return 0;
    const int64_t multiple = std::lcm(int64_t{a}, int64_t{b});
    return multiple <= kInt32Max ? static_cast<int32_t>(multiple) : 0;
}

void MultiThreadTaskVariables::Init_Filter() {
    InitGranule();
    if (box_filtering) {
        InitBoxGrid();
    } else {
        InitBlockGrid();
    }
}

// Block mode keeps groups of executionSize pixels whole, box mode only whole bytes. The granule
// stays 0, and no grid is made, for sizes below 1 and for a granule or an output row whose bytes
// do not fit in int32.
void MultiThreadTaskVariables::InitGranule() {
    executionSize = settings->executionSize;
    const int32_t inPixelSize = settings->inPixelSize;
    const int32_t outPixelSize = settings->outPixelSize;
    const int32_t pixels = box_filtering ? 1 : executionSize;
    if (pixels < 1 || inPixelSize < 1 || outPixelSize < 1) return;
    if (int64_t{width} * outPixelSize / 8 > kInt32Max) return;
    const int64_t inPixels = PixelsFillingWholeBytes(pixels, inPixelSize);
    const int64_t outPixels = PixelsFillingWholeBytes(pixels, outPixelSize);
    if (inPixels > kInt32Max || outPixels > kInt32Max) return;
    const int32_t pixelsPerGranule =
        CalculateLKKT(static_cast<int32_t>(inPixels), static_cast<int32_t>(outPixels));
    const int64_t bytesPerGranule = int64_t{outPixelSize} * pixelsPerGranule / 8;
    if (bytesPerGranule > kInt32Max) return;
    granule = pixelsPerGranule;
    outGranuleBytes = static_cast<int32_t>(bytesPerGranule);
}

// A grid whose regular tile would be empty is never chosen: a core function reads a size of 0
// as reaching to the image edge, so its tasks would overlap.
void MultiThreadTaskVariables::InitBlockGrid() {
    if (granule < 1) return;
    const int32_t granulesAcross = width / granule;
    const int32_t rowGroups = height / executionSize;
    if (tileShape == TileShape::Columns) {
        ChooseColumnGrid(granulesAcross, rowGroups);
    } else if (granulesAcross > 0 && rowGroups > 0 && maxTasks > 0) {
        taskColumns = 1;
        taskRows =
            std::min(tileShape == TileShape::SharedBands ? SharedBandCount() : maxTasks, rowGroups);
    }
    if (taskColumns == 0) return;
    tileWidth = granulesAcross / taskColumns * granule;
    tileHeight = rowGroups / taskRows * executionSize;
    tileOutBytes = tileWidth / granule * outGranuleBytes;

    tasks = CheckedArray<filtersettings>(static_cast<int64_t>(taskRows) * taskColumns);
    taskColumnX = CheckedArray<int32_t>(static_cast<int64_t>(taskColumns) + 1);
    taskRowY = CheckedArray<int32_t>(static_cast<int64_t>(taskRows) + 1);
    for (int32_t j = 0; j < taskColumns; ++j)
        taskColumnX[j] = j * tileWidth;
    taskColumnX[taskColumns] = width;
    // Columns leave the remainder to the last row of tiles; bands share it out, one row group
    // more for some, so that no band waits long for another.
    for (int32_t i = 0; i < taskRows; ++i) {
        taskRowY[i] = tileShape == TileShape::Columns
                          ? i * tileHeight
                          : static_cast<int32_t>(int64_t{i} * rowGroups / taskRows) * executionSize;
    }
    taskRowY[taskRows] = height;
}

// kSharedBandsPerTask bands a task, fewer where they would be smaller than kSharedBandMinBytes,
// never fewer than the task limit.
int32_t MultiThreadTaskVariables::SharedBandCount() const {
    const int64_t minBandPixels =
        std::max<int64_t>(kSharedBandMinBytes * 8 / std::max(settings->inPixelSize, 1), 1);
    const int64_t bands = std::min<int64_t>(int64_t{kSharedBandsPerTask} * maxTasks,
                                            int64_t{width} * height / minBandPixels);
    return static_cast<int32_t>(std::max<int64_t>(bands, maxTasks));
}

// Of the grids of c columns and maxTasks / c rows, the one with the smallest regular tile; on a
// tie the one with more columns.
void MultiThreadTaskVariables::ChooseColumnGrid(int32_t granulesAcross, int32_t rowGroups) {
    int64_t smallestCost = static_cast<int64_t>(rowGroups) * granulesAcross + 1;
    for (int32_t c = maxTasks; c >= 1; --c) {
        const int32_t r = maxTasks / c;
        const int64_t cost = static_cast<int64_t>(rowGroups / r) * (granulesAcross / c);
        if (cost > 0 && cost < smallestCost) {
            smallestCost = cost;
            taskColumns = c;
        }
    }
    if (taskColumns != 0) taskRows = maxTasks / taskColumns;
}

void MultiThreadTaskVariables::Init_BlockMatrixTasks() {
    if (box_filtering) return;
    for (int32_t i = 0; i < taskRows; ++i) {
        for (int32_t j = 0; j < taskColumns; ++j) {
            const int32_t k = i * taskColumns + j;
            tasks[k] = *settings;
            tasks[k].outData = settings->outData +
                               static_cast<std::ptrdiff_t>(outStride) * taskRowY[i] +
                               static_cast<std::ptrdiff_t>(j) * tileOutBytes;
            tasks[k].taskIndex = k;
        }
    }
}

}  // namespace FilterSpace
