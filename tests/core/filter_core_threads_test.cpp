// Many host threads calling the core function at once, as a host that cuts images into tiles of
// its own does (GEGL: 128 x 128 tiles, slivers at the edges), each tile of a different setting
// than the tile before it, more settings than a thread keeps tables for.
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

#include <bcgfilter/core/filter_core.h>

namespace FilterSpace {
namespace {

constexpr int32_t kWidth = 601, kHeight = 333, kChannels = 4;
constexpr int32_t kStride = kWidth * kChannels;

struct Setting {
    int32_t brightness, contrast, gamma, selector;
};
constexpr Setting kSettings[] = {
    {20, 30, 15, 511}, {-40, 0, 60, 448}, {0, -90, 0, 56},   {90, 127, -100, 292},
    {5, 5, 5, 511},    {0, 0, 0, 511},    {-255, 10, 40, 7},
};
constexpr int32_t kSettingCount = static_cast<int32_t>(std::size(kSettings));

struct Tile {
    int32_t x, y, w, h, setting;
};

filtersettings Record(const std::vector<uint8_t>& in, std::vector<uint8_t>& out, const Setting& s) {
    filtersettings f{};
    f.width = kWidth;
    f.height = kHeight;
    f.inStride = f.outStride = kStride;
    f.inChannelCount = f.outChannelCount = kChannels;
    f.inPixelSize = f.outPixelSize = 8 * kChannels;
    f.inData = const_cast<uint8_t*>(in.data());
    f.outData = out.data();
    f.brightness = s.brightness;
    f.contrast = s.contrast;
    f.gamma = s.gamma;
    f.selector = s.selector;
    return f;
}

// 128 x 128 tiles over the first 256 rows, then slivers 110 pixels wide and one row high, each
// in every setting; the setting changes from each call to the next.
std::vector<Tile> Tiles() {
    std::vector<Tile> tiles;
    const auto add = [&tiles](int32_t x, int32_t y, int32_t w, int32_t h) {
        for (int32_t s = 0; s < kSettingCount; ++s)
            tiles.push_back({x, y, w, h, s});
    };
    for (int32_t y = 0; y < 256; y += 128)
        for (int32_t x = 0; x < kWidth; x += 128)
            add(x, y, 128, 128);
    for (int32_t y = 256; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; x += 110)
            add(x, y, 110, 1);
    return tiles;
}

TEST(FilterCoreThreads, ManyHostThreadsAtOnceGiveTheBytesOfOne) {
    std::vector<uint8_t> in(static_cast<size_t>(kStride) * kHeight);
    std::mt19937 random(3);
    for (auto& b : in)
        b = static_cast<uint8_t>(random());

    // One thread, the whole image: the bytes every tile must match.
    std::vector<std::vector<uint8_t>> expected(kSettingCount, in);
    for (int32_t s = 0; s < kSettingCount; ++s) {
        filtersettings f = Record(in, expected[s], kSettings[s]);
        ASSERT_TRUE(AdjustCheckedTile(&f, 0, 0, 0, 0, nullptr));
    }

    // Every setting's tiles go to an output image of that setting; each tile sets its own
    // bytes, the fourth byte of each pixel comes from the copy of the input.
    const std::vector<Tile> tiles = Tiles();
    std::vector<std::vector<uint8_t>> out(kSettingCount, in);
    std::atomic<size_t> next{0};
    std::atomic<int32_t> refused{0};
    std::vector<std::thread> hosts;
    for (int32_t h = 0; h < 12; ++h) {
        hosts.emplace_back([&] {
            for (size_t i; (i = next.fetch_add(1)) < tiles.size();) {
                const Tile& t = tiles[i];
                filtersettings f = Record(in, out[t.setting], kSettings[t.setting]);
                f.outData += static_cast<ptrdiff_t>(t.y) * kStride + t.x * kChannels;
                refused += !AdjustCheckedTile(&f, t.x, t.y, t.w, t.h, nullptr);
            }
        });
    }
    for (auto& host : hosts)
        host.join();

    EXPECT_EQ(refused, 0);
    for (int32_t s = 0; s < kSettingCount; ++s)
        EXPECT_TRUE(out[s] == expected[s]) << "setting " << s;
}

}  // namespace
}  // namespace FilterSpace
