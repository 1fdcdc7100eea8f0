// The box mean written out pixel by pixel, independently of the filter's sliding sums: what the
// box-blur tests compare output bytes with.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "support/test_trees.h"

namespace FilterSpace::test {

// Each byte the rounded mean of the (2r + 1)² bytes of its channel around it, coordinates beyond
// the image taken from its edge.
inline std::vector<uint8_t> ReferenceMean(const Image& in, int32_t r) {
    std::vector<uint8_t> out(in.pixels.size(), 0);
    const int32_t area = (2 * r + 1) * (2 * r + 1);
    for (int32_t y = 0; y < in.height; ++y) {
        for (int32_t x = 0; x < in.width; ++x) {
            for (int32_t c = 0; c < in.channels; ++c) {
                int32_t sum = 0;
                for (int32_t dy = -r; dy <= r; ++dy) {
                    for (int32_t dx = -r; dx <= r; ++dx) {
                        const int32_t yy = std::clamp(y + dy, 0, in.height - 1);
                        const int32_t xx = std::clamp(x + dx, 0, in.width - 1);
                        sum += in.pixels[yy * in.stride + xx * in.channels + c];
                    }
                }
                out[y * in.stride + x * in.channels + c] =
                    static_cast<uint8_t>((sum + area / 2) / area);
            }
        }
    }
    return out;
}

// Only the pixel bytes of each row, without the padding.
inline std::vector<uint8_t> PixelBytes(const Image& img, const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> pixels;
    for (int32_t y = 0; y < img.height; ++y) {
        const auto row = bytes.begin() + y * img.stride;
        pixels.insert(pixels.end(), row, row + img.width * img.channels);
    }
    return pixels;
}

}  // namespace FilterSpace::test
