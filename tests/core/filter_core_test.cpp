#include <bcgfilter/core/filter_core.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include <bcgfilter/parallel/task.h>
#include "filter_core_dispatch.h"
#include "support/machine.h"
#include "support/reference_tone.h"

namespace FilterSpace {
namespace {

using Bytes = std::vector<uint8_t>;

using test::BrightnessEntry;
using test::Params;
using test::ReferenceByte;

// An image pair with its record. Output rows carry padding, and the output starts filled with a
// pattern so that every byte the core must keep can be checked.
struct Images {
    int32_t width, height, channels;
    Bytes in, out, mask;
    filtersettings record{};
    int32_t processed = 0;
    int32_t kill = 0;

    Images(int32_t w, int32_t h, int32_t n, uint32_t seed = 1, int32_t padding = 5)
        : width(w), height(h), channels(n) {
        std::mt19937 random(seed);
        in.resize(static_cast<size_t>(w * n + padding) * h);
        out.resize(in.size());
        for (auto& b : in)
            b = static_cast<uint8_t>(random());
        for (auto& b : out)
            b = static_cast<uint8_t>(random());
        record.width = w;
        record.height = h;
        record.inStride = record.outStride = w * n + padding;
        record.inChannelCount = record.outChannelCount = n;
        record.inPixelSize = record.outPixelSize = 8 * n;
        record.inData = in.data();
        record.outData = out.data();
        record.processedPtr = &processed;
        record.killSignalPtr = &kill;
        Set({});
    }
    void Set(const Params& p) {
        record.brightness = p.brightness;
        record.contrast = p.contrast;
        record.gamma = p.gamma;
        record.selector = p.selector;
    }
    void SetMask(Bytes bits) {
        mask = std::move(bits);
        record.mask = mask.data();
    }
    uint8_t* Pixel(Bytes& image, int32_t x, int32_t y) {
        return image.data() + y * record.inStride + x * channels;
    }
    bool Selected(int32_t x, int32_t y) const {
        return mask.empty() || (mask[y * ((width + 7) / 8) + x / 8] >> (x % 8)) & 1;
    }
    // The output the core must leave for a tile already inside the image, with the record's
    // output at the tile origin `origin` bytes into `out`.
    Bytes Expected(const Params& p, int32_t x0, int32_t y0, int32_t w, int32_t h,
                   size_t origin = 0) {
        Bytes expected = out;
        for (int32_t r = 0; r < h; ++r) {
            for (int32_t j = 0; j < w; ++j) {
                if (!Selected(x0 + j, y0 + r)) continue;
                const uint8_t* source = Pixel(in, x0 + j, y0 + r);
                uint8_t* target = expected.data() + origin + r * record.outStride + j * channels;
                for (int32_t pos = 0; pos < std::min(channels, 3); ++pos) {
                    target[pos] = static_cast<uint8_t>(ReferenceByte(p, pos, source[pos]));
                }
            }
        }
        return expected;
    }
};

}  // namespace

// Test names and failure messages show the level's name.
void PrintTo(SimdLevel level, std::ostream* os) {
    *os << SimdLevelName(level);
}

namespace {

// Every test runs on each pixel pass; a pass the processor cannot run is skipped.
class FilterCoreTest : public testing::TestWithParam<SimdLevel> {
protected:
    void SetUp() override {
        if (!ProcessorRuns(GetParam())) {
            GTEST_SKIP() << "this processor (or its operating system) lacks "
                         << SimdLevelName(GetParam());
        }
        ForceSimdLevel(GetParam());
    }
    void TearDown() override { ForceSimdLevel(std::nullopt); }
};

std::string LevelName(const testing::TestParamInfo<SimdLevel>& info) {
    return std::string(SimdLevelName(info.param));
}

INSTANTIATE_TEST_SUITE_P(Passes, FilterCoreTest, testing::ValuesIn(kSimdLevels), LevelName);

// One byte through one table, by a one-channel image of `i` repeated (long enough for the
// vector pass).
int32_t TableEntry(char kind, int32_t parameter, int32_t i) {
    Images image(40, 1, 1);
    std::fill(image.in.begin(), image.in.end(), static_cast<uint8_t>(i));
    Params p;
    p.selector = kind == 'b' ? 64 : kind == 'c' ? 8 : 1;
    (kind == 'b' ? p.brightness : kind == 'c' ? p.contrast : p.gamma) = parameter;
    image.Set(p);
    EXPECT_TRUE(AdjustCheckedTile(&image.record, 0, 0, 0, 0, nullptr));
    EXPECT_EQ(image.out[0], image.out[39]);
    return image.out[0];
}

TEST_P(FilterCoreTest, WorkedTableValues) {
    struct Case {
        char kind;
        int32_t parameter, entry, value;
    };
    const Case cases[] = {
        {'b', 20, 250, 255}, {'b', 20, 100, 120},   {'b', -50, 30, 0},    {'c', 50, 200, 246},
        {'c', 50, 50, 1},    {'c', -50, 200, 171},  {'c', -50, 0, 50},    {'c', -1, 0, 1},
        {'c', -1, 255, 253}, {'c', 127, 126, 0},    {'c', 127, 127, 127}, {'c', 127, 128, 255},
        {'c', -127, 0, 127}, {'c', -127, 255, 127}, {'g', 25, 128, 180},  {'g', 25, 64, 127},
        {'g', -50, 128, 80}, {'g', -100, 128, 8},   {'g', 100, 1, 84},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TableEntry(c.kind, c.parameter, c.entry), c.value)
            << c.kind << " " << c.parameter << " entry " << c.entry;
    }
}

// Outside the dialog's ranges the formulas overflow, divide by zero or raise 0 to a negative
// power; the core saturates instead.
TEST_P(FilterCoreTest, ParametersOutsideTheDialogRangesSaturate) {
    EXPECT_EQ(TableEntry('b', INT32_MAX, 1), 255);
    EXPECT_EQ(TableEntry('b', INT32_MIN, 254), 0);
    EXPECT_EQ(TableEntry('c', 128, 126), 0);  // infinite factor
    EXPECT_EQ(TableEntry('c', 128, 127), 127);
    EXPECT_EQ(TableEntry('c', 128, 128), 255);
    EXPECT_EQ(TableEntry('c', INT32_MIN, 0), 255);  // huge negative factor flips the scale
    EXPECT_EQ(TableEntry('g', -125, 77), 77);       // exponent exactly 0: unchanged
    EXPECT_EQ(TableEntry('g', -200, 0), 255);       // 0 to a negative power
    EXPECT_EQ(TableEntry('g', -200, 128), 255);
    EXPECT_EQ(TableEntry('g', INT32_MAX, 0), 0);
}

TEST_P(FilterCoreTest, WholeFourBytePixel) {
    struct Case {
        int32_t selector;
        uint8_t b0, b1, b2;
    };
    const Case cases[] = {
        {511, 171, 255, 15}, {448, 120, 220, 50}, {292, 100, 200, 15}, {0, 100, 200, 30}};
    for (const Case& c : cases) {
        Images image(37, 1, 4, 1, 0);
        for (int32_t x = 0; x < 37; ++x) {
            const uint8_t pixel[] = {100, 200, 30, 77};
            std::copy(pixel, pixel + 4, image.Pixel(image.in, x, 0));
        }
        const Bytes before = image.out;
        image.Set({20, 50, 25, c.selector});
        ASSERT_TRUE(AdjustCheckedTile(&image.record, 0, 0, 0, 0, nullptr));
        for (int32_t x = 0; x < 37; ++x) {
            const uint8_t* out = image.Pixel(image.out, x, 0);
            EXPECT_EQ(out[0], c.b0) << c.selector << " pixel " << x;
            EXPECT_EQ(out[1], c.b1) << c.selector << " pixel " << x;
            EXPECT_EQ(out[2], c.b2) << c.selector << " pixel " << x;
            EXPECT_EQ(out[3], before[x * 4 + 3]) << "fourth byte written, pixel " << x;
        }
    }
}

// Every entry of every table against the formulas, over a sweep of the dialog's ranges, each
// parameter alone and in combinations, with selectors that give equal and unequal positions.
TEST_P(FilterCoreTest, TablesMatchTheFormulasAcrossTheDialogRanges) {
    Images image(256, 1, 3);
    for (int32_t i = 0; i < 256; ++i) {
        uint8_t* pixel = image.Pixel(image.in, i, 0);
        pixel[0] = static_cast<uint8_t>(i);
        pixel[1] = static_cast<uint8_t>(255 - i);
        pixel[2] = static_cast<uint8_t>(i * 7);
    }
    std::vector<Params> sweep;
    for (int32_t b = -255; b <= 255; ++b)
        sweep.push_back({b, 0, 0, 511});
    for (int32_t c = -127; c <= 127; ++c)
        sweep.push_back({0, c, 0, 511});
    for (int32_t g = -100; g <= 100; ++g)
        sweep.push_back({0, 0, g, 511});
    const int32_t selectors[] = {511, 0, 448, 56, 7, 292, 146, 73, 0x3A5, 0x1000 | 0x0CA};
    int32_t k = 0;
    for (int32_t b = -255; b <= 255; b += 17) {
        for (int32_t c = -127; c <= 127; c += 9) {
            for (int32_t g = -100; g <= 100; g += 11)
                sweep.push_back({b, c, g, selectors[k++ % 10]});
        }
    }
    for (const Params& p : sweep) {
        image.Set(p);
        ASSERT_TRUE(AdjustCheckedTile(&image.record, 0, 0, 0, 0, nullptr));
        ASSERT_EQ(image.out, image.Expected(p, 0, 0, 256, 1))
            << p.brightness << " " << p.contrast << " " << p.gamma << " selector " << p.selector;
    }
}

TEST_P(FilterCoreTest, OneChannelUsesOnlyThePositionZeroTables) {
    Images image(50, 2, 1);
    const Params others{40, -30, 20, 511 & ~(64 | 8 | 1)};
    image.Set(others);
    const Bytes in = image.in;
    ASSERT_TRUE(AdjustCheckedTile(&image.record, 0, 0, 0, 0, nullptr));
    for (int32_t x = 0; x < 50; ++x)
        EXPECT_EQ(*image.Pixel(image.out, x, 1), in[image.record.inStride + x]);
    image.Set({40, -30, 20, 64 | 8 | 1});
    const Bytes expected = image.Expected({40, -30, 20, 1 | 8 | 64}, 0, 0, 50, 2);
    ASSERT_TRUE(AdjustCheckedTile(&image.record, 0, 0, 0, 0, nullptr));
    EXPECT_EQ(image.out, expected);
}

TEST_P(FilterCoreTest, MaskBitsCountFromTheLeastSignificantBit) {
    Images image(16, 1, 1);
    image.SetMask({0x81, 0x02});  // pixels 0, 7 and 9
    image.Set({10, 0, 0, 511});
    const Bytes before = image.out;
    ASSERT_TRUE(AdjustCheckedTile(&image.record, 0, 0, 0, 0, nullptr));
    for (int32_t x = 0; x < 16; ++x) {
        const bool selected = x == 0 || x == 7 || x == 9;
        EXPECT_EQ(image.out[x], selected ? BrightnessEntry(10, image.in[x]) : before[x]) << x;
    }
}

// The mask order where the vector pass reads it: rows of four 32-pixel groups (one mixed, one
// whole, one empty, one mixed again) and a tail, no two mask bytes alike in their mixed groups,
// tiles starting on a mask byte and inside one.
TEST_P(FilterCoreTest, MaskOrderHoldsOverWholeVectorGroups) {
    constexpr int32_t kWidth = 133;
    Bytes row = {0x01, 0x86, 0x3C, 0xE0, 0xFF, 0xFF, 0xFF, 0xFF, 0x00,
                 0x00, 0x00, 0x00, 0x5B, 0x02, 0x7F, 0x80, 0x13};
    Bytes mask = row;
    mask.insert(mask.end(), row.rbegin(), row.rend());  // the second row reversed
    for (int32_t n : {1, 3, 4}) {
        for (int32_t sx : {0, 8, 5}) {
            Images image(kWidth, 2, n, 40 + n);
            image.SetMask(mask);
            const Params p{30, 20, -10, 511};
            image.Set(p);
            const size_t origin = static_cast<size_t>(sx * n);
            image.record.outData = image.out.data() + origin;
            const Bytes expected = image.Expected(p, sx, 0, kWidth - sx, 2, origin);
            ASSERT_TRUE(AdjustCheckedTile(&image.record, sx, 0, 0, 0, nullptr));
            EXPECT_EQ(image.out, expected) << n << " bytes a pixel, tile from column " << sx;
        }
    }
}

// A tile reads input and mask at its absolute columns and rows and writes from outData on.
TEST_P(FilterCoreTest, TileReadsAbsoluteCoordinatesAndWritesAtTheOrigin) {
    Images image(21, 4, 3);
    Bytes mask(3 * 4, 0);
    mask[1 * 3 + 0] = 0x20;  // row 1, pixel 5
    mask[1 * 3 + 1] = 0x04;  // row 1, pixel 10
    mask[2 * 3 + 0] = 0xE0;  // row 2, pixels 5, 6, 7
    image.SetMask(mask);
    const Params p{0, 60, 0, 511};
    image.Set(p);
    const size_t origin = 7;
    image.record.outData = image.out.data() + origin;
    const Bytes expected = image.Expected(p, 5, 1, 9, 2, origin);
    ASSERT_TRUE(AdjustCheckedTile(&image.record, 5, 1, 9, 2, nullptr));
    EXPECT_EQ(image.out, expected);
    EXPECT_EQ(image.processed, 18);
}

TEST_P(FilterCoreTest, TileIsClampedIntoTheImage) {
    struct Case {
        int32_t sx, sy, sw, sh, x0, y0, w, h;
    };
    const Case cases[] = {
        {-5, -3, 4, 2, 0, 0, 4, 2}, {12, 0, 3, 1, 9, 0, 1, 1},  {3, 9, 2, 5, 3, 5, 2, 1},
        {2, 1, 0, 0, 2, 1, 8, 5},   {2, 1, -4, -1, 2, 1, 8, 5}, {4, 3, 100, 100, 4, 3, 6, 3},
        {0, 0, 0, 0, 0, 0, 10, 6},  {9, 5, 1, 1, 9, 5, 1, 1},
    };
    for (const Case& c : cases) {
        Images image(10, 6, 1);
        const Params p{-77, 0, 0, 511};
        image.Set(p);
        const Bytes expected = image.Expected(p, c.x0, c.y0, c.w, c.h);
        ASSERT_TRUE(AdjustCheckedTile(&image.record, c.sx, c.sy, c.sw, c.sh, nullptr));
        EXPECT_EQ(image.out, expected) << c.sx << "," << c.sy << " " << c.sw << "x" << c.sh;
        EXPECT_EQ(image.processed, c.w * c.h);
    }
}

TEST_P(FilterCoreTest, AbortFlagSetBeforeTheCallStopsAfterOneRow) {
    Images image(33, 4, 3);
    const Params p{30, 0, 0, 511};
    image.Set(p);
    image.kill = 1;
    const Bytes expected = image.Expected(p, 0, 0, 33, 1);
    EXPECT_TRUE(AdjustCheckedTile(&image.record, 0, 0, 0, 0, nullptr));
    EXPECT_EQ(image.out, expected);
    EXPECT_EQ(image.processed, 33);
}

TEST_P(FilterCoreTest, ProgressWithoutUpdaterCountsEveryRowMaskedOrNot) {
    Images image(30, 7, 1);
    image.SetMask(Bytes(4 * 7, 0));
    image.processed = 5;
    EXPECT_TRUE(AdjustCheckedTile(&image.record, 0, 0, 0, 0, nullptr));
    EXPECT_EQ(image.processed, 5 + 30 * 7);
    image.record.processedPtr = nullptr;
    EXPECT_TRUE(AdjustCheckedTile(&image.record, 0, 0, 0, 0, nullptr));
}

// With an updater, batches of more than 10000 pixels are added; the rest stays unreported, and
// nothing is added while another holder keeps the updater.
// With an updater: batches of a quarter megapixel and the tile's last, each if it is over 10000
// pixels and the updater is free.
TEST_P(FilterCoreTest, ProgressWithUpdaterAddsOnlyLargeBatches) {
    Updater updater(1);
    Images large(1000, 600, 1);
    EXPECT_TRUE(AdjustCheckedTile(&large.record, 0, 0, 0, 0, &updater));
    EXPECT_EQ(large.processed, 600000);  // after rows 263 and 526, and at the end
    Images small(100, 90, 1);
    EXPECT_TRUE(AdjustCheckedTile(&small.record, 0, 0, 0, 0, &updater));
    EXPECT_EQ(small.processed, 0);  // 9000 pixels stay pending

    Images wide(10001, 3, 1);
    ASSERT_TRUE(updater.try_acquire());
    EXPECT_TRUE(AdjustCheckedTile(&wide.record, 0, 0, 0, 0, &updater));
    EXPECT_EQ(wide.processed, 0);
    updater.release();
    EXPECT_TRUE(AdjustCheckedTile(&wide.record, 0, 0, 0, 0, &updater));
    EXPECT_EQ(wide.processed, 30003);
    EXPECT_TRUE(updater.try_acquire());  // given back after each batch
}

TEST_P(FilterCoreTest, UnsoundRecordsAreRefusedUntouched) {
    EXPECT_FALSE(AdjustCheckedTile(nullptr, 0, 0, 0, 0, nullptr));
    struct Case {
        const char* what;
        void (*breakRecord)(filtersettings&);
    };
    const Case cases[] = {
        {"null input", [](filtersettings& f) { f.inData = nullptr; }},
        {"null output", [](filtersettings& f) { f.outData = nullptr; }},
        {"width 0", [](filtersettings& f) { f.width = 0; }},
        {"height -1", [](filtersettings& f) { f.height = -1; }},
        {"no channels", [](filtersettings& f) { f.inChannelCount = f.outChannelCount = 0; }},
        {"differing channels", [](filtersettings& f) { f.outChannelCount = 4; }},
    };
    for (const Case& c : cases) {
        Images image(8, 2, 3);
        image.Set({50, 50, 50, 511});
        const Bytes before = image.out;
        c.breakRecord(image.record);
        EXPECT_FALSE(AdjustCheckedTile(&image.record, 0, 0, 0, 0, nullptr)) << c.what;
        EXPECT_EQ(image.out, before) << c.what;
        EXPECT_EQ(image.processed, 0) << c.what;
    }
}

Bytes RandomMask(std::mt19937& random, size_t size) {
    Bytes mask(size);
    for (auto& b : mask) {
        const uint32_t kind = random() % 4;
        b = kind == 0 ? 0x00 : kind == 1 ? 0xFF : static_cast<uint8_t>(random());
    }
    return mask;
}

// Random images, parameters, masks and tiles at odd offsets, every channel count 1..5, against
// the formulas; the whole output buffer is compared, so bytes the core must keep are checked.
TEST_P(FilterCoreTest, RandomTilesMatchTheFormulas) {
    std::mt19937 random(12345);
    for (int32_t round = 0; round < 400; ++round) {
        const int32_t n = 1 + round % 5;
        const int32_t width = 1 + static_cast<int32_t>(random() % 300);
        const int32_t height = 1 + static_cast<int32_t>(random() % 4);
        Images image(width, height, n, random(), static_cast<int32_t>(random() % 40));
        const int32_t sx = static_cast<int32_t>(random() % width);
        const int32_t sy = static_cast<int32_t>(random() % height);
        const int32_t sw = 1 + static_cast<int32_t>(random() % (width - sx));
        const int32_t sh = 1 + static_cast<int32_t>(random() % (height - sy));
        if (random() % 4 != 0) image.SetMask(RandomMask(random, ((width + 7) / 8) * height));
        const bool equalPositions = random() % 2 == 0;
        const Params p{static_cast<int32_t>(random() % 511) - 255,
                       static_cast<int32_t>(random() % 255) - 127,
                       static_cast<int32_t>(random() % 201) - 100,
                       equalPositions ? 511 : static_cast<int32_t>(random() % 512)};
        image.Set(p);
        const size_t origin = static_cast<size_t>((sy * image.record.outStride + sx * n));
        image.record.outData = image.out.data() + origin;
        const Bytes expected = image.Expected(p, sx, sy, sw, sh, origin);
        ASSERT_TRUE(AdjustCheckedTile(&image.record, sx, sy, sw, sh, nullptr));
        ASSERT_EQ(image.out, expected)
            << "round " << round << ": " << width << "x" << height << "x" << n << " tile " << sx
            << "," << sy << " " << sw << "x" << sh << " selector " << p.selector;
    }
}

// Every selector on three- and four-byte pixels, so that every mix of equal and unequal
// position tables meets the vector pass: rows of several 32-pixel groups and a tail, without a
// mask and with a random one, tiles starting at odd columns.
TEST_P(FilterCoreTest, EverySelectorOnThreeAndFourBytePixels) {
    std::mt19937 random(777);
    for (int32_t n : {3, 4}) {
        for (int32_t selector = 0; selector < 512; ++selector) {
            const int32_t width = 101;
            Images image(width, 2, n, random(), 3);
            if (selector % 2 != 0) image.SetMask(RandomMask(random, ((width + 7) / 8) * 2));
            const Params p{static_cast<int32_t>(random() % 101) - 50,
                           static_cast<int32_t>(random() % 101) - 50,
                           static_cast<int32_t>(random() % 101) - 50, selector};
            image.Set(p);
            const int32_t sx = static_cast<int32_t>(random() % 5);
            const size_t origin = static_cast<size_t>(sx * n);
            image.record.outData = image.out.data() + origin;
            const Bytes expected = image.Expected(p, sx, 0, width - sx, 2, origin);
            ASSERT_TRUE(AdjustCheckedTile(&image.record, sx, 0, 0, 0, nullptr));
            ASSERT_EQ(image.out, expected) << n << " bytes, selector " << selector << ", tile at "
                                           << sx << (image.mask.empty() ? "" : ", masked");
        }
    }
}

// A band its executor marks for streaming (a thin band of an image whose output is too large for
// the caches) writes around the caches; the bytes are those of the portable pass. A row padding of
// 7 bytes starts the band's 40 rows at every alignment to the vector size.
using VectorPassTest = FilterCoreTest;

INSTANTIATE_TEST_SUITE_P(Passes, VectorPassTest,
                         testing::Values(SimdLevel::Avx2, SimdLevel::Avx512Vbmi), LevelName);

TEST_P(VectorPassTest, BandsOfLargeImagesGiveThePortableBytes) {
    struct Case {
        int32_t width, height, n;
    };
    for (const Case c : {Case{8192, 2100, 1}, Case{4000, 1400, 3}, Case{3000, 1400, 4}}) {
        Images image(c.width, c.height, c.n, 99, 7);
        image.Set({20, -30, 45, 511});
        const Bytes before = image.out;
        {
            const TaskOptionsScope streaming({.streamStores = true});
            ASSERT_TRUE(AdjustCheckedTile(&image.record, 0, 300, 0, 40, nullptr));
        }
        const Bytes streamed = image.out;
        image.out = before;
        ForceSimdLevel(SimdLevel::Portable);
        ASSERT_TRUE(AdjustCheckedTile(&image.record, 0, 300, 0, 40, nullptr));
        EXPECT_TRUE(streamed == image.out) << c.n << " bytes per pixel";
        EXPECT_FALSE(streamed == before);
    }
}

// Bytes on 64 bytes, filled at random, an image `alignment` bytes in.
struct AlignedImage {
    size_t size;
    std::unique_ptr<uint8_t[], void (*)(uint8_t*)> bytes;
    uint8_t* data;

