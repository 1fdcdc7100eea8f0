/*
 * Converts images between one bit, one byte and three bytes per pixel. The four public functions
 * differ only in the destination layout and the row converter they hand to ConvertPlane, which
 * checks the geometry, allocates the result and walks the rows. A set bit stands for white, while
 * in the byte plane 0 is white and anything else black. Each result is a new array that the caller
 * releases with delete[].
 */
#include <bcgfilter/util/bit_planes.h>

#include <cstddef>
#include <stdexcept>
#include <string>

namespace FilterSpace {

namespace {

// Names the destination format only; it decides how many bytes a destination row needs.
enum class Layout { BitPlane, BytePlane, RgbPlane };

// Computed in 64 bits because 3 * width can exceed int32_t. Bit rows round up to whole bytes:
// width 9 needs (9 + 7) / 8 = 2.
int64_t RowBytes(Layout layout, int32_t width) {
    switch (layout) {
        case Layout::BitPlane:
            return (static_cast<int64_t>(width) + 7) / 8;
        case Layout::BytePlane:
            return width;
        case Layout::RgbPlane:
            return 3 * static_cast<int64_t>(width);
    }
    return 0;
}

// Checks the geometry and returns the zero-filled destination buffer.
uint8_t* AllocateDestination(const char* function, Layout layout, int32_t width, int32_t height,
                             int32_t strideout) {
    const std::string prefix = std::string(function) + ": ";
    if (width < 0) throw std::invalid_argument(prefix + "negative width " + std::to_string(width));
    if (height < 0) {
        throw std::invalid_argument(prefix + "negative height " + std::to_string(height));
    }
    const int64_t needed = RowBytes(layout, width);
    // The width is known to be non-negative here, so needed is too, and this test also rejects
    // every negative strideout before the casts to size_t below.
    if (strideout < needed) {
        throw std::invalid_argument(prefix + "strideout " + std::to_string(strideout) +
                                    " is smaller than the " + std::to_string(needed) +
                                    " bytes of a row of width " + std::to_string(width));
    }
    // The trailing parentheses zero the buffer. Row padding relies on that, and so do the unused
    // low bits in the last byte of a bit row.
    return new uint8_t[static_cast<size_t>(height) * static_cast<size_t>(strideout)]();
}

// The leftmost pixel is the most significant bit: x = 10 lies in byte 1 with mask 0x80 >> 2 =
// 0x20.
uint8_t BitMask(int32_t x) {
    return static_cast<uint8_t>(0x80u >> (x % 8));
}

uint8_t BitOfPixel(const uint8_t* row, int32_t x) {
    return (row[x / 8] & BitMask(x)) ? 1 : 0;
}

void SetRgb(uint8_t* row, int32_t x, uint8_t level) {
    row[3 * x] = level;
    row[3 * x + 1] = level;
    row[3 * x + 2] = level;
}

// Inverts while unpacking, so a set bit becomes 0.
void BitRowToByteRow(const uint8_t* in, uint8_t* row, int32_t width) {
    for (int32_t x = 0; x < width; ++x)
        row[x] = 1 - BitOfPixel(in, x);
}

// Any non-zero byte counts as black, not just 1.
void ByteRowToRgbRow(const uint8_t* in, uint8_t* row, int32_t width) {
    for (int32_t x = 0; x < width; ++x)
        SetRgb(row, x, in[x] != 0 ? 0 : 255);
}

// Gives the same colours as going through the byte plane, where the two inversions cancel out.
void BitRowToRgbRow(const uint8_t* in, uint8_t* row, int32_t width) {
    for (int32_t x = 0; x < width; ++x)
        SetRgb(row, x, 255 * BitOfPixel(in, x));
}

// Builds each destination byte bit by bit, leaving its other bits as they are.
void RgbRowToBitRow(const uint8_t* in, uint8_t* row, int32_t width) {
    for (int32_t x = 0; x < width; ++x) {
        const uint8_t mask = BitMask(x);
        // Only the first byte of a pixel is read, and only the bit at the pixel's own position in
        // the output byte. Pure 0 and 255 therefore convert exactly, but a level between them
        // depends on x: 200 (0xC8) sets the pixel at x = 0 and clears it at x = 2.
        row[x / 8] = static_cast<uint8_t>((row[x / 8] & ~mask) | (in[3 * x] & mask));
    }
}

using RowConversion = void (*)(const uint8_t* in, uint8_t* row, int32_t width);

// Checks the geometry, allocates the destination and converts it row by row.
uint8_t* ConvertPlane(const char* function, Layout destination, RowConversion convert_row,
                      const uint8_t* source, int32_t width, int32_t height, int32_t stridein,
                      int32_t strideout) {
    // Invalid geometry throws here, before the source is touched and with nothing allocated.
    uint8_t* out = AllocateDestination(function, destination, width, height, strideout);
    uint8_t* row = out;
    for (int32_t y = 0; y < height; ++y) {
        // The source must hold width pixels at each step of stridein.
        convert_row(source, row, width);
        source += stridein;
        row += strideout;
    }
    return out;
}

}  // namespace

uint8_t* convert_bitplane_to_byteplane(const uint8_t* bitplane, int32_t width, int32_t height,
                                       int32_t stridein, int32_t strideout) {
    // __func__ has to be taken here, in the public function, so that an error message names the
    // function the caller used.
    return ConvertPlane(__func__, Layout::BytePlane, BitRowToByteRow, bitplane, width, height,
                        stridein, strideout);
}

uint8_t* convert_byteplane_to_rgbplane(const uint8_t* byteplane, int32_t width, int32_t height,
                                       int32_t stridein, int32_t strideout) {
    return ConvertPlane(__func__, Layout::RgbPlane, ByteRowToRgbRow, byteplane, width, height,
                        stridein, strideout);
}

uint8_t* convert_bitplane_to_rgbplane(const uint8_t* bitplane, int32_t width, int32_t height,
                                      int32_t stridein, int32_t strideout) {
    return ConvertPlane(__func__, Layout::RgbPlane, BitRowToRgbRow, bitplane, width, height,
                        stridein, strideout);
}

uint8_t* convert_rgbplane_to_bitplane(const uint8_t* rgbplane, int32_t width, int32_t height,
                                      int32_t stridein, int32_t strideout) {
    return ConvertPlane(__func__, Layout::BitPlane, RgbRowToBitRow, rgbplane, width, height,
                        stridein, strideout);
}

}  // namespace FilterSpace
