/*
 * Checks how MultiThreadTaskVariables splits an image into tiles, in block mode, where tiles
 * touch, and in box mode, where strips kept in separate buffers lie between tiles. The constructor
 * works out the grid from the image record, the mode and the processor count, so each test sets
 * that count before it builds the object. The Init_ methods then point the task copies at their
 * tiles or strips, and the tests compare those pointers as byte offsets. Tables of worked examples
 * come first, then a sweep over many shapes, depths and limits that checks general rules, and last
 * a sweep over extreme records that have sizes but no pixels.
 */
#include "task_variables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <numeric>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <bcgfilter/util/processor_count.h>
#include "parallel_test_support.h"

namespace FilterSpace {
namespace {

using test::TestImage;

// Gives the whole vector when it has fewer than n entries, so a list that is too short shows up as
// a failed comparison and not as a read past the end.
std::vector<int32_t> Head(const std::vector<int32_t>& v, int32_t n) {
    return {v.begin(), v.begin() + std::min<size_t>(n, v.size())};
}

// The Init_ method of the pass must have run first, and base must be the buffer that these tasks
// write to: the image output for tiles, a strip buffer for strips. Pointers into different buffers
// have no meaningful difference.
std::vector<ptrdiff_t> OutOffsets(const MultiThreadTaskVariables& v, int32_t first, int32_t count,
                                  const uint8_t* base) {
    std::vector<ptrdiff_t> offsets;
    for (int32_t k = first; k < first + count; ++k)
        offsets.push_back(v.tasks[k].outData - base);
    return offsets;
}

// Covers equal values, a 1 on either side, a shared factor (4 and 6 give 12, not 24) and both
// argument orders. Arguments below 1 and results beyond 32 bits are tested with the extreme sizes
// at the end.
TEST(CalculateLKKT, LeastCommonMultiple) {
    struct Case {
        int32_t a, b, lcm;
    };
    for (const Case& c : std::vector<Case>{
             {1, 1, 1}, {7, 7, 7}, {2, 1, 2}, {1, 8, 8}, {4, 6, 12}, {3, 8, 24}, {8, 3, 24}}) {
        EXPECT_EQ(MultiThreadTaskVariables::CalculateLKKT(c.a, c.b), c.lcm) << c.a << ", " << c.b;
    }
}

// The granule is the step, in pixels, on which columns may be cut. At 4 bits in and 8 out it is 2
// pixels: one input byte and two output bytes. Block mode also makes it a multiple of the
// execution size, so 1-bit pixels with size 3 need 24 pixels, or 3 bytes. Box mode leaves the
// execution size out, and 8-bit pixels with size 3 keep a granule of 1.
TEST(MultiThreadTaskVariables, GranuleFillsWholeBytesOfBothRows) {
    struct Case {
        int32_t inBits, outBits, executionSize;
        bool box;
        int32_t granule, outGranuleBytes;
    };
    // Two processors are enough here: 200 x 100 is 20000 pixels, and at one task per 10000 pixels
    // the limit is two tasks in any case.
    const ScopedProcessorCount processors(2);
    for (const Case& c : std::vector<Case>{{8, 8, 1, false, 1, 1},
                                           {16, 16, 1, false, 1, 2},
                                           {24, 24, 1, false, 1, 3},
                                           {32, 32, 1, false, 1, 4},
                                           {4, 4, 1, false, 2, 1},
                                           {2, 2, 1, false, 4, 1},
                                           {1, 1, 1, false, 8, 1},
                                           {4, 8, 1, false, 2, 2},
                                           {4, 8, 1, true, 2, 2},
                                           {8, 8, 3, false, 3, 3},
                                           {8, 8, 3, true, 1, 1},
                                           {1, 1, 3, false, 24, 3}}) {
        TestImage image(200, 100, c.inBits, c.outBits, c.executionSize);
        const MultiThreadTaskVariables v(&image.f, c.box);
        EXPECT_EQ(v.granule, c.granule) << c.inBits << "/" << c.outBits << " E " << c.executionSize;
        EXPECT_EQ(v.outGranuleBytes, c.outGranuleBytes) << c.inBits << "/" << c.outBits;
    }
}

// The grids of block mode for the worked examples: equal costs go to more columns, the rest of
// the width goes to the last column, and sub-byte pixels keep every tile on whole bytes.
TEST(MultiThreadTaskVariables, BlockGridExamples) {
    // The 1-bit case shows the rounding: 1000 / 4 is 250 pixels, cut to 248 to stay on the granule
    // of 8, so a tile is 31 bytes wide and the last column takes the remaining 256 pixels. With
    // execution size 3, 1000 / 2 is cut from 500 to 498 in both directions. The 120 x 120 image
    // has only 14400 pixels, which allows one task even with 8 processors.
    struct Case {
        int32_t width, height, bits, executionSize, processors;
        int32_t columns, rows, granule, tileWidth, tileHeight, tileOutBytes;
        std::vector<int32_t> columnX, rowY;
        std::vector<ptrdiff_t> outOffsets;
    };
    // clang-format off
    const std::vector<Case> cases{
        {640, 480, 24, 1, 4, 4, 1, 1, 160, 480, 480, {0, 160, 320, 480, 640}, {0, 480},
         {0, 480, 960, 1440}},
        {1000, 750, 8, 1, 6, 6, 1, 1, 166, 750, 166, {0, 166, 332, 498, 664, 830, 1000},
         {0, 750}, {0, 166, 332, 498, 664, 830}},
        {1000, 1000, 8, 3, 4, 2, 2, 3, 498, 498, 498, {0, 498, 1000}, {0, 498, 1000},
         {0, 498, 498000, 498498}},
        {1000, 1000, 1, 1, 4, 4, 1, 8, 248, 1000, 31, {0, 248, 496, 744, 1000}, {0, 1000},
         {0, 31, 62, 93}},
        {120, 120, 24, 1, 8, 1, 1, 1, 120, 120, 360, {0, 120}, {0, 120}, {0}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        const ScopedProcessorCount processors(c.processors);
        // No row padding, so the stride is just the bytes of a row and the offsets can be worked
        // out by hand: the second tile row of the third case starts at 498 * 1000 = 498000.
        TestImage image(c.width, c.height, c.bits, c.bits, c.executionSize, 0);
        MultiThreadTaskVariables v(&image.f, false);
        EXPECT_EQ(v.taskColumns, c.columns);
        EXPECT_EQ(v.taskRows, c.rows);
        EXPECT_EQ(v.granule, c.granule);
        EXPECT_EQ(v.tileWidth, c.tileWidth);
        EXPECT_EQ(v.tileHeight, c.tileHeight);
        EXPECT_EQ(v.tileOutBytes, c.tileOutBytes);
        EXPECT_EQ(v.taskColumnX, c.columnX);
        EXPECT_EQ(v.taskRowY, c.rowY);
        // The grid is complete after construction, but the output pointers compared below are set
        // for block mode by this call.
        v.Init_BlockMatrixTasks();
        EXPECT_EQ(OutOffsets(v, 0, v.taskRows * v.taskColumns, image.out.data()), c.outOffsets);
    }
}

// The strips are taken off before the rest is shared out. For 480 rows in four tiles with strips
// of 3, (480 - 9) / 4 gives tiles of 117 rows, and the next tile starts at 120. At 1 bit a strip
// of 3 pixels is widened to 8 to fill a byte, so the tiles get (1000 - 24) / 4 = 244 pixels, cut
// to 240.
TEST(MultiThreadTaskVariables, BoxGridExamples) {
    struct Case {
        int32_t width, height, bits, executionSize;
        int32_t columns, rows, tileWidth, tileHeight, stripWidth, stripHeight;
        // columnStripX and rowStripY hold where each tile ends, which is where its strip begins.
        // Their last entry is the image edge, which has no strip after it, so four tiles have
        // three strips. columnStripByteX is the same position in output bytes: pixel 488 at 1 bit
        // is byte 61.
        std::vector<int32_t> columnStripX, taskColumnX, columnStripByteX, rowStripY, taskRowY;
        // Column strips lie side by side in one buffer, so its stride is the number of strips
        // times stripRowBytes: three strips of 3 bytes make 9, and 1600 rows of that make 14400
        // bytes. Row strips are stored one below the other with the stride of the output.
        int32_t stripRowBytes, stripBufferStride;
        size_t rowStripBytes, columnStripBytes;
    };
    // clang-format off
    const std::vector<Case> cases{
        {640, 480, 24, 3, 1, 4, 640, 117, 3, 3, {640}, {0}, {}, {117, 237, 357, 480},
         {0, 120, 240, 360}, 9, 0, 3 * 1920 * 3, 0},
        {400, 1600, 8, 3, 4, 1, 97, 1600, 3, 3, {97, 197, 297, 400}, {0, 100, 200, 300},
         {97, 197, 297}, {1600}, {0}, 3, 9, 0, 14400},
        {1000, 1000, 1, 3, 4, 1, 240, 1000, 8, 3, {240, 488, 736, 1000}, {0, 248, 496, 744},
         {30, 61, 92}, {1000}, {0}, 1, 3, 0, 3000},
        // The strips of four columns would take more than the width: three columns instead.
        {400, 1600, 8, 150, 3, 1, 33, 1600, 150, 150, {33, 216, 400}, {0, 183, 366}, {33, 216},
         {1600}, {0}, 150, 300, 0, 480000},
        // A task limit of 1: one tile, the whole image, and no strips.
        {120, 120, 24, 3, 1, 1, 120, 120, 3, 3, {120}, {0}, {}, {120}, {0}, 9, 0, 0, 0},
    };
    // clang-format on
    const ScopedProcessorCount processors(4);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " E " +
                     std::to_string(c.executionSize));
        TestImage image(c.width, c.height, c.bits, c.bits, c.executionSize, 0);
        const MultiThreadTaskVariables v(&image.f, true);
        EXPECT_EQ(v.taskColumns, c.columns);
        EXPECT_EQ(v.taskRows, c.rows);
        EXPECT_EQ(v.tileWidth, c.tileWidth);
        EXPECT_EQ(v.tileHeight, c.tileHeight);
        EXPECT_EQ(v.stripWidth, c.stripWidth);
        EXPECT_EQ(v.stripHeight, c.stripHeight);
        EXPECT_EQ(v.columnStripX, c.columnStripX);
        EXPECT_EQ(v.taskColumnX, c.taskColumnX);
        // Only the first taskColumns - 1 entries belong to a strip, so only those are compared.
        EXPECT_EQ(Head(v.columnStripByteX, v.taskColumns - 1), c.columnStripByteX);
        EXPECT_EQ(v.rowStripY, c.rowStripY);
        EXPECT_EQ(v.taskRowY, c.taskRowY);
        EXPECT_EQ(v.stripRowBytes, c.stripRowBytes);
        EXPECT_EQ(v.stripBufferStride, c.stripBufferStride);
        EXPECT_EQ(v.rowStripBuffer.size(), c.rowStripBytes);
        EXPECT_EQ(v.columnStripBuffer.size(), c.columnStripBytes);
    }
}

// The task copies of the three passes, and strip buffers that start as the output they replace.
TEST(MultiThreadTaskVariables, BoxTaskCopies) {
    // With four processors the first image gets four rows of tiles and the second four columns, so
    // one exercises the row strips and the other the column strips.
    const ScopedProcessorCount processors(4);
    TestImage rows(640, 480, 24, 24, 3, 0);
    MultiThreadTaskVariables r(&rows.f, true);
    r.Init_BoxRowTasks();
    // A row strip is 3 rows of 1920 bytes, so strips start 5760 bytes apart. The first replaces
    // output rows 117 to 119 and the last rows 357 to 359.
    EXPECT_EQ(OutOffsets(r, 0, 3, r.rowStripBuffer.data()),
              (std::vector<ptrdiff_t>{0, 5760, 11520}));
    EXPECT_TRUE(std::equal(r.rowStripBuffer.begin(), r.rowStripBuffer.begin() + 5760,
                           rows.out.begin() + 117 * 1920));
    EXPECT_TRUE(std::equal(r.rowStripBuffer.begin() + 11520, r.rowStripBuffer.end(),
                           rows.out.begin() + 357 * 1920));
    EXPECT_EQ(r.tasks[2].taskIndex, 2);
    // The same task records are used again for the tiles, so this call must move their output
    // pointers from the strip buffer back to the image: 120 rows of 1920 bytes are 230400.
    r.Init_BoxMatrixTasks();
    EXPECT_EQ(OutOffsets(r, 0, 4, rows.out.data()),
              (std::vector<ptrdiff_t>{0, 230400, 460800, 691200}));

    TestImage columns(400, 1600, 8, 8, 3, 0);
    MultiThreadTaskVariables c(&columns.f, true);
    c.Init_BoxColumnTasks();
    // The column strip tasks sit in the records from position 1 on, while their taskIndex counts
    // from 0.
    EXPECT_EQ(OutOffsets(c, 1, 3, c.columnStripBuffer.data()), (std::vector<ptrdiff_t>{0, 3, 6}));
    for (int32_t j = 0; j < 3; ++j) {
        EXPECT_EQ(c.tasks[1 + j].outStride, 9);
        EXPECT_EQ(c.tasks[1 + j].taskIndex, j) << "index among the column strips";
    }
    const int32_t y = 1234;
    // Strip 1 replaces the output from x = 197 and starts at byte 3 of each 9-byte buffer row. The
    // test image starts as a byte pattern, so a copy taken from the wrong column or row would be
    // likely to show.
    EXPECT_EQ(c.columnStripBuffer[y * 9 + 3 + 2], columns.out[y * 400 + 197 + 2]);
    c.Init_BoxMatrixTasks();
    EXPECT_EQ(OutOffsets(c, 0, 4, columns.out.data()), (std::vector<ptrdiff_t>{0, 100, 200, 300}));
    // The column strip pass set the stride to that of its buffer, 9. Unless it is put back to 400,
    // the tiles would be written to the wrong rows.
    EXPECT_EQ(c.tasks[3].outStride, 400);
}

// Which grids have no tile left: a regular tile of no size would make a core function reach to
// the image edge, so such grids are skipped, and when none is left there is no grid at all.
TEST(MultiThreadTaskVariables, GridsWithEmptyTilesAreNeverChosen) {
    const ScopedProcessorCount processors(4);
    // 120000 pixels allow all four tasks, but four columns of a 3-pixel row would be 3 / 4 = 0
    // pixels wide. Two columns of 1 and 2 pixels are the widest split that works, with two rows to
    // use up the limit.
    TestImage narrow(3, 40000, 8, 8);
    const MultiThreadTaskVariables v(&narrow.f, false);
    EXPECT_EQ(v.taskColumns, 2);
    EXPECT_EQ(v.taskRows, 2);
    EXPECT_EQ(v.taskColumnX, (std::vector<int32_t>{0, 1, 3}));

    // Seven 1-bit pixels do not fill one granule of 8, so even a single column rounds down to no
    // width.
    TestImage belowGranule(7, 20000, 1, 1);
    const MultiThreadTaskVariables none(&belowGranule.f, false);
    EXPECT_EQ(none.taskColumns * none.taskRows, 0);
    EXPECT_TRUE(none.tasks.empty());

    // The limit is two tasks, and either way of placing two tiles needs a strip 250 pixels thick
    // between them, more than the 200 or 100 pixels there are.
    TestImage thickStrips(200, 100, 8, 8, 250);
    const MultiThreadTaskVariables box(&thickStrips.f, true);
    EXPECT_EQ(box.taskColumns * box.taskRows, 0);
    EXPECT_TRUE(box.rowStripBuffer.empty() && box.columnStripBuffer.empty());
}

TEST(MultiThreadTaskVariables, BufferBeyond32BitsFailsInsteadOfWrapping) {
    const ScopedProcessorCount processors(4);
    // The record has sizes but no image behind it, so only the constructor's size arithmetic is
    // exercised. Held in 32 bits, 3000000000 would become -1294967296.
    filtersettings f{};
    f.width = 1;
    f.height = 100000;
    f.outStride = 1000000;  // three row strips of 1000 rows: 3e9 bytes
    f.inPixelSize = f.outPixelSize = 8;
    f.executionSize = 1000;
    try {
        const MultiThreadTaskVariables v(&f, true);
        FAIL() << "no exception";
    } catch (const std::length_error& e) {
        EXPECT_STREQ(e.what(),
                     "task record array of 3000000000 elements of 1 bytes does not fit in "
                     "2147483647 bytes");
    }
}

// ---- Tiles cover the image exactly, on whole bytes, for many shapes ------------------------

struct Shape {
    int32_t width, height;
};
struct Depth {
    int32_t in, out;
};

// Chosen for their edges: 100 x 100 is exactly enough pixels for one task, images one pixel wide
// or high can be split in one direction only, and odd sizes leave a remainder in the last tile.
const std::vector<Shape> kShapes{{100, 100},  {101, 199},  {640, 480},  {3, 40000},
                                 {7, 30000},  {9, 20000},  {1000, 13},  {12345, 17},
                                 {257, 1031}, {1, 160000}, {160000, 1}, {411, 389}};
const std::vector<Depth> kDepths{{1, 1},   {2, 2},   {4, 4},   {8, 8},
                                 {16, 16}, {24, 24}, {32, 32}, {4, 8}};

// Both rows must start on a byte, or two tasks would share one. At 4 bits in and 8 out, x = 5
// fails because 20 bits are not whole bytes, and x = 6 passes. The 64-bit x keeps the products
// from overflowing for the extreme widths.
bool WholeBytes(int64_t x, const filtersettings& f) {
    return x * f.inPixelSize % 8 == 0 && x * f.outPixelSize % 8 == 0;
}

// Exact only where x falls on a whole output byte, since the division drops leftover bits. Pixel
// 248 at 1 bit in row 0 gives 31.
ptrdiff_t PixelOffset(const filtersettings& f, int32_t x, int32_t y) {
    return static_cast<ptrdiff_t>(y) * f.outStride + x * f.outPixelSize / 8;
}

// Columns: c columns and maxTasks / c rows. Shared bands: one column, eight bands a task, fewer
// where a band would hold less than 256 KiB of input, never fewer than the task limit, and no more
// than the row groups allow, their heights differing by at most one row group.
void ExpectTaskLimit(const MultiThreadTaskVariables& v, const filtersettings& f, int32_t p) {
    // An image of 101 x 199 has 20099 pixels and so gets at most two tasks, even with 16
    // processors.
    EXPECT_EQ(v.maxTasks, std::min<int32_t>(p, f.width * f.height / 10000));
    EXPECT_GE(v.taskColumns, 1);
    EXPECT_LE(v.taskColumns, v.maxTasks);
    if (v.tileShape == TileShape::Columns) {
        // The division rounds down, so a limit of 5 with two columns gives two rows and leaves one
        // task unused.
        EXPECT_EQ(v.taskRows, v.maxTasks / v.taskColumns);
        return;
    }
    EXPECT_EQ(v.taskColumns, 1);
    // The divisor is the number of input pixels in 256 KiB. For 640 x 480 at 24 bits it is 87381,
    // and 307200 / 87381 gives 3 bands. A task limit of 2 keeps those 3, while a limit of 4 raises
    // them to 4.
    const int64_t smallBands = int64_t{f.width} * f.height / (256 * 1024 * 8 / f.inPixelSize);
    const int32_t bands = static_cast<int32_t>(
        std::max<int64_t>(std::min<int64_t>(8 * int64_t{v.maxTasks}, smallBands), v.maxTasks));
    // A band holds at least one whole row group, so 17 rows with execution size 16 make a single
    // band whatever the limit.
    EXPECT_EQ(v.taskRows, std::min(bands, f.height / f.executionSize));
    ASSERT_EQ(v.taskRowY.size(), size_t(v.taskRows) + 1);
    std::vector<int32_t> heights;
    for (int32_t i = 0; i < v.taskRows; ++i)
        heights.push_back(v.taskRowY[i + 1] - v.taskRowY[i]);
    const auto [lowest, highest] = std::minmax_element(heights.begin(), heights.end());
    // The last band also takes the rows below the last whole row group.
    EXPECT_LE(*highest - *lowest, f.executionSize + f.height % f.executionSize);
}

// Columns from 0 to the width on granule (and whole-byte) boundaries, rows from 0 to the height
// on multiples of the execution size, every tile non-empty.
void ExpectBlockGrid(const MultiThreadTaskVariables& v, const filtersettings& f) {
    // The loops below read entry j + 1, so a wrong size has to end this function here. An ASSERT
    // leaves only the function it stands in, and callers must check for the failure themselves.
    ASSERT_EQ(v.taskColumnX.size(), size_t(v.taskColumns) + 1);
    ASSERT_EQ(v.taskRowY.size(), size_t(v.taskRows) + 1);
    EXPECT_EQ(v.tasks.size(), size_t(v.taskRows) * v.taskColumns);
    EXPECT_EQ(v.taskColumnX.front(), 0);
    EXPECT_EQ(v.taskColumnX.back(), f.width);
    EXPECT_EQ(v.taskRowY.front(), 0);
    EXPECT_EQ(v.taskRowY.back(), f.height);
    // Only the left edges have to lie on a granule. The last column ends at the image width, which
    // may fall inside a byte.
    for (int32_t j = 0; j < v.taskColumns; ++j) {
        EXPECT_LT(v.taskColumnX[j], v.taskColumnX[j + 1]);
        EXPECT_TRUE(WholeBytes(v.taskColumnX[j], f)) << v.taskColumnX[j];
        EXPECT_EQ(v.taskColumnX[j] % v.granule, 0);
    }
    for (int32_t i = 0; i < v.taskRows; ++i) {
        EXPECT_LT(v.taskRowY[i], v.taskRowY[i + 1]);
        EXPECT_EQ(v.taskRowY[i] % f.executionSize, 0);
    }
}

void ExpectBlockCover(MultiThreadTaskVariables& v, const TestImage& image, int32_t p) {
    const filtersettings& f = image.f;
    ExpectTaskLimit(v, f, p);
    ExpectBlockGrid(v, f);
    // A failed ASSERT in the two helpers has returned only from them. Going on would index the
    // task and edge lists by sizes already known to be wrong.
    if (::testing::Test::HasFatalFailure()) return;
    v.Init_BlockMatrixTasks();
    for (int32_t i = 0; i < v.taskRows; ++i) {
        for (int32_t j = 0; j < v.taskColumns; ++j) {
            const filtersettings& task = v.tasks[i * v.taskColumns + j];
            EXPECT_EQ(task.outData - f.outData, PixelOffset(f, v.taskColumnX[j], v.taskRowY[i]));
            // With the output pointer and the index put back, the copy must equal the image
            // record, which shows that block mode changes no other field that SameRecord compares.
            filtersettings same = task;
            same.outData = f.outData;
            same.taskIndex = f.taskIndex;
            EXPECT_TRUE(test::SameRecord(same, f));
            EXPECT_EQ(task.taskIndex, i * v.taskColumns + j);
        }
    }
}

// Along one axis: tile, strip, tile, ..., tile, every piece non-empty, the strips `strip` thick,
// the last tile ending at the edge.
void ExpectBoxAxis(const std::vector<int32_t>& tileStart, const std::vector<int32_t>& stripStart,
                   int32_t count, int32_t strip, int32_t edge) {
    // For example, tiles from 0, 100, 200 and 300 with strips from 97, 197 and 297 and an edge of
    // 400: each strip start plus 3 is the next tile start. The last entry of stripStart is the
    // edge itself.
    ASSERT_EQ(tileStart.size(), size_t(count));
    ASSERT_EQ(stripStart.size(), size_t(count));
    EXPECT_EQ(tileStart[0], 0);
    EXPECT_EQ(stripStart[count - 1], edge);
    for (int32_t j = 0; j < count; ++j) {
        EXPECT_LT(tileStart[j], stripStart[j]);
        if (j + 1 < count) {
            EXPECT_EQ(stripStart[j] + strip, tileStart[j + 1]);
        }
    }
}

void ExpectBoxCover(MultiThreadTaskVariables& v, const TestImage& image, int32_t p) {
    const filtersettings& f = image.f;
    ExpectTaskLimit(v, f, p);
    // The width may exceed the execution size because a strip must fill whole bytes. Rows can be
    // cut anywhere, so the height is exact.
    EXPECT_GE(v.stripWidth, f.executionSize);
    EXPECT_EQ(v.stripHeight, f.executionSize);
    ExpectBoxAxis(v.taskColumnX, v.columnStripX, v.taskColumns, v.stripWidth, f.width);
    ExpectBoxAxis(v.taskRowY, v.rowStripY, v.taskRows, v.stripHeight, f.height);
    EXPECT_EQ(v.stripRowBytes * 8, v.stripWidth * f.outPixelSize);
    EXPECT_EQ(v.rowStripBuffer.size(), size_t(v.taskRows - 1) * f.outStride * v.stripHeight);
    EXPECT_EQ(v.columnStripBuffer.size(), size_t(v.taskColumns - 1) * v.stripRowBytes * f.height);
    for (int32_t j = 0; j < v.taskColumns; ++j) {
        EXPECT_TRUE(WholeBytes(v.taskColumnX[j], f)) << v.taskColumnX[j];
        // The last entry is the image width and not a strip, so it need not fall on a whole byte.
        if (j + 1 < v.taskColumns) {
            EXPECT_TRUE(WholeBytes(v.columnStripX[j], f)) << v.columnStripX[j];
        }
    }
    for (int32_t j = 0; j + 1 < v.taskColumns; ++j) {
        EXPECT_EQ(v.columnStripByteX[j] * 8, v.columnStripX[j] * f.outPixelSize);
    }
    v.Init_BoxMatrixTasks();
    for (int32_t i = 0; i < v.taskRows; ++i) {
        for (int32_t j = 0; j < v.taskColumns; ++j) {
            EXPECT_EQ(v.tasks[i * v.taskColumns + j].outData - f.outData,
                      PixelOffset(f, v.taskColumnX[j], v.taskRowY[i]));
        }
    }
}

TEST(MultiThreadTaskVariables, TilesCoverTheImageExactlyOnWholeBytes) {
    int32_t grids = 0;
    int32_t withoutGrid = 0;
    for (const Shape& shape : kShapes) {
        for (const Depth& depth : kDepths) {
            TestImage image(shape.width, shape.height, depth.in, depth.out);
            for (int32_t p = 1; p <= 16; ++p) {
                // Must be in place before the constructor reads the processor count, and ends with
                // this pass of the loop.
                const ScopedProcessorCount processors(p);
                for (const int32_t e : {1, 3, 16}) {
                    SCOPED_TRACE(std::to_string(shape.width) + " x " +
                                 std::to_string(shape.height) + ", " + std::to_string(depth.in) +
                                 "/" + std::to_string(depth.out) + " bits, " + std::to_string(p) +
                                 " processors, E " + std::to_string(e));
                    // The image is shared by all passes of the inner loops to save filling it
                    // again. Nothing here runs a core function, so its pixels stay as they were.
                    image.f.executionSize = e;
                    for (const auto& [box, tiles] : {std::pair{false, TileShape::Columns},
                                                     std::pair{false, TileShape::SharedBands},
                                                     std::pair{true, TileShape::Columns}}) {
                        MultiThreadTaskVariables v(&image.f, box, tiles);
                        // The cover checks expect at least one tile, so cases without a grid are
                        // only counted.
                        if (v.taskRows * v.taskColumns == 0) {
                            ++withoutGrid;
                            continue;
                        }
                        ++grids;
                        if (box) {
                            ExpectBoxCover(v, image, p);
                        } else {
                            ExpectBlockCover(v, image, p);
                        }
                        // Stops at the first bad combination, as 13824 of them could otherwise
                        // flood the output.
                        if (::testing::Test::HasFailure()) return;
                    }
                }
            }
        }
    }
    // Without this the sweep could pass by skipping nearly everything: more than three quarters of
    // the cases must have a grid.
    EXPECT_GT(grids, 3 * withoutGrid) << "most cases have a grid";
}

// ---- Extreme records: no hang, no division by zero, no grid or an exact cover --------------

constexpr int32_t kLowest = std::numeric_limits<int32_t>::min();
constexpr int32_t kHighest = std::numeric_limits<int32_t>::max();
// Values below 1 test the handling of meaningless sizes, and the large ones overflow 32-bit
// products: 536870913 * 8 is 4294967304, which would wrap to 8.
const std::vector<int32_t> kExtremes{kLowest, -1, 0, 1, 3, 8, 536870913, 1000000001, kHighest};

// Leaves out the task limit and byte count checks of ExpectBoxCover, whose 32-bit products could
// overflow for these records, and calls no Init_ method because there are no pixels.
void ExpectExactBoxCover(const MultiThreadTaskVariables& v, const filtersettings& f) {
    EXPECT_EQ(v.tasks.size(), size_t(v.taskRows) * v.taskColumns);
    EXPECT_EQ(v.stripHeight, f.executionSize);
    if (v.taskColumns > 1) {  // only then is there a column strip
        EXPECT_GE(v.stripWidth, f.executionSize);
        EXPECT_EQ(v.stripWidth % v.granule, 0);
    }
    ExpectBoxAxis(v.taskColumnX, v.columnStripX, v.taskColumns, v.stripWidth, f.width);
    ExpectBoxAxis(v.taskRowY, v.rowStripY, v.taskRows, v.stripHeight, f.height);
    for (int32_t j = 0; j < v.taskColumns; ++j) {
        EXPECT_EQ(v.taskColumnX[j] % v.granule, 0);
        EXPECT_TRUE(WholeBytes(v.taskColumnX[j], f)) << v.taskColumnX[j];
    }
}

// Records of the widths, pixel sizes and execution sizes that overflowed, divided by zero or
// looped for a long time in the split of a run: each one a host could hold (at most 128 MiB of
// output), or one whose rows alone overflow 32-bit byte counts.
std::vector<filtersettings> ExtremeRecords() {
    std::vector<filtersettings> records;
    for (const int32_t width : kExtremes) {
        for (const int32_t height : {1, 3, 40000}) {
            for (const int32_t inBits : kExtremes) {
                // The output depth either follows the input or stays at 8 bits, so that one
                // extreme depth can also be tried against an ordinary one.
                for (const int32_t outBits : {inBits, 8}) {
                    const int64_t rowBytes = (int64_t{width} * outBits + 7) / 8;
                    // Drops only records whose row size is valid but whose output exceeds 128 MiB.
                    // Rows of no or negative size, or beyond 32 bits, stay in because they are the
                    // cases to be refused.
                    if (rowBytes > 0 && rowBytes <= kHighest &&
                        rowBytes * height > (int64_t{128} << 20))
                        continue;
                    filtersettings f{};
                    f.width = width;
                    f.height = height;
                    f.inPixelSize = inBits;
                    f.outPixelSize = outBits;
                    // Clamped so that the stride is positive and fits its field even when the true
                    // row size does not.
                    f.outStride = static_cast<int32_t>(std::clamp<int64_t>(rowBytes, 1, kHighest));
                    f.inStride = f.outStride;
                    f.multiCoreEnabled = 1;
                    for (const int32_t e : kExtremes) {
                        f.executionSize = e;
                        records.push_back(f);
                    }
                }
            }
        }
    }
    return records;
}

// No grid, or one whose tiles cover the image exactly; a buffer beyond 32 bits may be refused
// with std::length_error. Whether a grid was made.
bool ExpectNoGridOrExactCover(filtersettings& f, int32_t p, bool box, TileShape tiles) {
    const ScopedProcessorCount processors(p);
    try {
        const MultiThreadTaskVariables v(&f, box, tiles);
        EXPECT_LE(v.maxTasks, p);
        if (v.taskRows * v.taskColumns == 0) {
            EXPECT_TRUE(v.tasks.empty());
            return false;
        }
        // Shared bands may number up to eight per task, as the tasks take several each; with
        // columns there is at most one tile per task.
        EXPECT_LE(v.taskRows * v.taskColumns,
                  (tiles == TileShape::SharedBands ? 8 : 1) * v.maxTasks);
        // The checks below take remainders by the granule, and a zero would end the whole test
        // program instead of reporting a failure.
        if (v.granule < 1) {
            ADD_FAILURE() << "a grid with granule " << v.granule;
        } else if (box) {
            ExpectExactBoxCover(v, f);
        } else {
            ExpectBlockGrid(v, f);
        }
        return true;
    } catch (const std::length_error&) {
        // A refused buffer counts as no grid. Any other exception leaves this function and fails
        // the test.
        return false;
    }
}

TEST(MultiThreadTaskVariables, ExtremeSizesMakeNoGridOrAnExactCover) {
    int32_t grids = 0;
    for (filtersettings& f : ExtremeRecords()) {
        for (const int32_t p : {1, 2, 3, 16}) {
            for (const auto& [box, tiles, name] :
                 {std::tuple{false, TileShape::Columns, "columns"},
                  std::tuple{false, TileShape::SharedBands, "shared bands"},
                  std::tuple{true, TileShape::Columns, "box"}}) {
                SCOPED_TRACE(std::to_string(f.width) + " x " + std::to_string(f.height) + ", " +
                             std::to_string(f.inPixelSize) + "/" + std::to_string(f.outPixelSize) +
                             " bits, E " + std::to_string(f.executionSize) + ", " +
                             std::to_string(p) + " processors, " + name);
                // The result adds 1 for a grid and 0 for none, so the check after the loops proves
                // that at least one record got one.
                grids += ExpectNoGridOrExactCover(f, p, box, tiles);
                if (::testing::Test::HasFailure()) return;
            }
        }
    }
    EXPECT_GT(grids, 0);

    for (const int32_t a : kExtremes) {
        for (const int32_t b : kExtremes) {
            // Worked out in 64 bits, where two 32-bit values cannot overflow. For 3 and 536870913
            // the result is 536870913, as 3 divides it, and it fits. For 3 and 1000000001 it is
            // 3000000003, beyond 32 bits, so CalculateLKKT must return 0, as it must for arguments
            // below 1.
            const int64_t lcm = a >= 1 && b >= 1 ? std::lcm(int64_t{a}, int64_t{b}) : 0;
            EXPECT_EQ(MultiThreadTaskVariables::CalculateLKKT(a, b), lcm <= kHighest ? lcm : 0)
                << a << ", " << b;
        }
    }
}

}  // namespace
}  // namespace FilterSpace
