/*
 * Blends two rows of pixels under a mask of one byte per pixel: BlendRow turns the run-time pixel
 * size into a compile-time one for 1 to 4 bytes and falls back to a plain loop for other sizes.
 * IsSoft tells whether a mask holds partial values at all.
 */
#include <bcgfilter/hostkit/mask_blend.h>

namespace hostkit {

namespace {

// The loop for a fixed pixel size, so that the compiler unrolls and vectorises it.
template <int kBytes>
void BlendPixels(const uint8_t* input, const uint8_t* adjusted, const uint8_t* mask, uint8_t* out,
                 size_t pixels) {
    for (size_t p = 0; p < pixels; ++p) {
        const uint8_t m = mask[p];
        for (int b = 0; b < kBytes; ++b) {
            const size_t at = p * kBytes + b;
            out[at] = BlendByte(input[at], adjusted[at], m);
        }
    }
}

}  // namespace

void BlendRow(const uint8_t* input, const uint8_t* adjusted, const uint8_t* mask, uint8_t* out,
              size_t pixels, int bytes) {
    switch (bytes) {
        case 1:
            return BlendPixels<1>(input, adjusted, mask, out, pixels);
        case 2:
            return BlendPixels<2>(input, adjusted, mask, out, pixels);
        case 3:
            return BlendPixels<3>(input, adjusted, mask, out, pixels);
        case 4:
            return BlendPixels<4>(input, adjusted, mask, out, pixels);
        default:
            // The byte offset is built as in BlendPixels: with 6 bytes a pixel, byte 1 of pixel 2
            // is at 13, and mask[2] serves all six bytes.
            for (size_t p = 0; p < pixels; ++p)
                for (int b = 0; b < bytes; ++b) {
                    const size_t at = p * bytes + b;
                    out[at] = BlendByte(input[at], adjusted[at], mask[p]);
                }
    }
}

// Only values from 1 to 254 make a mask soft; one of nothing but 0 and 255, or of no bytes, is
// not.
bool IsSoft(const uint8_t* mask, size_t count) {
    for (size_t i = 0; i < count; ++i)
        if (mask[i] != 0 && mask[i] != 255) return true;
    return false;
}

}  // namespace hostkit
