#include "tone_tables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

namespace FilterSpace {
namespace {

bool SameTables(const PixelTables& a, const PixelTables& b) {
    return std::memcmp(a.fused, b.fused, sizeof a.fused) == 0 &&
           std::memcmp(a.pieces, b.pieces, sizeof a.pieces) == 0 &&
           a.samePositions == b.samePositions;
}

filtersettings Settings(int32_t i) {
    filtersettings f{};
    f.brightness = (i * 37) % 511 - 255;
    f.contrast = (i * 11) % 255 - 127;
    f.gamma = (i * 7) % 201 - 100;
    f.selector = (i * 53) % 512 | (i % 3 == 0 ? 0x1000 : 0);  // bits above 511 do not count
    return f;
}

// Many host threads, each cycling through more settings than a thread and the process keep, so
// that hits, misses and evictions of both happen while other threads read the same entries.
TEST(CachedPixelTables, EqualTablesBuiltAnewFromManyThreadsAtOnce) {
    std::vector<std::thread> hosts;
    std::vector<int32_t> mismatches(8, 0);
    for (int32_t h = 0; h < 8; ++h) {
        hosts.emplace_back([h, &mismatches] {
            for (int32_t round = 0; round < 300; ++round) {
                const filtersettings f = Settings((h + round) % 12);
                PixelTables fresh;
                BuildPixelTables(f, fresh);
                mismatches[h] += !SameTables(CachedPixelTables(f), fresh);
            }
        });
    }
    for (auto& host : hosts)
        host.join();
    for (int32_t h = 0; h < 8; ++h)
        EXPECT_EQ(mismatches[h], 0) << "thread " << h;

    const filtersettings f = Settings(5);
    EXPECT_EQ(&CachedPixelTables(f), &CachedPixelTables(f)) << "kept, not built again";
    filtersettings high = f;
    high.selector |= 0x4000;
    EXPECT_EQ(&CachedPixelTables(high), &CachedPixelTables(f));
}

TEST(CachedPixelTables, EqualPositionsAreFlagged) {
    filtersettings f = Settings(0);
    f.selector = BCG_SELECTOR_ALL;
    EXPECT_TRUE(CachedPixelTables(f).samePositions);
    f.selector = BCG_SELECT_GAMMA_R;
    f.gamma = 30;
    EXPECT_FALSE(CachedPixelTables(f).samePositions);
}

}  // namespace
}  // namespace FilterSpace
