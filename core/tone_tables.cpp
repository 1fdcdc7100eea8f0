// Brightness, contrast and gamma look-up tables, evaluated in double precision in the order the
// filter defines, and fused per byte position.
#include "tone_tables.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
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
    tables.samePositions = std::memcmp(tables.fused[0], tables.fused[1], 256) == 0 &&
                           std::memcmp(tables.fused[0], tables.fused[2], 256) == 0;
}

namespace {

// What the tables depend on: the parameters and the nine selector bits.
struct TableKey {
    int32_t brightness, contrast, gamma, selector;
    bool operator==(const TableKey&) const = default;
};

TableKey KeyOf(const filtersettings& f) {
    return {f.brightness, f.contrast, f.gamma, f.selector & BCG_SELECTOR_ALL};
}

// The process's few settings, which a thread asks for when one is new to it.
class SharedTables {
public:
    std::shared_ptr<const PixelTables> Find(const TableKey& key) {
        std::lock_guard lock(mutex_);
        const auto found = std::find_if(entries_.begin(), entries_.end(),
                                        [&key](const auto& entry) { return entry.first == key; });
        if (found == entries_.end()) return nullptr;
        std::rotate(entries_.begin(), found, found + 1);
        return entries_.front().second;
    }

    void Keep(const TableKey& key, std::shared_ptr<const PixelTables> tables) {
        std::lock_guard lock(mutex_);
        entries_.insert(entries_.begin(), {key, std::move(tables)});
        if (entries_.size() > kKept) entries_.pop_back();
    }

private:
    static constexpr size_t kKept = 8;
    std::mutex mutex_;
    // Most recently used first.
    std::vector<std::pair<TableKey, std::shared_ptr<const PixelTables>>> entries_;
};

SharedTables& Shared() {
    static SharedTables shared;
    return shared;
}

// A thread's own copies: plain bytes (about 9 KiB a thread), so that no destructor runs at the
// thread's end, which would keep the plug-in loaded after the host closed it.
struct ThreadTables {
    static constexpr size_t kKept = 4;
    TableKey keys[kKept] = {};
    PixelTables tables[kKept] = {};
    size_t used = 0;
    size_t latest = 0;
};
thread_local ThreadTables threadTables;

// The tables of a setting new to this thread: the process's copy, or built (outside the lock:
// two threads may build the same tables once each, which is cheaper than making every other
// caller wait).
void FillNew(const filtersettings& f, const TableKey& key, PixelTables& slot) {
    if (const auto shared = Shared().Find(key)) {
        slot = *shared;
        return;
    }
    auto built = std::make_shared<PixelTables>();
    BuildPixelTables(f, *built);
    slot = *built;
    Shared().Keep(key, std::move(built));
}

}  // namespace

const PixelTables& CachedPixelTables(const filtersettings& f) {
    const TableKey key = KeyOf(f);
    ThreadTables& own = threadTables;
    if (own.used > 0 && own.keys[own.latest] == key) return own.tables[own.latest];
    for (size_t i = 0; i < own.used; ++i) {
        if (own.keys[i] == key) {
            own.latest = i;
            return own.tables[i];
        }
    }
    // The slot after the latest: the settings a thread uses in turn stay until it has used
    // more than it keeps.
    const size_t slot = own.used < ThreadTables::kKept ? own.used++ : (own.latest + 1) % own.used;
    FillNew(f, key, own.tables[slot]);
    own.keys[slot] = key;
    own.latest = slot;
    return own.tables[slot];
}

}  // namespace FilterSpace
