// The box mean written out pixel by pixel, independently of the filter's sliding sums: what the
// box-blur tests compare output bytes with.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "support/test_trees.h"

namespace FilterSpace::test {

// Each byte the rounded mean of the (2r + 1)² bytes of its channel around it, coordinates beyond
// the image taken from its edge. The image is first padded by r on every side with its edge
// pixels; a window's sum is then four entries of the padded image's summed-area table, so large
// radii stay cheap under the sanitizers.
inline std::vector<uint8_t> ReferenceMean(const Image& in, int32_t r) {
    const int32_t n = in.channels;
    const int32_t span = 2 * r + 1;
    const int64_t paddedWidth = in.width + 2 * r;
    const int64_t paddedHeight = in.height + 2 * r;
    // sums[(y * (paddedWidth + 1) + x) * n + c]: channel c of the padded pixels above and left
    // of (x, y).
    std::vector<int64_t> sums(static_cast<size_t>((paddedWidth + 1) * (paddedHeight + 1) * n), 0);
    const auto sum = [&](int64_t x, int64_t y, int32_t c) -> int64_t& {
        return sums[static_cast<size_t>((y * (paddedWidth + 1) + x) * n + c)];
    };
    for (int64_t y = 0; y < paddedHeight; ++y) {
        const int64_t sourceY = std::clamp<int64_t>(y - r, 0, in.height - 1);
        for (int64_t x = 0; x < paddedWidth; ++x) {
            const int64_t sourceX = std::clamp<int64_t>(x - r, 0, in.width - 1);
            for (int32_t c = 0; c < n; ++c) {
                sum(x + 1, y + 1, c) = in.pixels[sourceY * in.stride + sourceX * n + c] +
                                       sum(x, y + 1, c) + sum(x + 1, y, c) - sum(x, y, c);
            }
        }
    }
    std::vector<uint8_t> out(in.pixels.size(), 0);
    const int64_t area = int64_t{span} * span;
    for (int32_t y = 0; y < in.height; ++y) {
        for (int32_t x = 0; x < in.width; ++x) {
            for (int32_t c = 0; c < n; ++c) {
                const int64_t window = sum(x + span, y + span, c) - sum(x, y + span, c) -
                                       sum(x + span, y, c) + sum(x, y, c);
                out[static_cast<size_t>(y) * in.stride + x * n + c] =
                    static_cast<uint8_t>((window + area / 2) / area);
            }
        }
    }
    return out;
}

}  // namespace FilterSpace::test
