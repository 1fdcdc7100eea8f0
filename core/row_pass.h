// The pixel pass over one tile row, in a portable, an AVX2 and an AVX-512 VBMI
// form.
//
// A row pass writes only positions 0..2 of the selected pixels of its row; masked-out pixels and
// every byte past the third keep what the output held. It may read the output bytes of its own
// row, never any byte outside the row's pixels or the mask bits of its columns.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "tone_tables.h"

namespace FilterSpace {

struct RowJob {
    const uint8_t* in;       // first input pixel of the row
    uint8_t* out;            // first output pixel of the row
    const uint8_t* maskRow;  // mask row of the image, or null for every pixel selected
    int32_t x0;              // image column of the first pixel, for the mask bits
    int32_t width;           // pixels in the row
    int32_t channels;        // bytes per pixel
    // Whole vectors of selected pixels may bypass the cache (vector passes; for 4-byte pixels the
    // output's vector is read and merged first). The caller fences such stores after its last
    // row (FenceStreamedStores): a fence after every row waits for each row's stores to reach
    // memory before the next row starts.
    bool streamStores = false;
};

// Orders the stores that bypassed the caches before every later store, so that whoever learns
// of the tile's end (another thread, through a lock) also sees its bytes.
inline void FenceStreamedStores() {
#if defined(__i386__) || defined(__x86_64__)
    __builtin_ia32_sfence();
#endif
}

using RowPass = void (*)(const RowJob& row, const PixelTables& tables);

// The selection bits of `count` (1..32) pixels from image column x on, pixel x in bit 0. Reads
// only the mask bytes that hold those pixels.
inline uint32_t MaskBits(const uint8_t* maskRow, int32_t x, int32_t count) {
    const uint8_t* bytes = maskRow + x / 8;
    const int32_t shift = x % 8;
    if (std::endian::native == std::endian::little && shift == 0 && count == 32) {
        uint32_t word;  // the common case of a tile on a whole mask byte: one load
        std::memcpy(&word, bytes, 4);
        return word;
    }
    const int32_t byteCount = (shift + count + 7) / 8;
    uint64_t bits = 0;
    for (int32_t b = 0; b < byteCount; ++b)
        bits |= uint64_t{bytes[b]} << (8 * b);
    const uint32_t all = count == 32 ? ~0u : (1u << count) - 1u;
    return static_cast<uint32_t>(bits >> shift) & all;
}

// The row job of the pixels from `first` on.
inline RowJob RowFrom(const RowJob& row, int32_t first) {
    return {row.in + first * row.channels,
            row.out + first * row.channels,
            row.maskRow,
            row.x0 + first,
            row.width - first,
            row.channels,
            row.streamStores};
}

// The address `bytes` past p, which may lie before the row (the vectors before the first aligned
// one), for the vector passes' masked operations, which touch only the row's bytes.
template <class T>
T* Offset(T* p, int64_t bytes) {
    return reinterpret_cast<T*>(reinterpret_cast<uintptr_t>(p) + static_cast<uintptr_t>(bytes));
}

// The layouts of the vectors that a group of N-byte pixels fills, for each phase: the group's
// first byte is at position `phase` of its pixel (0..N-1), and vector q of that phase is made by
// make(N, phase, q). A vector pass stores aligned vectors, so where its groups start within a
// pixel depends on the output's address; each byte of a vector is described by such a layout.
template <class Layout, int32_t N>
constexpr std::array<std::array<Layout, N>, N> LayoutsOf(Layout (*make)(int32_t n, int32_t phase,
                                                                        int32_t q)) {
    std::array<std::array<Layout, N>, N> layouts{};
    for (int32_t phase = 0; phase < N; ++phase) {
        for (int32_t q = 0; q < N; ++q)
            layouts[phase][q] = make(N, phase, q);
    }
    return layouts;
}

// Where the aligned vectors of a row's output begin: `skip` bytes past its first byte (less than
// one vector), at position `phase` of pixel `pixel` (the first pixel a group of that start meets).
struct AlignedStart {
    int32_t skip;
    int32_t phase;
    int32_t pixel;
};

template <int32_t VectorBytes>
AlignedStart AlignedStartOf(const uint8_t* out, int32_t n) {
    const auto skip = static_cast<int32_t>(-reinterpret_cast<uintptr_t>(out) % VectorBytes);
    return {skip, skip % n, skip / n};
}

// Adjusts the selected bytes `begin` to `end` - 1 of a row of N-byte pixels one at a time: the
// ends of a row that are too short for a vector store.
template <int32_t N>
void AdjustRowBytes(const RowJob& row, const PixelTables& t, int64_t begin, int64_t end) {
    if (begin >= end) return;
    auto pixel = static_cast<int32_t>(begin / N);
    auto position = static_cast<int32_t>(begin % N);
    const auto selected = [&row](int32_t p) {
        return row.maskRow == nullptr || MaskBits(row.maskRow, row.x0 + p, 1) != 0;
    };
    bool adjust = selected(pixel);
    for (int64_t b = begin; b < end; ++b) {
        if (adjust && position < 3) row.out[b] = t.fused[position][row.in[b]];
        if (++position == N) {
            position = 0;
            adjust = ++pixel < row.width && selected(pixel);
        }
    }
}

// Portable passes, specialised for 1, 3 and 4 bytes per pixel; any other count takes the
// generic one.
RowPass PortableRowPass(int32_t channels);
// AVX2 passes for 1, 3 and 4 bytes per pixel, or null for other counts. `samePositions` says
// that the three fused tables are equal, which lets one lookup serve every byte of 3-byte
// pixels; 1- and 4-byte pixels have one pass each.
RowPass Avx2RowPass(int32_t channels, bool samePositions);
// AVX-512 VBMI passes, the same way.
RowPass Avx512VbmiRowPass(int32_t channels, bool samePositions);

}  // namespace FilterSpace
