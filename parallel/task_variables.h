// The split of one run into tasks: a grid of tiles, one task copy of the run's record per tile,
// and in box mode the strips between the tiles with the buffers they are computed into.
//
// Every boundary between tiles, or between a tile and a strip, lies on a multiple of `granule`
// pixels, a pixel count that fills whole bytes in both the input and the output row, so no two
// tasks ever share a byte of the output. All sizes and positions are signed 32-bit values;
// divisions truncate toward zero.
//
// The record is built on an executor's stack, borrows the run's record (which must outlive it),
// owns every array and buffer, and is never copied. An array or buffer whose size in bytes does
// not fit in int32 is not allocated: construction throws std::length_error instead.
#pragma once

#include <cstdint>
#include <vector>

#include <bcgfilter.h>
#include <bcgfilter/parallel/tile_shape.h>

namespace FilterSpace {

struct MultiThreadTaskVariables {
    // Rows and columns of tiles. Both are 0 when every possible grid would have empty (or, in
    // box mode, negative) regular tiles; the executors then make one direct call.
    int32_t taskRows = 0;
    int32_t taskColumns = 0;
    int32_t width = 0;      // of the run's record
    int32_t height = 0;     // of the run's record
    int32_t outStride = 0;  // of the run's record
    int32_t tileWidth = 0;  // pixels of a regular tile
    int32_t tileHeight = 0;
    int32_t granule = 0;        // pixels
    int32_t executionSize = 0;  // of the run's record
    int32_t tileOutBytes = 0;   // output bytes a regular tile's width spans
    int32_t outGranuleBytes = 0;
    // First row of each tile row, first column of each tile column. In block mode each has one
    // entry more, `height` and `width`, so that tile (i, j) ends where tile (i + 1, j + 1) starts.
    std::vector<int32_t> taskRowY;
    std::vector<int32_t> taskColumnX;
    // Task copies; tile (i, j) uses entry i * taskColumns + j.
    std::vector<filtersettings> tasks;
    int32_t maxTasks = 0;  // at most one task per processor, at least 10000 pixels per task
    const filtersettings* settings = nullptr;  // the run's record, only read
    bool box_filtering = false;
    TileShape tileShape = TileShape::Columns;  // block mode only

    // Box mode only. A row strip of `stripHeight` rows lies between two rows of tiles, a column
    // strip of `stripWidth` pixels between two columns of tiles.
    int32_t stripWidth = 0;
    int32_t stripHeight = 0;
    int32_t stripRowBytes = 0;  // output bytes of one row of a column strip
    int32_t stripBufferStride =
        0;  // row pitch of columnStripBuffer: all column strips side by side
    // Per tile row (the last entry `height`) and per tile column (the last entry `width`): where
    // the strip after the tile starts, so that tile (i, j) ends there.
    std::vector<int32_t> rowStripY;
    std::vector<int32_t> columnStripX;
    std::vector<int32_t> columnStripByteX;  // output byte of columnStripX, all but the last
    std::vector<int32_t> taskRowOffset;     // output byte offset of taskRowY
    std::vector<int32_t> taskColumnByteX;   // output byte of taskColumnX
    // The row strips one after another, laid out like the output rows they stand for.
    std::vector<uint8_t> rowStripBuffer;
    // One row of `stripBufferStride` bytes per image row; column strip j at j * stripRowBytes.
    std::vector<uint8_t> columnStripBuffer;

    // Computes the grid for `f` (which must have at least 10000 pixels, executionSize and both
    // pixel sizes at least 1) and allocates the arrays; the task copies are filled later.
    MultiThreadTaskVariables(const filtersettings* f, bool box_filtering,
                             TileShape shape = TileShape::Columns);
    MultiThreadTaskVariables(const MultiThreadTaskVariables&) = delete;
    MultiThreadTaskVariables& operator=(const MultiThreadTaskVariables&) = delete;

    // Least common multiple of two positive numbers.
    static int32_t CalculateLKKT(int32_t a, int32_t b);

    // Block mode: every task copy with `outData` at its tile. Does nothing in box mode.
    void Init_BlockMatrixTasks();

    // Box mode, one before each of the three passes; each does nothing in block mode.
    // Row strips: copies of the output rows in rowStripBuffer, task copies 0 .. taskRows - 2.
    void Init_BoxRowTasks();
    // Column strips: copies of the output bytes in columnStripBuffer, task copies from taskRows.
    void Init_BoxColumnTasks();
    // Tiles: every task copy with `outData` at its tile in the output image.
    void Init_BoxMatrixTasks();
    // Box mode, after the three passes: row strips, then column strips into the output image.
    void FinalizeBoxFilter();

private:
    void Init_Filter();
    void InitGranule();
    void InitBlockGrid();
    void ChooseColumnGrid(int32_t granulesAcross, int32_t rowGroups);
    int32_t SharedBandCount() const;
    void InitBoxGrid();
    void InitBoxPositions();
    // Copies between the strips' place in the output image and their buffers.
    void TransferRowStrips(bool toImage);
    void TransferColumnStrips(bool toImage);
};

}  // namespace FilterSpace
