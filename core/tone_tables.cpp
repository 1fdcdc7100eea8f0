// Brightness, contrast and gamma look-up tables, evaluated in double precision in the order the
// filter defines, and fused per byte position.
#include "core/tone_tables.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

namespace FilterSpace {
namespace {

using Table = uint8_t[256];

uint8_t ClampToByte(int64_t v) {
    return static_cast<uint8_t>(std::clamp<int64_t>(v, 0, 255));
}

// Truncation toward zero as a conversion to int32 does it, defined for every double: results
// are clamped to a byte afterwards, so bounding the value first changes nothing for finite
// in-range inputs and keeps infinities (contrast 128, negative gamma exponents) defined. NaN
// (only 0 times an infinite factor) counts as no change, 0.
int64_t TruncBounded(double v) {
    if (std::isnan(v)) return 0;
    return static_cast<int64_t>(std::clamp(v, -1024.0, 1024.0));
}

void BuildBrightness(int32_t b, Table& t) {
    for (int32_t i = 0; i < 256; ++i)
        t[i] = ClampToByte(int64_t{i} + b);
}

void BuildContrast(int32_t c, Table& t) {
    const double factor = c + 127.0 < 128.0 ? (c + 127.0) / 127.0 : 128.0 / (128.0 - c);
    for (int32_t i = 0; i < 256; ++i)
        t[i] = ClampToByte(TruncBounded((i - 127) * factor) + 127);
}

void BuildGamma(int32_t g, Table& t) {
    const double e = g > 0.0 ? g / 25.0 + 1.0 : (g + 100.0) / 125.0 + 0.2;
    const double p = 1.0 / e;
    for (int32_t i = 0; i < 256; ++i) {
        const double x = i / 255.0;
        t[i] =
            e == 0.0 ? static_cast<uint8_t>(i) : ClampToByte(TruncBounded(std::pow(x, p) * 255.0));
    }
}

// Selector bits of the brightness, contrast and gamma tables of byte position 0; position p
// uses the same bits shifted left by p.
constexpr int32_t kBrightnessBit = BCG_SELECT_BRIGHTNESS_B;
constexpr int32_t kContrastBit = BCG_SELECT_CONTRAST_B;
constexpr int32_t kGammaBit = BCG_SELECT_GAMMA_B;

int32_t Parameter(const filtersettings& f, int32_t bit, int32_t value) {
    return (f.selector & bit) != 0 ? value : 0;
}

void BuildFused(const filtersettings& f, int32_t position, Table& fused) {
    Table brightness, contrast, gamma;
    BuildBrightness(Parameter(f, kBrightnessBit << position, f.brightness), brightness);
    BuildContrast(Parameter(f, kContrastBit << position, f.contrast), contrast);
    BuildGamma(Parameter(f, kGammaBit << position, f.gamma), gamma);
    for (int32_t i = 0; i < 256; ++i)
        fused[i] = gamma[contrast[brightness[i]]];
}

}  // namespace

void BuildPixelTables(const filtersettings& f, PixelTables& tables) {
    for (int32_t position = 0; position < 3; ++position) {
        BuildFused(f, position, tables.fused[position]);
        for (int32_t piece = 0; piece < 16; ++piece) {
            const uint8_t* source = tables.fused[position] + 16 * piece;
            std::memcpy(tables.pieces[position][piece], source, 16);
            std::memcpy(tables.pieces[position][piece] + 16, source, 16);
        }
    }
}

namespace {

// What the tables depend on: the parameters and the nine selector bits.
struct TableKey {
    int32_t brightness, contrast, gamma, selector;
    bool operator==(const TableKey&) const = default;
};

constexpr size_t kKeptSettings = 8;

struct TableCache {
    std::mutex mutex;
    // Most recently used first.
    std::vector<std::pair<TableKey, std::shared_ptr<const PixelTables>>> entries;
};

TableCache& Cache() {
    static TableCache cache;
    return cache;
}

}  // namespace

std::shared_ptr<const PixelTables> CachedPixelTables(const filtersettings& f) {
    const TableKey key{f.brightness, f.contrast, f.gamma, f.selector & BCG_SELECTOR_ALL};
    TableCache& cache = Cache();
    {
        std::lock_guard lock(cache.mutex);
        const auto found = std::find_if(cache.entries.begin(), cache.entries.end(),
                                        [&key](const auto& entry) { return entry.first == key; });
        if (found != cache.entries.end()) {
            std::rotate(cache.entries.begin(), found, found + 1);
            return cache.entries.front().second;
        }
    }
    // Built outside the lock: two threads may build the same tables once each, which is cheaper
    // than making every other caller wait.
    auto tables = std::make_shared<PixelTables>();
    BuildPixelTables(f, *tables);
    std::lock_guard lock(cache.mutex);
    cache.entries.insert(cache.entries.begin(), {key, tables});
    if (cache.entries.size() > kKeptSettings) cache.entries.pop_back();
    return tables;
}

}  // namespace FilterSpace
