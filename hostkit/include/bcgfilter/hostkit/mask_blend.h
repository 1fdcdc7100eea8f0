// Soft masks, which every host applies the same way: the plug-in's own mask is one bit a pixel,
// so a host with a grey mask (or a feathered selection) runs the plug-in on every pixel and
// blends the adjusted bytes into the input's by the mask value m of the pixel, 0 to 255:
//     out = (in * (255 - m) + adjusted * m + 127) / 255     (integer division)
// that is in + (adjusted - in) * m / 255 rounded to the nearest integer (never a tie, since 255
// is odd). m = 0 keeps the input byte, m = 255 gives the adjusted one, so a mask of only 0 and
// 255 gives what the plug-in's one-bit mask gives.
#pragma once

#include <cstddef>
#include <cstdint>

namespace hostkit {

// One byte blended by the mask value m.
constexpr uint8_t BlendByte(uint8_t in, uint8_t adjusted, uint8_t m) {
    return static_cast<uint8_t>((in * (255u - m) + adjusted * unsigned{m} + 127u) / 255u);
}

// A row of pixels of `bytes` bytes each (every byte of a pixel, alpha too, by its one mask
// value): out may be input or adjusted.
void BlendRow(const uint8_t* input, const uint8_t* adjusted, const uint8_t* mask, uint8_t* out,
              size_t pixels, int bytes);

// Whether a mask holds a value other than 0 and 255, and so must be blended rather than given
// to the plug-in as its one-bit mask.
bool IsSoft(const uint8_t* mask, size_t count);

}  // namespace hostkit
