// The soft mask's blend against the rule as a user reads it: in + (adjusted - in) * m / 255,
// rounded to the nearest integer, for every input, adjusted byte and mask value.
#include <bcgfilter/hostkit/mask_blend.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

namespace hostkit {
namespace {

int Expected(int in, int adjusted, int m) {
    return static_cast<int>(std::lround(in + (adjusted - in) * m / 255.0));
}

TEST(MaskBlend, EveryByteAndMaskValueRoundsToTheNearest) {
    std::vector<uint8_t> in(256 * 256), adjusted(in.size()), mask(in.size()), out(in.size());
    for (int m = 0; m < 256; ++m) {
        for (size_t i = 0; i < in.size(); ++i) {
            in[i] = static_cast<uint8_t>(i / 256);
            adjusted[i] = static_cast<uint8_t>(i % 256);
            mask[i] = static_cast<uint8_t>(m);
        }
        BlendRow(in.data(), adjusted.data(), mask.data(), out.data(), in.size(), 1);
        for (size_t i = 0; i < in.size(); ++i)
            ASSERT_EQ(out[i], Expected(in[i], adjusted[i], m))
                << "in " << int{in[i]} << ", adjusted " << int{adjusted[i]} << ", m " << m;
    }
}

// Each byte of a pixel takes the pixel's one mask value, whatever the pixel's size; the result
// may replace the input or the adjusted row.
TEST(MaskBlend, APixelsBytesShareItsMaskValue) {
    std::mt19937 random(7);
    for (int bytes = 1; bytes <= 5; ++bytes) {
        const size_t pixels = 37;
        std::vector<uint8_t> in(pixels * bytes), adjusted(in.size()), mask(pixels);
        for (auto& v : in)
            v = static_cast<uint8_t>(random());
        for (auto& v : adjusted)
            v = static_cast<uint8_t>(random());
        for (size_t p = 0; p < pixels; ++p)
            mask[p] = std::array<uint8_t, 4>{0, 1, 254, 255}[p % 4];
        std::vector<uint8_t> inPlace = in;
        BlendRow(inPlace.data(), adjusted.data(), mask.data(), inPlace.data(), pixels, bytes);
        for (size_t p = 0; p < pixels; ++p)
            for (int b = 0; b < bytes; ++b) {
                const size_t at = p * bytes + b;
                EXPECT_EQ(inPlace[at], Expected(in[at], adjusted[at], mask[p])) << bytes;
            }
    }
    const uint8_t hard[] = {0, 255, 255, 0}, soft[] = {0, 255, 1, 0};
    EXPECT_FALSE(IsSoft(hard, 4));
    EXPECT_TRUE(IsSoft(soft, 4));
}

}  // namespace
}  // namespace hostkit
