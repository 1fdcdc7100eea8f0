// The AVX-512 VBMI pixel pass, written over a handful of vector operations
// (`Ops`), so that the pass built for the processor (row_pass_avx512vbmi.cpp) and the tests'
// scalar model of those operations run one and the same code. The includer defines
// BCG_VBMI_KERNEL_TARGET: the processor's target attribute, or nothing for the model.
//
// A 256-entry byte table is four 64-byte vectors. A two-source byte permute looks the low seven
// bits of every byte up in a pair of them (entries 0..127 or 128..255), and each byte's high bit
// picks the pair. Every store is of a whole vector at an address on 64 bytes, whatever the
// buffers' alignment: a store that splits a cache line costs two, and a streaming one must be
// aligned. Groups of N such vectors (64 pixels' bytes) start at the output's first aligned
// address, so where they start within a pixel (the phase) depends on that address, and so do the
// layouts of their bytes. The vector before the first group and the groups at the end of the row
// load only the row's bytes and store through a byte mask; so do masked-out pixels and the bytes
// past the third, which are never written. Where the positions have different tables, a vector
// is looked up in each of the three and the results merged by the byte masks of the positions.
//
// Ops has a vector type Vec and these operations (bit i of a 64-bit mask stands for byte i):
//   Load(p), LoadMasked(p, mask): the bytes whose bit is set, 0 elsewhere (no other byte read),
//   Store(p, v), Stream(p, v), StoreMasked(p, mask, v): the bytes whose bit is set (no other
//   byte written); every store's p is on 64 bytes (the caller fences streamed ones),
//   Permute2(a, idx, b): byte i is byte idx[i] % 64 of a, or of b when bit 6 of idx[i] is set,
//   Permute(idx, a): byte i is byte idx[i] % 64 of a,
//   HighBits(v): bit i is bit 7 of byte i,  Blend(mask, a, b): b where the bit is set, else a,
//   Broadcast128(lo, hi): byte i is byte i % 16 of the 128 bits hi:lo (little-endian),
//   TestBits(a, b): bit i is set when a[i] & b[i] is not 0.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "row_pass.h"
#include "tone_tables.h"

#ifndef BCG_VBMI_KERNEL_TARGET
#error "BCG_VBMI_KERNEL_TARGET must be defined before this header is included"
#endif

