// The AVX-512 VBMI pass's code run on a scalar model of its vector operations, against the
// portable pass byte for byte, so that its layouts, masks, alignment and tails are checked on
// any processor (the pass itself runs in filter_core_test where the processor has it). The
// model's streaming store insists on 64-byte alignment, as the instruction does.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#define BCG_VBMI_KERNEL_TARGET
#include "core/row_pass_vbmi_kernel.h"

namespace FilterSpace {
namespace {

struct ScalarOps {
    struct Vec {
        uint8_t b[64];
    };
    static Vec Load(const uint8_t* p) {
        Vec v;
        std::copy(p, p + 64, v.b);
        return v;
    }
    static void Store(uint8_t* p, const Vec& v) { std::copy(v.b, v.b + 64, p); }
    static void Stream(uint8_t* p, const Vec& v) {
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 64, 0u) << "unaligned streaming store";
        Store(p, v);
        ++streamed;
    }
    static void Fence() {}
    static void StoreMasked(uint8_t* p, uint64_t mask, const Vec& v) {
        for (int i = 0; i < 64; ++i) {
            if ((mask >> i) & 1) p[i] = v.b[i];
        }
    }
    static Vec Permute2(const Vec& a, const Vec& idx, const Vec& b) {
        Vec r;
        for (int i = 0; i < 64; ++i)
            r.b[i] = (idx.b[i] & 64 ? b : a).b[idx.b[i] % 64];
        return r;
    }
    static Vec Permute(const Vec& idx, const Vec& a) {
        Vec r;
        for (int i = 0; i < 64; ++i)
            r.b[i] = a.b[idx.b[i] % 64];
        return r;
    }
    static uint64_t HighBits(const Vec& v) {
        uint64_t bits = 0;
        for (int i = 0; i < 64; ++i)
            bits |= static_cast<uint64_t>(v.b[i] >> 7) << i;
        return bits;
    }
    static Vec Blend(uint64_t mask, const Vec& a, const Vec& b) {
        Vec r;
        for (int i = 0; i < 64; ++i)
            r.b[i] = ((mask >> i) & 1 ? b : a).b[i];
        return r;
    }
    static Vec Broadcast64(uint64_t x) {
        Vec r;
        for (int i = 0; i < 64; ++i)
            r.b[i] = static_cast<uint8_t>(x >> (8 * (i % 8)));
        return r;
    }
    static uint64_t TestBits(const Vec& a, const Vec& b) {
        uint64_t bits = 0;
        for (int i = 0; i < 64; ++i)
            bits |= uint64_t{(a.b[i] & b.b[i]) != 0} << i;
        return bits;
    }
    static inline int streamed = 0;
};

using Bytes = std::vector<uint8_t>;

// Random tables, the same for every position or not.
PixelTables RandomTables(std::mt19937& random, bool samePositions) {
    PixelTables t{};
    for (auto& table : t.fused) {
        for (uint8_t& entry : table)
            entry = static_cast<uint8_t>(random());
    }
    if (samePositions) {
        std::copy(t.fused[0], t.fused[0] + 256, t.fused[1]);
        std::copy(t.fused[0], t.fused[0] + 256, t.fused[2]);
    }
    return t;
}

Bytes RandomBytes(std::mt19937& random, size_t size) {
    Bytes bytes(size);
    for (uint8_t& b : bytes)
        b = static_cast<uint8_t>(random());
    return bytes;
}

// Rows of every pixel size with passes, widths around the 64-pixel group, at every output
// alignment, unmasked, with mixed masks (whole bytes of 0x00 and 0xFF among random ones) and at
// odd image columns; streaming asked for or not. The output around the row is checked too.
TEST(VbmiKernel, RowsMatchThePortablePass) {
    std::mt19937 random(2024);
    constexpr size_t kGuard = 64;
    for (int32_t round = 0; round < 3000; ++round) {
        const int32_t n = std::array{1, 3, 4}[round % 3];
        const bool samePositions = random() % 3 == 0;
        const PixelTables tables = RandomTables(random, samePositions);
        const auto width =
            static_cast<int32_t>(random() % 4 == 0 ? random() % 70 + 60 : random() % 400);
        const auto x0 = static_cast<int32_t>(random() % 20);
        const auto alignment = static_cast<size_t>(random() % 64);
        const Bytes in = RandomBytes(random, static_cast<size_t>(width) * n);
        Bytes mask;
        if (random() % 2 == 0) {
            mask = RandomBytes(random, static_cast<size_t>(x0 + width) / 8 + 1);
            for (uint8_t& b : mask) {
                const uint32_t kind = random() % 4;
                b = kind == 0 ? 0x00 : kind == 1 ? 0xFF : b;
            }
        }
        const bool stream = random() % 2 == 0;
        // 64-byte aligned storage, the row `alignment` bytes after a guard.
        std::vector<ScalarOps::Vec> storage((kGuard * 2 + 64 + in.size()) / 64 + 1);
        auto* base = reinterpret_cast<uint8_t*>(storage.data());
        const Bytes initial = RandomBytes(random, storage.size() * 64);
        std::copy(initial.begin(), initial.end(), base);
        uint8_t* out = base + kGuard + alignment;
        const RowJob row{in.data(), out,   mask.empty() ? nullptr : mask.data(), x0, width,
                         n,         stream};

        PortableRowPass(n)(row, tables);
        const Bytes expected(base, base + initial.size());
        std::copy(initial.begin(), initial.end(), base);
        ScalarOps::streamed = 0;
        VbmiRowPass<ScalarOps>(n, samePositions)(row, tables);
        ASSERT_TRUE(std::equal(expected.begin(), expected.end(), base))
            << "round " << round << ": " << n << " bytes, width " << width << ", column " << x0
            << ", alignment " << alignment << (mask.empty() ? "" : ", masked")
            << (stream ? ", streaming" : "") << (samePositions ? ", equal tables" : "");
        // Streaming happens where it may: unmasked rows of 1- and 3-byte pixels wide enough.
        const bool mayStream = stream && mask.empty() && n != 4 && width >= 128;
        EXPECT_EQ(ScalarOps::streamed > 0, mayStream) << "round " << round;
    }
}

// Equal tables taken as unequal give the same bytes: the per-position merge is exact.
TEST(VbmiKernel, EqualTablesEitherWay) {
    std::mt19937 random(5);
    for (int32_t n : {3, 4}) {
        const PixelTables tables = RandomTables(random, true);
        const Bytes in = RandomBytes(random, 256 * static_cast<size_t>(n));
        Bytes a = RandomBytes(random, in.size()), b = a;
        const RowJob rowA{in.data(), a.data(), nullptr, 0, 256, n};
        const RowJob rowB{in.data(), b.data(), nullptr, 0, 256, n};
        VbmiRowPass<ScalarOps>(n, true)(rowA, tables);
        VbmiRowPass<ScalarOps>(n, false)(rowB, tables);
        EXPECT_EQ(a, b) << n << " bytes";
    }
}

}  // namespace
}  // namespace FilterSpace
