// The box blur's core through the box executor: the same bytes as one direct call, on one worker
// or many, with and without a mask; and each the independent mean. The example is one source
// file, which this test is built with.
#include <gtest/gtest.h>

#include <random>

#include <bcgfilter/parallel/box_executor.h>
#include <bcgfilter/parallel/run_context.h>
#include <bcgfilter/util/processor_count.h>
#include "box_blur.cpp"
#include "reference_mean.h"

namespace FilterSpace::test {
namespace {

// The seed alone decides the bytes, row padding included, because the loop fills the whole pixel
// buffer and not just the visible part of each row.
Image RandomImage(int32_t w, int32_t h, int32_t n, int32_t padding, uint32_t seed) {
    Image img(w, h, n, padding);
    std::mt19937 random(seed);
    for (auto& b : img.pixels)
        b = static_cast<uint8_t>(random());
    return img;
}

// The record borrows the buffers of both images and the mask, so all three must outlive it. Pixel
// sizes are in bits: 3 channels give 24. The radius travels as the execution size.
filtersettings Record(Image& in, Image& out, int32_t radius, const uint8_t* mask) {
    filtersettings f{};
    f.width = in.width;
    f.height = in.height;
    f.inStride = in.stride;
    f.outStride = out.stride;
    f.inChannelCount = f.outChannelCount = in.channels;
    f.inPixelSize = f.outPixelSize = 8 * in.channels;
    f.inData = in.data();
    f.outData = out.data();
    f.mask = const_cast<uint8_t*>(mask);
    f.multiCoreEnabled = 1;
    f.executionSize = radius;
    return f;
}

// The output gets the input's own padding, so one index addresses the same pixel in both buffers
// and whole buffers can be compared between runs.
std::vector<uint8_t> RunBox(Image& in, int32_t radius, int32_t workers,
                            const uint8_t* mask = nullptr) {
    Image out(in.width, in.height, in.channels, in.stride - in.width * in.channels);
    filtersettings f = Record(in, out, radius, mask);
    ScopedProcessorCount count(workers);
    // The context takes the address of these settings, so they are declared first and destroyed
    // last, after the executor has returned.
    const SettingValues settings(BoxBlur::BoxBlurFilter::kParameters, {radius});
    const RunContextScope context(&settings);
    EXPECT_TRUE(ExecuteBoxTasks(&f, BoxBlur::BoxBlurFilter::Core));
    return out.pixels;
}

TEST(BoxMean, ManyWorkersGiveTheBytesOfOne) {
    struct Case {
        int32_t w, h, n, padding, radius;
    };
    // The cases cover 1, 3 and 4 channels with and without padding, a radius of 50 that is more
    // than half of a 90-row image, and a radius of 0.
    for (const Case c : {Case{640, 480, 3, 0, 3}, Case{333, 271, 4, 5, 17}, Case{97, 500, 1, 3, 1},
                         Case{120, 90, 3, 0, 50}, Case{400, 300, 3, 2, 0}}) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << "x" << c.n << " r" << c.radius);
        Image in = RandomImage(c.w, c.h, c.n, c.padding, c.w * 7 + c.radius);
        const std::vector<uint8_t> one = RunBox(in, c.radius, 1);
        // Only pixel bytes are held against the reference mean. The comparison between worker
        // counts below takes the entire buffer, padding too.
        EXPECT_EQ(PixelBytes(in, one), PixelBytes(in, ReferenceMean(in, c.radius)));
        for (int32_t workers : {2, 7, 16})
            EXPECT_EQ(RunBox(in, c.radius, workers), one) << workers << " workers";
    }
}

TEST(BoxMean, MaskedOutPixelsAreNotWrittenOnAnyWorkerCount) {
    Image in = RandomImage(300, 200, 3, 0, 11);
    // The mask holds one bit per pixel in rows of whole bytes: (300 + 7) / 8 = 38 bytes, times 200
    // rows.
    std::vector<uint8_t> mask(static_cast<size_t>((300 + 7) / 8) * 200);
    std::mt19937 random(5);
    for (auto& b : mask)
        b = static_cast<uint8_t>(random());
    const std::vector<uint8_t> one = RunBox(in, 4, 1, mask.data());
    const std::vector<uint8_t> mean = ReferenceMean(in, 4);
    for (int32_t y = 0; y < in.height; ++y) {
        for (int32_t x = 0; x < in.width; ++x) {
            // Bits count from the lowest: x = 10 is bit 2 of byte 1 in its row. The 38 is the
            // mask's row length from above and must change with the image width.
            const bool selected = (mask[y * 38 + x / 8] >> (x % 8) & 1) != 0;
            const size_t at = static_cast<size_t>(y) * in.stride + x * 3;
            // An unselected pixel must still hold the 0 the output began with. This looks at the
            // first channel; the last check compares every byte across worker counts.
            ASSERT_EQ(one[at], selected ? mean[at] : 0) << x << "," << y;
        }
    }
    EXPECT_EQ(RunBox(in, 4, 12, mask.data()), one);
}

}  // namespace
}  // namespace FilterSpace::test
