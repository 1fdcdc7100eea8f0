// The box-mode grid of the task record: tiles separated by row and column strips, the strip
// buffers, the task copies of the three passes and the final copy of the strips.
#include <cstddef>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

#include "checked_array.h"
#include "task_variables.h"

namespace FilterSpace {

namespace {

constexpr int64_t kInt32Max = std::numeric_limits<int32_t>::max();

void CopyBytes(uint8_t* image, uint8_t* buffer, std::size_t count, bool toImage) {
    if (toImage) {
        std::memcpy(image, buffer, count);
    } else {
        std::memcpy(buffer, image, count);
    }
}

}  // namespace

// Like the block grid, but the strips count in the cost (the area of a regular tile plus the
// strip sizes), and a grid whose strips leave regular tiles of no or negative size is never
// chosen.
void MultiThreadTaskVariables::InitBoxGrid() {
    if (granule < 1 || executionSize < 1) return;
    const int64_t stripGranules = (int64_t{executionSize} + granule - 1) / granule;
    const int32_t granulesAcross = width / granule;
    int64_t smallestCost = static_cast<int64_t>(width) * height + 1;
    for (int32_t c = maxTasks; c >= 1; --c) {
        const int32_t r = maxTasks / c;
        const int64_t stripColumns = static_cast<int64_t>(c - 1) * stripGranules;
        const int64_t stripRows = static_cast<int64_t>(r - 1) * executionSize;
        const int64_t tileGranules = (granulesAcross - stripColumns) / c;
        const int64_t tileRows = (height - stripRows) / r;
        if (tileGranules < 1 || tileRows < 1) continue;
        const int64_t cost = tileGranules * tileRows * granule + stripColumns + stripRows;
        if (cost < smallestCost) {
            smallestCost = cost;
            taskColumns = c;
        }
    }
    if (taskColumns == 0) return;
    // A chosen grid's strips between tiles fit inside the image, so every size below fits in
    // int32 (a strip's width beside a single column of tiles is computed but never used).
    taskRows = maxTasks / taskColumns;
    stripRowBytes = static_cast<int32_t>(outGranuleBytes * stripGranules);
    tasks = CheckedArray<filtersettings>(static_cast<int64_t>(taskRows) * taskColumns);
    tileWidth = static_cast<int32_t>((granulesAcross - (taskColumns - 1) * stripGranules) /
                                     taskColumns * granule);
    tileHeight = (height - (taskRows - 1) * executionSize) / taskRows;
    stripWidth = static_cast<int32_t>(stripGranules * granule);
    stripHeight = executionSize;
    stripBufferStride = (taskColumns - 1) * stripRowBytes;

    columnStripBuffer = CheckedArray<uint8_t>(static_cast<int64_t>(stripBufferStride) * height);
    rowStripBuffer =
        CheckedArray<uint8_t>(static_cast<int64_t>(taskRows - 1) * outStride * stripHeight);
    // Byte offsets into the output are kept as int32 like every other size of the record.
    if (int64_t{height} * outStride > kInt32Max || int64_t{height} * outStride < -kInt32Max) {
        throw std::length_error("an output image of " + std::to_string(height) + " rows of " +
                                std::to_string(outStride) +
                                " bytes is beyond the 32-bit byte offsets of box mode");
    }
    InitBoxPositions();
}

void MultiThreadTaskVariables::InitBoxPositions() {
    const int32_t outPixelSize = settings->outPixelSize;
    taskColumnByteX = CheckedArray<int32_t>(taskColumns);
    taskColumnX = CheckedArray<int32_t>(taskColumns);
    columnStripByteX = CheckedArray<int32_t>(taskColumns);
    columnStripX = CheckedArray<int32_t>(taskColumns);
    taskRowOffset = CheckedArray<int32_t>(taskRows);
    taskRowY = CheckedArray<int32_t>(taskRows);
    rowStripY = CheckedArray<int32_t>(taskRows);

    for (int32_t j = 0; j < taskColumns - 1; ++j) {
        columnStripX[j] = j * stripWidth + (j + 1) * tileWidth;
        columnStripByteX[j] = static_cast<int32_t>(int64_t{columnStripX[j]} * outPixelSize / 8);
    }
    columnStripX[taskColumns - 1] = width;
    for (int32_t i = 0; i < taskRows - 1; ++i) {
        rowStripY[i] = (i + 1) * tileHeight + i * stripHeight;
    }
    rowStripY[taskRows - 1] = height;
    // With a single column or row of tiles the strip beside it need not fit in the image, so
    // tile and strip are added in 64 bits; every position that results lies inside the image.
    for (int32_t j = 0; j < taskColumns; ++j) {
        taskColumnX[j] = static_cast<int32_t>(j * (int64_t{tileWidth} + stripWidth));
        taskColumnByteX[j] = static_cast<int32_t>(int64_t{taskColumnX[j]} * outPixelSize / 8);
    }
    for (int32_t i = 0; i < taskRows; ++i) {
        taskRowY[i] = static_cast<int32_t>(i * (int64_t{tileHeight} + stripHeight));
        taskRowOffset[i] = taskRowY[i] * outStride;
    }
}

// The buffer starts as a copy of the output rows it stands for, so that bytes no core function
// writes (row padding, pixels a mask excludes) keep what the output held.
void MultiThreadTaskVariables::Init_BoxRowTasks() {
    if (!box_filtering) return;
    TransferRowStrips(false);
    const std::ptrdiff_t stripBytes = static_cast<std::ptrdiff_t>(outStride) * stripHeight;
    for (int32_t i = 0; i < taskRows - 1; ++i) {
        tasks[i] = *settings;
        tasks[i].outData = rowStripBuffer.data() + i * stripBytes;
        tasks[i].taskIndex = i;
    }
}

// Likewise the column strip buffer starts as a copy of the output bytes of every column strip.
void MultiThreadTaskVariables::Init_BoxColumnTasks() {
    if (!box_filtering) return;
    TransferColumnStrips(false);
    for (int32_t j = 0; j < taskColumns - 1; ++j) {
        filtersettings& task = tasks[taskRows + j];
        task = *settings;
        task.outData = columnStripBuffer.data() + static_cast<std::ptrdiff_t>(j) * stripRowBytes;
        task.outStride = stripBufferStride;
        task.taskIndex = j;
    }
}

void MultiThreadTaskVariables::Init_BoxMatrixTasks() {
    if (!box_filtering) return;
    for (int32_t i = 0; i < taskRows; ++i) {
        for (int32_t j = 0; j < taskColumns; ++j) {
            const int32_t k = i * taskColumns + j;
            tasks[k] = *settings;
            tasks[k].outData = settings->outData + taskColumnByteX[j] + taskRowOffset[i];
            tasks[k].taskIndex = k;
        }
    }
}

// Column strips go last, so where strips cross the column strip's bytes stay.
void MultiThreadTaskVariables::FinalizeBoxFilter() {
    if (!box_filtering) return;
    TransferRowStrips(true);
    TransferColumnStrips(true);
}

void MultiThreadTaskVariables::TransferRowStrips(bool toImage) {
    const std::size_t stripBytes = static_cast<std::size_t>(outStride) * stripHeight;
    for (int32_t i = 0; i < taskRows - 1; ++i) {
        CopyBytes(settings->outData + static_cast<std::ptrdiff_t>(rowStripY[i]) * outStride,
                  rowStripBuffer.data() + i * stripBytes, stripBytes, toImage);
    }
}

void MultiThreadTaskVariables::TransferColumnStrips(bool toImage) {
    for (int32_t j = 0; j < taskColumns - 1; ++j) {
        for (int32_t y = 0; y < height; ++y) {
            CopyBytes(settings->outData + static_cast<std::ptrdiff_t>(y) * outStride +
                          columnStripByteX[j],
                      columnStripBuffer.data() +
                          static_cast<std::ptrdiff_t>(y) * stripBufferStride +
                          static_cast<std::ptrdiff_t>(j) * stripRowBytes,
                      stripRowBytes, toImage);
        }
    }
}

}  // namespace FilterSpace
