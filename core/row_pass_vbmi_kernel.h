// Private header: the AVX-512 VBMI pixel pass, written over a handful of vector operations
// (`Ops`), so that the pass built for the processor (row_pass_avx512vbmi.cpp) and the tests'
// scalar model of those operations run one and the same code. The includer defines
// BCG_VBMI_KERNEL_TARGET: the processor's target attribute, or nothing for the model.
//
// A 256-entry byte table is four 64-byte vectors. A two-source byte permute looks the low seven
// bits of every byte up in a pair of them (entries 0..127 or 128..255), and each byte's high bit
// picks the pair. Pixels go 64 at a time, so a group fills whole vectors (1, 3 or 4 of them);
// what is left of a row goes to the portable pass. Where the positions have different tables, a
// vector is looked up in each of the three and the results merged by the byte masks of the
// positions. Masked-out pixels and bytes past the third are left out by a byte-masked store, so
// the output is never read.
//
// Ops has a vector type Vec and these operations (bit i of a 64-bit mask stands for byte i):
//   Load(p), Store(p, v), Stream(p, v) (p on 64 bytes), Fence() after streaming,
//   StoreMasked(p, mask, v): the bytes whose bit is set,
//   Permute2(a, idx, b): byte i is byte idx[i] % 64 of a, or of b when bit 6 of idx[i] is set,
//   Permute(idx, a): byte i is byte idx[i] % 64 of a,
//   HighBits(v): bit i is bit 7 of byte i,  Blend(mask, a, b): b where the bit is set, else a,
//   Broadcast64(x): byte i is byte i % 8 of x (little-endian),
//   TestBits(a, b): bit i is set when a[i] & b[i] is not 0.
#pragma once

#include <array>
#include <cstdint>

#include "core/row_pass.h"
#include "core/tone_tables.h"

#ifndef BCG_VBMI_KERNEL_TARGET
#error "BCG_VBMI_KERNEL_TARGET must be defined before this header is included"
#endif

namespace FilterSpace {
namespace {

constexpr int32_t kVbmiGroupPixels = 64;
constexpr uint64_t kAllBytes = ~uint64_t{0};

// The selection bits of 64 pixels from image column x on, pixel x in bit 0.
inline uint64_t MaskBits64(const uint8_t* maskRow, int32_t x) {
    return MaskBits(maskRow, x, 32) | uint64_t{MaskBits(maskRow, x + 32, 32)} << 32;
}

// What each byte of the q-th vector of a group of n-byte pixels is: its position's byte mask
// (positions 0..2), the mask of every adjusted byte, and for its pixel the byte of the group's
// 64 selection bits and the bit within that byte.
struct VbmiLayout {
    uint64_t position[3];
    uint64_t adjusted;
    uint8_t maskByte[64];
    uint8_t maskBit[64];
};

constexpr VbmiLayout MakeVbmiLayout(int32_t n, int32_t q) {
    VbmiLayout layout{};
    for (int32_t j = 0; j < 64; ++j) {
        const int32_t pixel = (64 * q + j) / n;
        const int32_t position = (64 * q + j) % n;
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
constexpr std::array<VbmiLayout, N> kVbmiLayouts = LayoutsOf<VbmiLayout, N>(MakeVbmiLayout);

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

// The bytes of the vector whose pixels' bits are set in `bits` (one bit a pixel of the group).
template <class Ops, int32_t N>
BCG_VBMI_KERNEL_TARGET inline uint64_t VbmiSelectedBytes(uint64_t bits, const VbmiLayout& layout) {
    if constexpr (N == 1) {
        return bits;
    } else {
        const typename Ops::Vec spread =
            Ops::Permute(Ops::Load(layout.maskByte), Ops::Broadcast64(bits));
        return Ops::TestBits(spread, Ops::Load(layout.maskBit));
    }
}

template <class Ops, int32_t N, bool SamePositions>
BCG_VBMI_KERNEL_TARGET void VbmiRow(const RowJob& row, const PixelTables& t) {
    const uint8_t* const maskRow = row.maskRow;
    const int32_t x0 = row.x0;
    const int32_t width = row.width;
    // Streaming stores must be aligned: the pixels before the first aligned group go to the
    // portable pass. 3 x 43 = 1 (mod 64), so 43 times the bytes missing to alignment is the
    // pixel count that makes them up.
    const bool stream =
        N != 4 && row.streamStores && maskRow == nullptr && width >= 2 * kVbmiGroupPixels;
    int32_t j = 0;
    if (stream) {
        const auto missing = static_cast<int32_t>(-reinterpret_cast<uintptr_t>(row.out) % 64);
        j = N == 1 ? missing : missing * 43 % 64;
        if (j > 0) PortableRowPass(N)(RowJob{row.in, row.out, nullptr, x0, j, N}, t);
    }
    const VbmiTable<Ops> tables[3] = {LoadVbmiTable<Ops>(t.fused[0]),
                                      LoadVbmiTable<Ops>(t.fused[1]),
                                      LoadVbmiTable<Ops>(t.fused[2])};
    for (; j + kVbmiGroupPixels <= width; j += kVbmiGroupPixels) {
        const uint64_t bits = maskRow != nullptr ? MaskBits64(maskRow, x0 + j) : kAllBytes;
        if (bits == 0) continue;
        const uint8_t* in = row.in + j * N;
        uint8_t* out = row.out + j * N;
        _Pragma("GCC unroll 4") for (int32_t q = 0; q < N; ++q) {
            const VbmiLayout& layout = kVbmiLayouts<N>[q];
            const typename Ops::Vec adjusted =
                VbmiAdjust<Ops, N, SamePositions>(Ops::Load(in + 64 * q), tables, layout);
            const uint64_t selected =
                bits == kAllBytes ? kAllBytes : VbmiSelectedBytes<Ops, N>(bits, layout);
            const uint64_t written = selected & layout.adjusted;
            if (written == kAllBytes) {
                if (stream) {
                    Ops::Stream(out + 64 * q, adjusted);
                } else {
                    Ops::Store(out + 64 * q, adjusted);
                }
            } else if (written != 0) {
                Ops::StoreMasked(out + 64 * q, written, adjusted);
            }
        }
    }
    if (stream) Ops::Fence();
    if (j < width) PortableRowPass(N)(RowFrom(row, j), t);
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
