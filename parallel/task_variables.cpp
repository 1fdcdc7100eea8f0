#include "parallel/task_variables.h"

#include <cstddef>

#include "parallel/checked_array.h"
#include "parallel/processor_count.h"

namespace FilterSpace {

namespace {

// On average at least this many pixels fall to each task, so that starting a thread pays off.
constexpr int32_t kPixelsPerTask = 10000;

int32_t DoubleToWholeBytes(int32_t bits) {
    while (bits % 8 != 0)
        bits *= 2;
    return bits;
}

}  // namespace

MultiThreadTaskVariables::MultiThreadTaskVariables(filtersettings* f, bool box_filtering)
    : settings(f), box_filtering(box_filtering) {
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
    int32_t m = a;
    int32_t n = b;
    while (m != n) {
        if (m < n) {
            m += a;
        } else {
            n += b;
        }
    }
    return m;
}

void MultiThreadTaskVariables::Init_Filter() {
    InitGranule();
    if (box_filtering) {
        InitBoxGrid();
    } else {
        InitBlockGrid();
    }
}

// Block mode keeps groups of executionSize pixels whole, box mode only whole bytes.
void MultiThreadTaskVariables::InitGranule() {
    executionSize = settings->executionSize;
    const int32_t inPixelSize = settings->inPixelSize;
    const int32_t outPixelSize = settings->outPixelSize;
    const int32_t pixels = box_filtering ? 1 : executionSize;
    const int32_t inBits = DoubleToWholeBytes(pixels * inPixelSize);
    const int32_t outBits = DoubleToWholeBytes(pixels * outPixelSize);
    granule = CalculateLKKT(inBits / inPixelSize, outBits / outPixelSize);
    outGranuleBytes = outPixelSize * granule / 8;
}

// Of the grids of c columns and maxTasks / c rows, the one with the smallest regular tile; on a
// tie the one with more columns. A grid whose regular tile would be empty is never chosen: a
// core function reads a size of 0 as reaching to the image edge, so its tasks would overlap.
void MultiThreadTaskVariables::InitBlockGrid() {
    const int32_t granulesAcross = width / granule;
    const int32_t rowGroups = height / executionSize;
    int64_t smallestCost = static_cast<int64_t>(rowGroups) * granulesAcross + 1;
    for (int32_t c = maxTasks; c >= 1; --c) {
        const int32_t r = maxTasks / c;
        const int64_t cost = static_cast<int64_t>(rowGroups / r) * (granulesAcross / c);
        if (cost > 0 && cost < smallestCost) {
            smallestCost = cost;
            taskColumns = c;
        }
    }
    if (taskColumns == 0) return;
    taskRows = maxTasks / taskColumns;
    tileWidth = granulesAcross / taskColumns * granule;
    tileHeight = rowGroups / taskRows * executionSize;
    tileOutBytes = tileWidth / granule * outGranuleBytes;

    tasks = CheckedArray<filtersettings>(static_cast<int64_t>(taskRows) * taskColumns);
    taskColumnX = CheckedArray<int32_t>(static_cast<int64_t>(taskColumns) + 1);
    taskRowY = CheckedArray<int32_t>(static_cast<int64_t>(taskRows) + 1);
    for (int32_t j = 0; j < taskColumns; ++j)
        taskColumnX[j] = j * tileWidth;
    taskColumnX[taskColumns] = width;
    for (int32_t i = 0; i < taskRows; ++i)
        taskRowY[i] = i * tileHeight;
    taskRowY[taskRows] = height;
}

void MultiThreadTaskVariables::Init_BlockMatrixTasks() {
    if (box_filtering) return;
    for (int32_t i = 0; i < taskRows; ++i) {
        for (int32_t j = 0; j < taskColumns; ++j) {
            const int32_t k = i * taskColumns + j;
            tasks[k] = *settings;
            tasks[k].outData = settings->outData +
                               static_cast<std::ptrdiff_t>(outStride) * (tileHeight * i) +
                               static_cast<std::ptrdiff_t>(j) * tileOutBytes;
            tasks[k].taskIndex = k;
        }
    }
}

}  // namespace FilterSpace
