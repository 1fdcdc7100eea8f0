/*
 * Checks the static pixel helpers of ImageFilterBase against small images whose correct bytes are
 * worked out by hand. ClipImage is run through both its overloads, the record and the settings
 * tree, over one shared table of rectangles, so the two must clip alike. The output buffer starts
 * as a marker value, which turns a refused copy or a stray write into a visible difference. The
 * remaining tests pin down how single pixels are read and converted, how a new output address
 * reaches the tree, and when progress moves from the pending count to the host's counter.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include <bcgfilter/sdk/image_filter_base.h>
#include <bcgfilter/settings/number_text.h>

namespace FilterSpace {
namespace {

// Must differ from every value Code gives: for the 7 x 5 x 3 image used here the largest is 4 * 40
// + 6 * 4 + 2 = 186, below 0xEE = 238.
constexpr uint8_t kUntouched = 0xEE;

// A source image whose every byte tells its column, row and channel, and an output buffer with
// another stride, filled with a marker so that stray writes show.
struct ClipFixture {
    // The strides must stay declared before the vectors, since members are initialised in
    // declaration order and the buffer sizes are computed from them.
    int32_t width, height, channels, in_stride, out_stride;
    std::vector<uint8_t> in, out;

    // The strides differ on purpose: 7 x 3 gives 23 bytes in and 26 out, so using one for the
    // other shifts every row after the first.
    ClipFixture(int32_t w, int32_t h, int32_t n)
        : width(w),
          height(h),
          channels(n),
          in_stride(w * n + 2),
          out_stride(w * n + 5),
          in(static_cast<size_t>(in_stride) * h),
          out(static_cast<size_t>(out_stride) * h, kUntouched) {
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                for (int32_t c = 0; c < n; ++c)
                    in[y * in_stride + x * n + c] = Code(x, y, c);
    }
    static uint8_t Code(int32_t x, int32_t y, int32_t c) {
        // One column is worth 4 and one row 40, so codes are unique for up to 4 channels and 10
        // columns while the sum fits a byte.
        return static_cast<uint8_t>(y * 40 + x * 4 + c);
    }
    // The record points into the fixture's vectors and is valid only as long as the fixture. Each
    // call starts from fresh values, which undoes a test's changes to an earlier record.
    filtersettings Record() {
        filtersettings f{};
        f.width = width;
        f.height = height;
        f.inStride = in_stride;
        f.outStride = out_stride;
        f.inChannelCount = f.outChannelCount = channels;
        f.inPixelSize = f.outPixelSize = 8 * channels;
        f.inData = in.data();
        f.outData = out.data();
        return f;
    }
    // The output holds the cw x ch rectangle from (x0, y0) at its top left and nothing else.
    void ExpectCopied(int32_t x0, int32_t y0, int32_t cw, int32_t ch) const {
        // Walks the full stride, not just the width. With 3 channels, bytes 21 to 25 map to x 7
        // and 8, outside any expected rectangle, so padding must still hold the marker.
        for (int32_t y = 0; y < height; ++y)
            for (int32_t b = 0; b < out_stride; ++b) {
                const int32_t x = b / channels, c = b % channels;
                const bool inside = y < ch && x < cw;
                const uint8_t want = inside ? Code(x0 + x, y0 + y, c) : kUntouched;
                ASSERT_EQ(out[y * out_stride + b], want) << "output row " << y << " byte " << b;
            }
    }
    // A 0 x 0 rectangle has no inside, so every byte is compared with the marker.
    void ExpectUntouched() const { ExpectCopied(0, 0, 0, 0); }
};

// The s values are the rectangle asked for; the rest is the source origin and size that must
// really be copied.
struct ClipCase {
    const char* what;
    int32_t sx, sy, sw, sh;
    int32_t x0, y0, cw, ch;
};

// The origin is clamped into the image first, without shrinking the size: -5 becomes 0 and the
// width stays 3. A size of 0 means up to the edge, so from (4, 3) it is 7 - 4 = 3 by 5 - 3 = 2.
// Larger sizes are cut there: width 4 from column 5 leaves 2.
const ClipCase kClipCases[] = {
    {"whole image", 0, 0, 0, 0, 0, 0, 7, 5},
    {"negative origin from column 0 row 0", -5, -2, 3, 2, 0, 0, 3, 2},
    {"origin past the right edge copies the last column", 7 + 3, 0, 10, 1, 6, 0, 1, 1},
    {"sw 0 at column 0 copies whole rows", 0, 2, 0, 2, 0, 2, 7, 2},
    {"sw 0 and sh 0 inside stop at the image edge", 4, 3, 0, 0, 4, 3, 3, 2},
    {"a width running past the edge is cut", 5, 1, 4, 2, 5, 1, 2, 2},
    {"origin below the image starts at the last row", 1, 9, 2, 3, 1, 4, 2, 1},
    {"inner rectangle", 2, 1, 3, 2, 2, 1, 3, 2},
};

TEST(ClipImageRecord, CopiesTheClippedRectangleToTheOutputOrigin) {
    for (const ClipCase& c : kClipCases) {
        SCOPED_TRACE(c.what);
        ClipFixture img(7, 5, 3);
        filtersettings f = img.Record();
        ImageFilterBase::ClipImage(&f, c.sx, c.sy, c.sw, c.sh);
        img.ExpectCopied(c.x0, c.y0, c.cw, c.ch);
    }
}

TEST(ClipImageRecord, DeclinesWithoutCopying) {
    ClipFixture img(7, 5, 3);
    filtersettings f = img.Record();
    // 32 bits against the input's 24: a row copy would misplace every pixel, so the call must do
    // nothing.
    f.outPixelSize = 32;
    ImageFilterBase::ClipImage(&f, 0, 0, 0, 0);
    img.ExpectUntouched();

    // A fresh record brings the pixel size back to 24, leaving the zero width as the sole reason
    // to decline.
    f = img.Record();
    f.width = 0;  // an empty image has nothing to copy, not a row from before its start
    ImageFilterBase::ClipImage(&f, 0, 0, 0, 0);
    img.ExpectUntouched();

    // The cast selects the overload, as a bare nullptr would fit both the record and the tree.
    ImageFilterBase::ClipImage(static_cast<filtersettings*>(nullptr), 0, 0, 0, 0);
}

// A settings tree with both pin descriptions of the fixture's images.
struct ClipTree {
    xml_node root;
    // Stores the buffer addresses of the fixture in the tree, so the fixture must outlive it.
    explicit ClipTree(ClipFixture& img) {
        ImageFilterBase::CreateImageSetting(&root.XmlAddTag(u"InputImage0"), u"Input", img.width,
                                            img.height, img.in_stride, 1, 1, img.channels,
                                            8 * img.channels, img.in.data());
        ImageFilterBase::CreateImageSetting(&root.XmlAddTag(u"OutputImage0"), u"Output", img.width,
                                            img.height, img.out_stride, 1, 1, img.channels,
                                            8 * img.channels, img.out.data());
    }
    // Dereferences the search result unchecked: ask only for a pin that is still in the tree.
    xml_node& Pin(std::u16string_view name) { return *root.XmlFindChild(name); }
};

TEST(ClipImageTree, CopiesByPixelSizeWithEachPinsStride) {
    for (const ClipCase& c : kClipCases) {
        SCOPED_TRACE(c.what);
        ClipFixture img(7, 5, 3);
        ClipTree tree(img);
        ImageFilterBase::ClipImage(&tree.root, c.sx, c.sy, c.sw, c.sh);
        img.ExpectCopied(c.x0, c.y0, c.cw, c.ch);
    }
}

TEST(ClipImageTree, UsesTheOutputPinsWidthAndHeight) {
    ClipFixture img(7, 5, 3);
    ClipTree tree(img);
    tree.Pin(u"OutputImage0").XmlSetChildValueByName(u"Width", 4);
    tree.Pin(u"OutputImage0").XmlSetChildValueByName(u"Height", 2);
    // Row 9 is clamped by the output's height of 2 to row 1, which leaves one row, 4 pixels wide.
    // Clamping by the input's height of 5 would have copied row 4.
    ImageFilterBase::ClipImage(&tree.root, 0, 9, 0, 0);
    img.ExpectCopied(0, 1, 4, 1);
}

TEST(ClipImageTree, DeclinesWithoutCopying) {
    struct Case {
        const char* what;
        std::vector<const char16_t*> pins;
        const char16_t* key;
        int32_t value;
    };
    // The first case changes both pins, so that they agree and the depth of 4 bits alone is
    // refused. Cases about a difference change just the output pin.
    const Case cases[] = {
        {"pixel size below 8 bits", {u"InputImage0", u"OutputImage0"}, u"PixelSize", 4},
        {"pixel sizes differ", {u"OutputImage0"}, u"PixelSize", 32},
        {"packed differs", {u"OutputImage0"}, u"Packed", 0},
        {"interleaved differs", {u"OutputImage0"}, u"Interleaved", 0},
        {"input data 0", {u"InputImage0"}, u"Data", 0},
        {"output data 0", {u"OutputImage0"}, u"Data", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClipFixture img(7, 5, 3);
        ClipTree tree(img);
        for (const char16_t* pin : c.pins)
            tree.Pin(pin).XmlSetChildValueByName(c.key, c.value);
        ImageFilterBase::ClipImage(&tree.root, 0, 0, 0, 0);
        img.ExpectUntouched();
    }

    // These three calls share one image; the single check at the end covers them all, as none may
    // write.
    ClipFixture img(7, 5, 3);
    ClipTree incomplete(img);
    incomplete.Pin(u"OutputImage0").XmlRemoveChildByName(u"Stride");
    ImageFilterBase::ClipImage(&incomplete.root, 0, 0, 0, 0);
    ClipTree no_output(img);
    no_output.root.XmlRemoveChildByName(u"OutputImage0");
    ImageFilterBase::ClipImage(&no_output.root, 0, 0, 0, 0);
    ImageFilterBase::ClipImage(static_cast<const xml_node*>(nullptr), 0, 0, 0, 0);
    img.ExpectUntouched();
}

TEST(PixelValue, ReadsEachDepth) {
    struct Case {
        int32_t bits, x;
        std::vector<uint8_t> row;
        int32_t want;
    };
    // Below 8 bits the leftmost pixel sits in the highest bits: x 9 at 1 bit is 0x40 of byte 1,
    // and 0xA5 reads as 10, then 5. At 24 bits the first byte is the lowest: 1 + 2 * 256 + 3 *
    // 65536 = 197121. Depths of 16 and 32 give 0.
    const Case cases[] = {
        {1, 0, {0x80}, 1},       {1, 1, {0x80}, 0},          {1, 7, {0x80}, 0},
        {1, 9, {0x00, 0x40}, 1}, {4, 0, {0xA5}, 10},         {4, 1, {0xA5}, 5},
        {8, 2, {1, 2, 3}, 3},    {24, 0, {1, 2, 3}, 197121}, {24, 1, {0, 0, 0, 9, 0, 1}, 65545},
        {16, 0, {7, 7}, 0},      {32, 0, {7, 7, 7, 7}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits at x " << c.x);
        EXPECT_EQ(ImageFilterBase::GetPixelValue(c.row.data(), 0, c.x, 0, c.bits), c.want);
    }
    const uint8_t two_rows[] = {0, 0, 0, 0, 0x12, 0x34};
    // Stride 3, row 1, column 2: byte 3 + 2 = 5.
    EXPECT_EQ(ImageFilterBase::GetPixelValue(two_rows, 3, 2, 1, 8), 0x34);
}

TEST(PixelValue, ConvertsAndStoresEachDepth) {
    struct Case {
        int32_t bits_src, bits_dst, x, v;
        std::vector<uint8_t> before, after;
    };
    // Widening spreads the value over the full range: 4-bit 1 becomes 17 and 15 becomes 255.
    // Narrowing to 1 bit splits at the middle, 8 of 15 or 128 of 255, and narrowing 8 to 4 bits
    // keeps the high half, so 0xB7 stores 0xB. A depth of 16 leaves the row as it was.
    const Case cases[] = {
        {4, 4, 0, 0xA, {0x05}, {0xA5}},
        {4, 4, 1, 0xC, {0xA0}, {0xAC}},
        {1, 1, 2, 1, {0x81}, {0xA1}},
        {1, 1, 7, 0, {0xFF}, {0xFE}},
        {1, 4, 1, 1, {0x30}, {0x3F}},
        {1, 8, 0, 1, {0}, {255}},
        {1, 24, 0, 1, {0, 0, 0}, {255, 255, 255}},
        {4, 1, 0, 8, {0x00}, {0x80}},
        {4, 1, 0, 7, {0xFF}, {0x7F}},
        {4, 8, 0, 15, {0}, {255}},
        {4, 8, 0, 1, {0}, {17}},
        {4, 24, 0, 10, {0, 0, 0}, {170, 170, 170}},
        {8, 1, 0, 128, {0}, {0x80}},
        {8, 4, 0, 0xB7, {0x0F}, {0xBF}},
        {8, 24, 0, 200, {0, 0, 0}, {200, 200, 200}},
        {8, 8, 1, 0x1FF, {0, 0}, {0, 255}},
        {24, 8, 0, 30 + 60 * 256 + 90 * 65536, {0}, {60}},
        {24, 1, 0, 30 + 60 * 256 + 90 * 65536, {0xFF}, {0x7F}},
        {24, 4, 1, 200 + 200 * 256 + 200 * 65536, {0x10}, {0x1C}},
        {24, 24, 1, 0x010203, {9, 9, 9, 0, 0, 0}, {9, 9, 9, 3, 2, 1}},
        {8, 16, 0, 5, {7, 7}, {7, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.bits_src << " to " << c.bits_dst << " bits, x " << c.x << ", v " << c.v);
        std::vector<uint8_t> row = c.before;
        ImageFilterBase::SetPixelValue(row.data(), 0, c.x, 0, c.bits_src, c.bits_dst, c.v);
        // Compares the whole row, so pixels sharing the byte are checked too: writing 0xA into the
        // high half of 0x05 must keep the 5.
        EXPECT_EQ(row, c.after);
    }
    uint8_t nibble[] = {0x05};
    ImageFilterBase::SetPixelValue(nibble, 0, 0, 0, 4, 4, 0xA);
    EXPECT_EQ(ImageFilterBase::GetPixelValue(nibble, 0, 0, 0, 4), 10);
    uint8_t two_rows[] = {0, 0, 0, 0};
    // Stride 2, row 1, column 1 is byte 2 + 1 = 3.
    ImageFilterBase::SetPixelValue(two_rows, 2, 1, 1, 8, 8, 0x77);
    EXPECT_EQ(two_rows[3], 0x77);
}

struct DestinationTree {
    xml_node root;
    // Refers to a node held by root, so root must be declared first. A copied object's reference
    // would still point into the original's tree.
    xml_node& out = root.XmlAddTag(u"OutputImage0");
    DestinationTree() {
        ImageFilterBase::CreateImageSetting(&out, u"Output", 4, 4, 12, 1, 1, 3, 24, nullptr);
    }
    std::u16string Value(std::u16string_view key) const {
        return out.XmlGetChildStringValueByName(key);
    }
};

TEST(UpdateDestinationPointer, SetsStrideAndDataOfTheOutputPin) {
    // Negative, to show that the address is written as signed text.
    const intptr_t address = -123456789;
    DestinationTree full;
    ImageFilterBase::UpdateDestinationPointer(&full.root, 64, address);
    EXPECT_EQ(full.Value(u"Stride"), u"64");
    EXPECT_EQ(full.Value(u"Data"), IntPtrText(address));

    DestinationTree no_data;
    // A missing "Data" must not be added, and must not keep the stride from being set.
    no_data.out.XmlRemoveChildByName(u"Data");
    ImageFilterBase::UpdateDestinationPointer(&no_data.root, 64, address);
    EXPECT_EQ(no_data.Value(u"Stride"), u"64");
    EXPECT_FALSE(no_data.out.XmlIsChildExist(u"Data"));

    DestinationTree no_stride;
    no_stride.out.XmlRemoveChildByName(u"Stride");
    ImageFilterBase::UpdateDestinationPointer(&no_stride.root, 64, address);
    // Without a "Stride" the address is not written either, so "Data" keeps the 0 of the null
    // pointer it was created with.
    EXPECT_EQ(no_stride.Value(u"Data"), u"0");

    DestinationTree renamed;
    // The pin is looked up by name, so after the renaming there is no output pin. The reference
    // still reaches the node and shows both values unchanged.
    renamed.out.name = u"InputImage0";
    ImageFilterBase::UpdateDestinationPointer(&renamed.root, 64, address);
    EXPECT_EQ(renamed.Value(u"Stride"), u"12");
    EXPECT_EQ(renamed.Value(u"Data"), u"0");
    ImageFilterBase::UpdateDestinationPointer(nullptr, 64, address);
}

struct Progress {
    int32_t counter = 0;
    filtersettings f{};
    // The record points at the counter in the same object, so a copy would go on counting in the
    // original.
    Progress() { f.processedPtr = &counter; }
};

TEST(UpdateFilterStatus, AddsAtOnceWithoutAnUpdater) {
    Progress p;
    ImageFilterBase::UpdateFilterStatus(&p.f, 4000, nullptr);
    ImageFilterBase::UpdateFilterStatus(&p.f, 7, nullptr);
    EXPECT_EQ(p.counter, 4007);
    EXPECT_EQ(p.f.pendingProgress, 0);

    filtersettings no_counter{};
    ImageFilterBase::UpdateFilterStatus(&no_counter, 4000, nullptr);
    ImageFilterBase::UpdateFilterStatus(&no_counter, 20000, nullptr);
    // With no counter to add to, the amounts gather as pending: 4000 + 20000.
    EXPECT_EQ(no_counter.pendingProgress, 24000);
    ImageFilterBase::UpdateFilterStatus(nullptr, 1, nullptr);
}

TEST(UpdateFilterStatus, BatchesAboveTenThousandWithAnUpdater) {
    Updater updater(1);
    Progress p;
    // 4000 and 8000 stay pending; the third call reaches 12000, above 10000, and moves it all to
    // the counter. The fourth starts again at 4000.
    const int32_t after_each_call[] = {0, 0, 12000, 12000};
    for (int32_t want : after_each_call) {
        ImageFilterBase::UpdateFilterStatus(&p.f, 4000, &updater);
        EXPECT_EQ(p.counter, want);
    }
    EXPECT_EQ(p.f.pendingProgress, 4000);
    // This also takes the updater and keeps it, which is what makes it busy for the calls below
    // until the release.
    EXPECT_TRUE(updater.try_acquire()) << "the updater is given back";

    // Held by another tile: the count stays pending until the updater is free again.
    Progress busy;
    ImageFilterBase::UpdateFilterStatus(&busy.f, 10001, &updater);
    EXPECT_EQ(busy.counter, 0);
    EXPECT_EQ(busy.f.pendingProgress, 10001);
    updater.release();
    // One more pixel is enough: the pending 10001 is still above the limit, so 10002 arrive
    // together and nothing is lost.
    ImageFilterBase::UpdateFilterStatus(&busy.f, 1, &updater);
    EXPECT_EQ(busy.counter, 10002);
    EXPECT_EQ(busy.f.pendingProgress, 0);
}

}  // namespace
}  // namespace FilterSpace
