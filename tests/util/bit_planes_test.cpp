/*
 * Pins down the pixel polarity, bit order, stride handling and error messages of the four plane
 * conversions. The inputs are small literal byte arrays and the outputs are compared byte for
 * byte. Some tests chain conversions, feeding the result of one into the next, to show that the
 * formats agree with each other. Each returned array goes into a Buffer, whose unique_ptr releases
 * it with delete[].
 */
#include <bcgfilter/util/bit_planes.h>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace FilterSpace {
namespace {

using Buffer = std::unique_ptr<uint8_t[]>;
using Conversion = uint8_t* (*)(const uint8_t*, int32_t, int32_t, int32_t, int32_t);

// The size must not exceed strideout times height of the converted plane, because a Buffer does
// not know its own length.
std::vector<uint8_t> Bytes(const Buffer& buffer, size_t size) {
    return std::vector<uint8_t>(buffer.get(), buffer.get() + size);
}

// White and black RGB pixels spelled out as bytes.
std::vector<uint8_t> Rgb(const std::string& pixels) {
    std::vector<uint8_t> out;
    for (char p : pixels)
        out.insert(out.end(), 3, p == 'W' ? 255 : 0);
    return out;
}

TEST(BitPlanes, ConvertFirstPixelFromMostSignificantBit) {
    const uint8_t bits[] = {0xA0};  // pixels 0 and 2 set
    Buffer bytes(convert_bitplane_to_byteplane(bits, 8, 1, 1, 8));
    // A set bit becomes byte 0 and a clear bit becomes byte 1, so the byte plane is the inverse of
    // the bits.
    EXPECT_EQ(Bytes(bytes, 8), (std::vector<uint8_t>{0, 1, 0, 1, 1, 1, 1, 1}));

    Buffer rgb(convert_bitplane_to_rgbplane(bits, 8, 1, 1, 24));
    EXPECT_EQ(Bytes(rgb, 24), Rgb("WBWBBBBB"));

    // Composing the two steps through the byte plane gives the same RGB plane.
    Buffer composed(convert_byteplane_to_rgbplane(bytes.get(), 8, 1, 8, 24));
    EXPECT_EQ(Bytes(composed, 24), Rgb("WBWBBBBB"));
}

TEST(BitPlanes, BytePlaneToRgbTreatsEveryNonZeroByteAsBlack) {
    const uint8_t bytes[] = {0, 1, 200, 0};
    Buffer rgb(convert_byteplane_to_rgbplane(bytes, 4, 1, 4, 12));
    EXPECT_EQ(Bytes(rgb, 12), Rgb("WBBW"));
}

TEST(BitPlanes, RgbToBitTakesOneBitOfTheFirstByte) {
    // (200, 0, 0) at x = 0 tests bit 7 (set in 200), at x = 2 bit 5 (clear in 200).
    const uint8_t rgb[] = {200, 0, 0, 0, 0, 0, 200, 0, 0, 255, 255, 255};
    Buffer bits(convert_rgbplane_to_bitplane(rgb, 4, 1, 12, 1));
    // Pixel 3 is tested with mask 0x10, which 255 contains, so the result is 0x80 | 0x10.
    EXPECT_EQ(bits[0], 0x90);  // pixels 0 and 3 set
}

TEST(BitPlanes, RgbRoundTripKeepsEveryBitAndStrides) {
    // Two rows of 11 pixels in 3-byte rows with a padding byte that must stay untouched.
    const uint8_t source[] = {0xB5, 0xE0, 0xEE, 0x5A, 0x20, 0x77};
    Buffer rgb(convert_bitplane_to_rgbplane(source, 11, 2, 3, 40));
    Buffer back(convert_rgbplane_to_bitplane(rgb.get(), 11, 2, 40, 3));
    // The padding 0xEE and 0x77 comes back as 0x00: 11 pixels fill only two bytes of a row, and
    // the third keeps the zero it was allocated with.
    EXPECT_EQ(Bytes(back, 6), (std::vector<uint8_t>{0xB5, 0xE0, 0x00, 0x5A, 0x20, 0x00}));
    // Bytes of a row beyond its width pixels are zero.
    EXPECT_EQ(rgb[33], 0);
    // An RGB row holds 3 * 11 = 33 bytes in a stride of 40, so bytes 33 to 39 are padding.
    EXPECT_EQ(rgb[39], 0);
}

TEST(BitPlanes, EmptyImagesAllocateButConvertNothing) {
    const uint8_t none[] = {0};
    Buffer zero_height(convert_bitplane_to_byteplane(none, 8, 0, 1, 8));
    EXPECT_NE(zero_height, nullptr);
    // Zero width still allocates 2 rows of 4 bytes, all left at zero.
    Buffer zero_width(convert_byteplane_to_rgbplane(none, 0, 2, 1, 4));
    EXPECT_EQ(Bytes(zero_width, 8), std::vector<uint8_t>(8, 0));
}

TEST(BitPlanes, RejectsGeometryOutsideTheContract) {
    const uint8_t none[] = {0};
    struct Case {
        Conversion conversion;
        int32_t width, height, strideout;
        std::string message;
    };
    // Each row breaks one rule. The geometry is checked before the source is read, so the single
    // byte in none is enough even for width 9.
    const std::vector<Case> cases = {
        {convert_bitplane_to_byteplane, -1, 1, 8,
         "convert_bitplane_to_byteplane: negative width -1"},
        {convert_byteplane_to_rgbplane, 1, -2, 8,
         "convert_byteplane_to_rgbplane: negative height -2"},
        {convert_bitplane_to_rgbplane, 3, 1, 8,
         "convert_bitplane_to_rgbplane: strideout 8 is smaller than the 9 bytes of a row of "
         "width 3"},
        {convert_rgbplane_to_bitplane, 9, 1, 1,
         "convert_rgbplane_to_bitplane: strideout 1 is smaller than the 2 bytes of a row of "
         "width 9"},
        {convert_bitplane_to_byteplane, 4, 1, -4,
         "convert_bitplane_to_byteplane: strideout -4 is smaller than the 4 bytes of a row of "
         "width 4"},
    };
    for (const Case& c : cases) {
        try {
            // The delete[] matters only when the expected exception does not come; it keeps the
            // failing case from leaking.
            delete[] c.conversion(none, c.width, c.height, 1, c.strideout);
            ADD_FAILURE() << "no exception for " << c.message;
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

}  // namespace
}  // namespace FilterSpace
