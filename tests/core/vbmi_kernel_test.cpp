// The AVX-512 VBMI pass's code run on a scalar model of its vector operations, against the
// portable pass byte for byte, so that its layouts, phases, masks and row ends are checked on any
// processor (the pass itself runs in filter_core_test where the processor has it). The model
// counts the stores that are not on 64 bytes (the pass makes none: a store splitting a cache line
// costs two, a streaming one must be aligned), the masked ones, and the reads of input bytes
// outside the row.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

#define BCG_VBMI_KERNEL_TARGET
#include "row_pass_vbmi_kernel.h"

namespace FilterSpace {
namespace {

struct ScalarOps {
    struct Vec {
        uint8_t b[64];
    };
    static Vec Load(const uint8_t* p) { return LoadMasked(p, kAllBytes); }
    static Vec LoadMasked(const uint8_t* p, uint64_t mask) {
        Vec v{};
        for (int i = 0; i < 64; ++i) {
            if ((mask >> i) & 1) v.b[i] = Read(p + i);
        }
        return v;
    }
    static void Store(uint8_t* p, const Vec& v) { Write(p, kAllBytes, v); }
    static void Stream(uint8_t* p, const Vec& v) {
        Write(p, kAllBytes, v);
        ++streamed;
    }
    static void StoreMasked(uint8_t* p, uint64_t mask, const Vec& v) {
        Write(p, mask, v);
        ++masked;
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
    static Vec Broadcast128(uint64_t lo, uint64_t hi) {
        Vec r;
        for (int i = 0; i < 64; ++i)
            r.b[i] = static_cast<uint8_t>((i % 16 < 8 ? lo : hi) >> (8 * (i % 8)));
        return r;
    }
    static uint64_t TestBits(const Vec& a, const Vec& b) {
        uint64_t bits = 0;
        for (int i = 0; i < 64; ++i)
            bits |= uint64_t{(a.b[i] & b.b[i]) != 0} << i;
        return bits;
    }

    // A read of the watched buffer outside the row is counted.
    static uint8_t Read(const uint8_t* p) {
        const bool watched = p >= watchedBegin && p < watchedEnd;
        strayReads += watched && (p < rowBegin || p >= rowEnd);
        return *p;
    }
    static void Write(uint8_t* p, uint64_t mask, const Vec& v) {
        unaligned += reinterpret_cast<uintptr_t>(p) % 64 != 0;
        for (int i = 0; i < 64; ++i) {
            if ((mask >> i) & 1) p[i] = v.b[i];
        }
    }
    static void StartCounting(const uint8_t* buffer, size_t size, const uint8_t* row,
                              size_t bytes) {
        watchedBegin = buffer;
        watchedEnd = buffer + size;
        rowBegin = row;
        rowEnd = row + bytes;
        streamed = unaligned = masked = strayReads = 0;
    }
    static inline const uint8_t *watchedBegin, *watchedEnd, *rowBegin, *rowEnd;
    static inline int streamed = 0, unaligned = 0, masked = 0, strayReads = 0;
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

// A buffer on 64 bytes with random bytes, a row's bytes `alignment` bytes after a guard of 64.
struct AlignedBuffer {
    static constexpr size_t kGuard = 64;
    size_t size;
    std::unique_ptr<uint8_t[], void (*)(uint8_t*)> bytes;

    AlignedBuffer(std::mt19937& random, size_t rowBytes, size_t alignment)
        : size(2 * kGuard + alignment + rowBytes),
          bytes(static_cast<uint8_t*>(::operator new[](size, std::align_val_t{64})),
                [](uint8_t* p) { ::operator delete[](p, std::align_val_t{64}); }),
          row(bytes.get() + kGuard + alignment) {
        for (size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<uint8_t>(random());
    }
    Bytes Copy() const { return Bytes(bytes.get(), bytes.get() + size); }
    void Restore(const Bytes& from) { std::copy(from.begin(), from.end(), bytes.get()); }
    uint8_t* row;
};

// Rows of every pixel size with passes at every output and input alignment to 64 bytes: widths
// from none to a few groups, unmasked and with mixed masks (whole bytes of 0x00 and 0xFF among
// random ones), at odd image columns, streaming asked for or not. The whole output buffer is
// compared, so a byte written around the row shows.
TEST(VbmiKernel, RowsMatchThePortablePassAtEveryAlignment) {
    std::mt19937 random(2024);
    for (int32_t n : {1, 3, 4}) {
        for (size_t outAlignment = 0; outAlignment < 64; ++outAlignment) {
            for (size_t inAlignment = 0; inAlignment < 64; ++inAlignment) {
                const bool samePositions = random() % 3 == 0;
                const PixelTables tables = RandomTables(random, samePositions);
                const auto width =
                    static_cast<int32_t>(random() % 4 == 0 ? random() % 70 + 60 : random() % 400);
                const auto x0 = static_cast<int32_t>(random() % 20);
                const size_t rowBytes = static_cast<size_t>(width) * n;
                Bytes mask;
                if (random() % 2 == 0) {
                    mask = RandomBytes(random, static_cast<size_t>(x0 + width) / 8 + 1);
                    for (uint8_t& b : mask) {
                        const uint32_t kind = random() % 4;
                        b = kind == 0 ? 0x00 : kind == 1 ? 0xFF : b;
                    }
                }
                const bool stream = random() % 2 == 0;
                const AlignedBuffer in(random, rowBytes, inAlignment);
                AlignedBuffer out(random, rowBytes, outAlignment);
                const RowJob row{in.row, out.row, mask.empty() ? nullptr : mask.data(), x0, width,
                                 n,      stream};

                const Bytes initial = out.Copy();
                PortableRowPass(n)(row, tables);
                const Bytes expected = out.Copy();
                out.Restore(initial);
                ScalarOps::StartCounting(in.bytes.get(), in.size, in.row, rowBytes);
                VbmiRowPass<ScalarOps>(n, samePositions)(row, tables);
                const std::string what =
                    std::to_string(n) + " bytes, width " + std::to_string(width) + ", column " +
                    std::to_string(x0) + ", output at " + std::to_string(outAlignment) +
                    ", input at " + std::to_string(inAlignment) + (mask.empty() ? "" : ", masked") +
                    (stream ? ", streaming" : "") + (samePositions ? ", equal tables" : "");
                ASSERT_TRUE(out.Copy() == expected) << what;
                ASSERT_EQ(ScalarOps::unaligned, 0) << what;
                ASSERT_EQ(ScalarOps::strayReads, 0) << what;
                // Whole vectors of an unmasked row take whole stores: masked ones are for the
                // two vectors that the row's ends cut.
                if (mask.empty() && n != 4) {
                    ASSERT_LE(ScalarOps::masked, 2) << what;
                }
                // Streaming happens where it may: whole groups of unmasked rows.
                const size_t skip = (64 - outAlignment) % 64;
                const bool mayStream = stream && mask.empty() && rowBytes >= skip + 64 * size_t(n);
                ASSERT_EQ(ScalarOps::streamed > 0, mayStream) << what;
            }
        }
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