namespace FilterSpace {
namespace {

constexpr int32_t kVbmiVectorBytes = 64;
constexpr uint64_t kAllBytes = ~uint64_t{0};

// The selection bits of the (up to) 65 pixels a group's bytes fall on, pixel `first` + i in bit
// i of lo for i < 64 and pixel `first` + 64 in bit 0 of hi.
struct GroupBits {
    uint64_t lo;
    uint64_t hi;
    bool Every() const { return lo == kAllBytes && (hi & 1) != 0; }
};

constexpr GroupBits kEveryPixel{kAllBytes, 1};

// The bits of a group whose bytes all lie in the row, from image column x on. The 65th pixel has
// bytes in the group only when the group starts inside a pixel; otherwise its bit repeats the
// 64th's, so that the bits are all set (or all clear) exactly when the group's pixels' are.
inline GroupBits InteriorBits(const uint8_t* maskRow, int32_t x, int32_t phase) {
    const uint64_t lo = MaskBits(maskRow, x, 32) | uint64_t{MaskBits(maskRow, x + 32, 32)} << 32;
    return {lo, phase > 0 ? MaskBits(maskRow, x + 64, 1) : lo >> 63};
}

// The bits of a group at an end of the row (row pixel `first` may lie before it, the last ones
// after it): the bits of pixels outside 0..width - 1 are clear and their mask bytes not read.
inline GroupBits EdgeBits(const RowJob& row, int32_t first) {
    if (row.maskRow == nullptr) return kEveryPixel;
    GroupBits bits{0, 0};
    const int32_t end = std::min(first + 65, row.width);
    for (int32_t p = std::max(first, 0); p < end; p += 32) {
        const uint64_t chunk = MaskBits(row.maskRow, row.x0 + p, std::min(32, end - p));
        const int32_t shift = p - first;  // 0..64
        if (shift == 64) {
            bits.hi |= chunk;
            continue;
        }
        bits.lo |= chunk << shift;
        if (shift > 32) bits.hi |= chunk >> (64 - shift);
    }
    return bits;
}

// The bits of the 64 bytes from row byte `first` on that lie in the row's `bytes` bytes.
inline uint64_t BytesInRow(int64_t first, int64_t bytes) {
    const int64_t before = std::max<int64_t>(0, -first);
    const int64_t after = std::max<int64_t>(0, first + 64 - bytes);
    if (before >= 64 || after >= 64) return 0;
    return (kAllBytes << before) & (kAllBytes >> after);
}

// What each byte of the q-th vector of a group of n-byte pixels at a phase is: its position's
// byte mask (positions 0..2), the mask of every adjusted byte, and for its pixel the byte of the
// group's selection bits (0..8) and the bit within that byte.
struct VbmiLayout {
    uint64_t position[3];
    uint64_t adjusted;
    uint8_t maskByte[64];
    uint8_t maskBit[64];
};

constexpr VbmiLayout MakeVbmiLayout(int32_t n, int32_t phase, int32_t q) {
    VbmiLayout layout{};
    for (int32_t j = 0; j < 64; ++j) {
        const int32_t pixel = (phase + 64 * q + j) / n;
        const int32_t position = (phase + 64 * q + j) % n;
        if (position < 3) {
            layout.position[position] |= uint64_t{1} << j;
            layout.adjusted |= uint64_t{1} << j;
        }
        layout.maskByte[j] = static_cast<uint8_t>(pixel / 8);
        layout.maskBit[j] = static_cast<uint8_t>(1 << (pixel % 8));
    }
    return layout;
}

template <int32_t N>
constexpr std::array<std::array<VbmiLayout, N>, N> kVbmiLayouts =
    LayoutsOf<VbmiLayout, N>(MakeVbmiLayout);

template <class Ops>
struct VbmiTable {
    typename Ops::Vec quarter[4];  // entries 0..63, 64..127, 128..191, 192..255
};

template <class Ops>
BCG_VBMI_KERNEL_TARGET inline VbmiTable<Ops> LoadVbmiTable(const uint8_t (&entries)[256]) {
    return {{Ops::Load(entries), Ops::Load(entries + 64), Ops::Load(entries + 128),
             Ops::Load(entries + 192)}};
}

template <class Ops>
BCG_VBMI_KERNEL_TARGET inline typename Ops::Vec VbmiLookup(typename Ops::Vec v,
                                                           const VbmiTable<Ops>& t) {
    const typename Ops::Vec low = Ops::Permute2(t.quarter[0], v, t.quarter[1]);
    const typename Ops::Vec high = Ops::Permute2(t.quarter[2], v, t.quarter[3]);
    return Ops::Blend(Ops::HighBits(v), low, high);
}

// One vector of a group, every byte through its position's table.
template <class Ops, int32_t N, bool SamePositions>
BCG_VBMI_KERNEL_TARGET inline typename Ops::Vec VbmiAdjust(typename Ops::Vec v,
                                                           const VbmiTable<Ops> (&t)[3],
                                                           const VbmiLayout& layout) {
    typename Ops::Vec adjusted = VbmiLookup<Ops>(v, t[0]);
    if constexpr (N != 1 && !SamePositions) {
        adjusted = Ops::Blend(layout.position[1], adjusted, VbmiLookup<Ops>(v, t[1]));
        adjusted = Ops::Blend(layout.position[2], adjusted, VbmiLookup<Ops>(v, t[2]));
    }
    return adjusted;
}

// The bytes of the vector whose pixels' bits are set in `bits`.
template <class Ops, int32_t N>
BCG_VBMI_KERNEL_TARGET inline uint64_t VbmiSelectedBytes(const GroupBits& bits,
                                                         const VbmiLayout& layout) {
    if constexpr (N == 1) {
        return bits.lo;
    } else {
        const typename Ops::Vec spread =
            Ops::Permute(Ops::Load(layout.maskByte), Ops::Broadcast128(bits.lo, bits.hi));
        return Ops::TestBits(spread, Ops::Load(layout.maskBit));
    }
}

// The groups of one row. The row's addresses are copies, so that the stores to the output do
// not make the compiler reload them.
template <class Ops, int32_t N, bool SamePositions>
struct VbmiRowRun {
    const uint8_t* in;
    uint8_t* out;
    int64_t bytes;
    const VbmiTable<Ops> (&tables)[3];
    const std::array<VbmiLayout, N>& layouts;

    // A group whose bytes all lie in the row, from row byte `start` on.
    template <bool Streaming>
    BCG_VBMI_KERNEL_TARGET inline void Interior(int64_t start, const GroupBits& bits) const {
        _Pragma("GCC unroll 4") for (int32_t q = 0; q < N; ++q) {
            const VbmiLayout& layout = layouts[q];
            const int64_t first = start + 64 * q;
            const typename Ops::Vec adjusted =
                VbmiAdjust<Ops, N, SamePositions>(Ops::Load(in + first), tables, layout);
            const uint64_t selected =
                bits.Every() ? kAllBytes : VbmiSelectedBytes<Ops, N>(bits, layout);
            const uint64_t written = selected & layout.adjusted;
            if (written == kAllBytes) {
                if constexpr (Streaming) {
                    Ops::Stream(out + first, adjusted);
                } else {
                    Ops::Store(out + first, adjusted);
                }
            } else if (Streaming && written == layout.adjusted) {
                // The bytes past the third keep what the output held: read, merged, and the
                // whole vector streamed.
                Ops::Stream(out + first, Ops::Blend(written, Ops::Load(out + first), adjusted));
            } else if (written != 0) {
                Ops::StoreMasked(out + first, written, adjusted);
            }
        }
    }

