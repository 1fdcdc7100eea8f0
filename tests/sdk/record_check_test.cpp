#include <bcgfilter/sdk/record_check.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace FilterSpace {
namespace {

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

// A one-channel record of width x height whose addresses are never followed: the check reads
// the record alone, so an image of 2^31 - 1 pixels needs no buffer.
filtersettings Record(int32_t width, int32_t height) {
    static uint8_t never_read = 0;
    filtersettings f{};
    f.width = width;
    f.height = height;
    f.inStride = f.outStride = width;
    f.inChannelCount = f.outChannelCount = 1;
    f.inPixelSize = f.outPixelSize = 8;
    f.inData = f.outData = &never_read;
    return f;
}

// 2^31 - 1 is prime, so its only images are one row or one column; 2^31 is 65536 x 32768.
TEST(RecordCheck, PixelCountLimitIsTwoToTheThirtyFirstMinusOne) {
    struct Case {
        int32_t width, height;
        const char* problem;
    };
    const Case cases[] = {
        {kMax, 1, ""},
        {1, kMax, ""},
        {65536, 32768,
         "an image of 65536 x 32768 pixels has more pixels than a 32-bit count can hold"},
        {2, 1073741824,
         "an image of 2 x 1073741824 pixels has more pixels than a 32-bit count can hold"},
        {kMax, 2, "an image of 2147483647 x 2 pixels has more pixels than a 32-bit count can hold"},
    };
    for (const Case& c : cases) {
        const filtersettings f = Record(c.width, c.height);
        EXPECT_EQ(FindRecordProblem(&f).value_or(""), c.problem) << c.width << " x " << c.height;
        EXPECT_EQ(FindGeometryProblem(&f).value_or(""), c.problem) << c.width << " x " << c.height;
    }
}

// The output pin may be as large as the input pin, not one column or one row larger.
TEST(RecordCheck, OutputPinSizeLimitIsTheInputPins) {
    struct Case {
        int32_t outWidth, outHeight;
        const char* problem;
    };
    const Case cases[] = {
        {200, 120, ""},
        {201, 120, "OutputImage0: Width 201 is larger than InputImage0: Width 200"},
        {200, 121, "OutputImage0: Height 121 is larger than InputImage0: Height 120"},
        {201, 121, "OutputImage0: Width 201 is larger than InputImage0: Width 200"},
        {kMax, kMax, "OutputImage0: Width 2147483647 is larger than InputImage0: Width 200"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FindPinSizeProblem(200, 120, c.outWidth, c.outHeight).value_or(""), c.problem)
            << c.outWidth << " x " << c.outHeight;
    }
}

// Every row must hold the pixels read or written: a stride of exactly Width × channels bytes (or
// the tile's width, for the output), top-down or bottom-up, is enough; one byte less is not.
TEST(RecordCheck, StrideLimitIsOneRowOfPixels) {
    struct Case {
        int32_t inStride, outStride, tileWidth;
        const char* problem;
    };
    const Case cases[] = {
        {600, 600, 0, ""},
        {-600, -600, 0, ""},
        {599, 600, 0, "InputImage0: Stride 599 is less than Width 200 × 3 bytes"},
        {600, 599, 0, "OutputImage0: Stride 599 is less than Width 200 × 3 bytes"},
        {-599, 600, 0,
         "InputImage0: Stride -599 is less than Width 200 × 3 bytes (in size, read bottom-up)"},
        {600, 60, 20, ""},
        {600, 60, 21, "OutputImage0: Stride 60 is less than Width 21 × 3 bytes"},
    };
    for (const Case& c : cases) {
        filtersettings f = Record(200, 120);
        f.inChannelCount = f.outChannelCount = 3;
        f.inPixelSize = f.outPixelSize = 24;
        f.inStride = c.inStride;
        f.outStride = c.outStride;
        EXPECT_EQ(FindRecordProblem(&f, 0, 0, c.tileWidth, 0).value_or(""), c.problem)
            << c.inStride << ", " << c.outStride << ", tile width " << c.tileWidth;
    }
}

}  // namespace
}  // namespace FilterSpace
