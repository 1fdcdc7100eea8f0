// Conversions of two-level images between the bit plane (1 bit per pixel, the first pixel of
// each byte in its most significant bit), the byte plane (1 byte per pixel) and the RGB plane
// (3 bytes per pixel).
//
// Shared rules: rows run top to bottom, stridein and strideout are the distances between row
// starts in bytes. Each function returns a new[] buffer of height * strideout bytes that the
// caller releases with delete[]; only the width pixels of each row are converted and every
// other byte or bit of it is zero. A negative width or height, or a strideout too small for a
// row of width pixels, throws std::invalid_argument.
#pragma once

#include <cstdint>

namespace FilterSpace {

// A clear bit gives 1, a set bit gives 0.
uint8_t* convert_bitplane_to_byteplane(const uint8_t* bitplane, int32_t width, int32_t height,
                                       int32_t stridein, int32_t strideout);

// A non-zero byte gives black (0, 0, 0), a zero byte white (255, 255, 255).
uint8_t* convert_byteplane_to_rgbplane(const uint8_t* byteplane, int32_t width, int32_t height,
                                       int32_t stridein, int32_t strideout);

// A set bit gives white, a clear bit black.
uint8_t* convert_bitplane_to_rgbplane(const uint8_t* bitplane, int32_t width, int32_t height,
                                      int32_t stridein, int32_t strideout);

// Pixel x takes bit (7 - x mod 8) of the pixel's first byte: a bit of that byte, not a
// brightness threshold (0 gives a clear bit, 255 a set one).
uint8_t* convert_rgbplane_to_bitplane(const uint8_t* rgbplane, int32_t width, int32_t height,
                                      int32_t stridein, int32_t strideout);

}  // namespace FilterSpace