    // A group at an end of the row, some of whose vectors' bytes lie outside it.
    BCG_VBMI_KERNEL_TARGET inline void Edge(int64_t start, const GroupBits& bits) const {
        for (int32_t q = 0; q < N; ++q) {
            const int64_t first = start + 64 * q;
            const uint64_t inRow = BytesInRow(first, bytes);
            const VbmiLayout& layout = layouts[q];
            const uint64_t selected =
                bits.Every() ? kAllBytes : VbmiSelectedBytes<Ops, N>(bits, layout);
            const uint64_t written = inRow & layout.adjusted & selected;
            if (written == 0) continue;
            // The vectors wholly in the row go as inside it, without a mask where they can.
            const typename Ops::Vec adjusted = VbmiAdjust<Ops, N, SamePositions>(
                inRow == kAllBytes ? Ops::Load(in + first)
                                   : Ops::LoadMasked(Offset(in, first), inRow),
                tables, layout);
            if (written == kAllBytes) {
                Ops::Store(out + first, adjusted);
            } else {
                Ops::StoreMasked(Offset(out, first), written, adjusted);
            }
        }
    }
};

template <class Ops, int32_t N, bool SamePositions>
BCG_VBMI_KERNEL_TARGET void VbmiRow(const RowJob& row, const PixelTables& t) {
    const uint8_t* const maskRow = row.maskRow;
    const AlignedStart at = AlignedStartOf<kVbmiVectorBytes>(row.out, N);
    const VbmiTable<Ops> tables[3] = {LoadVbmiTable<Ops>(t.fused[0]),
                                      LoadVbmiTable<Ops>(t.fused[1]),
                                      LoadVbmiTable<Ops>(t.fused[2])};
    const int64_t bytes = int64_t{row.width} * N;
    const VbmiRowRun<Ops, N, SamePositions> run{row.in, row.out, bytes, tables,
                                                kVbmiLayouts<N>[at.phase]};
    // Group g starts at row byte at.skip + g * kGroupBytes, on pixel at.pixel + 64 g. Group -1's
    // last vector holds the bytes before the first aligned address.
    constexpr int64_t kGroupBytes = int64_t{64} * N;
    const int64_t fullGroups = bytes >= at.skip ? (bytes - at.skip) / kGroupBytes : 0;
    const int64_t groups = bytes > at.skip ? (bytes - at.skip + kGroupBytes - 1) / kGroupBytes : 0;
    const auto pixelOf = [&at](int64_t g) { return static_cast<int32_t>(at.pixel + 64 * g); };
    if (at.skip > 0) run.Edge(at.skip - kGroupBytes, EdgeBits(row, pixelOf(-1)));
    const bool stream = row.streamStores && maskRow == nullptr;
    if (maskRow != nullptr) {
        for (int64_t g = 0; g < fullGroups; ++g) {
            const GroupBits bits = InteriorBits(maskRow, row.x0 + pixelOf(g), at.phase);
            if (bits.lo != 0 || bits.hi != 0)
                run.template Interior<false>(at.skip + g * kGroupBytes, bits);
        }
    } else if (stream) {
        for (int64_t g = 0; g < fullGroups; ++g)
            run.template Interior<true>(at.skip + g * kGroupBytes, kEveryPixel);
    } else {
        for (int64_t g = 0; g < fullGroups; ++g)
            run.template Interior<false>(at.skip + g * kGroupBytes, kEveryPixel);
    }
    for (int64_t g = fullGroups; g < groups; ++g)
        run.Edge(at.skip + g * kGroupBytes, EdgeBits(row, pixelOf(g)));
}

// The pass for a pixel size, or null for sizes without one.
template <class Ops>
RowPass VbmiRowPass(int32_t channels, bool samePositions) {
    switch (channels) {
        case 1:
            return VbmiRow<Ops, 1, true>;
        case 3:
            return samePositions ? VbmiRow<Ops, 3, true> : VbmiRow<Ops, 3, false>;
        case 4:
            return samePositions ? VbmiRow<Ops, 4, true> : VbmiRow<Ops, 4, false>;
        default:
            return nullptr;
    }
}

}  // namespace
}  // namespace FilterSpace