    AlignedImage(std::mt19937& random, size_t imageBytes, size_t alignment)
        : size(imageBytes + alignment + 64),
          bytes(static_cast<uint8_t*>(::operator new[](size, std::align_val_t{64})),
                [](uint8_t* p) { ::operator delete[](p, std::align_val_t{64}); }),
          data(bytes.get() + alignment) {
        for (size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<uint8_t>(random());
    }
    Bytes Copy() const { return Bytes(bytes.get(), bytes.get() + size); }
};

// Input and output at every alignment to 64 bytes, each against the other: images of two rows
// (the second starts at another alignment, rows having an odd padding), of widths from a few
// pixels to several groups, with a mask or not, streaming or not; the whole output buffer
// against the portable pass's.
TEST_P(VectorPassTest, EveryAlignmentGivesThePortableBytes) {
    std::mt19937 random(64);
    for (int32_t n : {1, 3, 4}) {
        for (size_t outAlignment = 0; outAlignment < 64; ++outAlignment) {
            for (size_t inAlignment = 0; inAlignment < 64; ++inAlignment) {
                const auto width = static_cast<int32_t>(1 + random() % 400);
                const int32_t stride = width * n + static_cast<int32_t>(random() % 8);
                const size_t imageBytes = static_cast<size_t>(stride) * 2;
                const AlignedImage in(random, imageBytes, inAlignment);
                AlignedImage out(random, imageBytes, outAlignment);
                Bytes mask;
                filtersettings f{};
                f.width = width;
                f.height = 2;
                f.inStride = f.outStride = stride;
                f.inChannelCount = f.outChannelCount = n;
                f.inPixelSize = f.outPixelSize = 8 * n;
                f.inData = in.data;
                f.outData = out.data;
                if (random() % 2 == 0) {
                    mask = RandomMask(random, static_cast<size_t>((width + 7) / 8) * 2);
                    f.mask = mask.data();
                }
                f.brightness = static_cast<int32_t>(random() % 101) - 50;
                f.contrast = static_cast<int32_t>(random() % 101) - 50;
                f.gamma = static_cast<int32_t>(random() % 101) - 50;
                f.selector = random() % 2 == 0 ? 511 : static_cast<int32_t>(random() % 512);
                const bool stream = random() % 2 == 0;
                const Bytes before = out.Copy();
                {
                    const TaskOptionsScope streaming({.streamStores = stream});
                    ASSERT_TRUE(AdjustCheckedTile(&f, 0, 0, 0, 0, nullptr));
                }
                const Bytes vector = out.Copy();
                std::copy(before.begin(), before.end(), out.bytes.get());
                ForceSimdLevel(SimdLevel::Portable);
                ASSERT_TRUE(AdjustCheckedTile(&f, 0, 0, 0, 0, nullptr));
                ForceSimdLevel(GetParam());
                ASSERT_TRUE(vector == out.Copy())
                    << n << " bytes, width " << width << ", output at " << outAlignment
                    << ", input at " << inAlignment << (mask.empty() ? "" : ", masked")
                    << (stream ? ", streaming" : "") << ", selector " << f.selector;
            }
        }
    }
}

}  // namespace
}  // namespace FilterSpace
