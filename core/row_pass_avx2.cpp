// The AVX2 pixel pass. A 256-entry byte table is looked up 32 bytes at a time: sixteen byte
// shuffles, one per 16-entry piece, indexed by the low nibble, then a tree of byte blends picks
// the piece by the four high bits (bit 4 first). On the processors this runs on this beats
// gathering from the table. Every store is of a whole vector at an address on 32 bytes, whatever
// the buffers' alignment (a store that splits a cache line costs two, a streaming one must be
// aligned): groups of N vectors (32 pixels' bytes) start at the output's first aligned address,
// so where they start within a pixel (the phase) depends on that address, and so do the layouts
// of their bytes. AVX2 has no byte-masked store: on an unmasked row the group before the first
// aligned one and the one after the last go through 32-bit lane masks, and only the bytes of the
// lanes that the row's ends cut (at most three at each end) go one at a time; on a masked row the
// bytes before the first group and after the last go one at a time. Where the positions have
// different tables, a group's bytes are regrouped into one vector a position for the lookup. Only
// the functions of this file are compiled for AVX2; the caller checks the processor first.
#include <immintrin.h>

#include <algorithm>
#include <array>

#include "row_pass.h"

#define BCG_AVX2 __attribute__((target("avx2")))
#define BCG_INLINE inline __attribute__((always_inline))
// On the loops over the vectors of a group: unrolled, the vectors stay in registers.
#define BCG_UNROLLED _Pragma("GCC unroll 4")

namespace FilterSpace {
namespace {

// What each byte of the q-th vector of a 32-pixel group is, for pixels of n bytes and a group
// starting at position `phase` of its first pixel: the mask byte and bit of its pixel (within
// the group's selection bits, 33 of them where the group starts inside a pixel), and its
// position. Bytes past the third keep the output's value whatever the mask says, so their mask
// bit is 0.
struct VectorLayout {
    alignas(32) uint8_t maskByte[32];
    alignas(32) uint8_t maskBit[32];
    alignas(32) uint8_t isPosition1[32];
    alignas(32) uint8_t isPosition2[32];
    alignas(32) uint8_t pastThird[32];
};

constexpr VectorLayout MakeLayout(int32_t n, int32_t phase, int32_t q) {
    VectorLayout layout{};
    for (int32_t j = 0; j < 32; ++j) {
        const int32_t pixel = (phase + 32 * q + j) / n;
        const int32_t position = (phase + 32 * q + j) % n;
        layout.maskByte[j] = static_cast<uint8_t>(pixel / 8);
        layout.maskBit[j] = position < 3 ? static_cast<uint8_t>(1 << (pixel % 8)) : 0;
        layout.isPosition1[j] = position == 1 ? 0xFF : 0;
        layout.isPosition2[j] = position == 2 ? 0xFF : 0;
        layout.pastThird[j] = position < 3 ? 0 : 0xFF;
    }
    return layout;
}

template <int32_t N>
constexpr std::array<std::array<VectorLayout, N>, N> kLayouts =
    LayoutsOf<VectorLayout, N>(MakeLayout);

template <int32_t N>
using GroupLayouts = std::array<VectorLayout, N>;

BCG_AVX2 BCG_INLINE __m256i Load(const uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// p is on 32 bytes.
BCG_AVX2 BCG_INLINE void Store(uint8_t* p, __m256i v) {
    _mm256_store_si256(reinterpret_cast<__m256i*>(p), v);
}

// Pieces First .. First + Count - 1, chosen among by the high bits of each byte: selectors[0]
// holds bit 4 of every byte in bit 7 (what a byte blend looks at), selectors[1] bit 5, and so
// on. Depth first, so that few vectors are live at once.
template <int32_t First, int32_t Count>
BCG_AVX2 BCG_INLINE __m256i Pick(const uint8_t (&pieces)[16][32], __m256i low,
                                 const __m256i (&selectors)[4]) {
    if constexpr (Count == 1) {
        return _mm256_shuffle_epi8(Load(pieces[First]), low);
    } else {
        constexpr int32_t level = Count == 2 ? 0 : Count == 4 ? 1 : Count == 8 ? 2 : 3;
        const __m256i lower = Pick<First, Count / 2>(pieces, low, selectors);
        const __m256i upper = Pick<First + Count / 2, Count / 2>(pieces, low, selectors);
        return _mm256_blendv_epi8(lower, upper, selectors[level]);
    }
}

BCG_AVX2 BCG_INLINE __m256i Lookup(__m256i v, const uint8_t (&pieces)[16][32]) {
    const __m256i low = _mm256_and_si256(v, _mm256_set1_epi8(0x0F));
    // Shifting 16-bit lanes moves bit 4, 5 or 6 of every byte to its bit 7 without crossing
    // into the neighbour's bit 7.
    const __m256i selectors[4] = {_mm256_slli_epi16(v, 3), _mm256_slli_epi16(v, 2),
                                  _mm256_slli_epi16(v, 1), v};
    return Pick<0, 16>(pieces, low, selectors);
}

// Three-byte pixels. Since 32 = 2 (mod 3), byte j of the q-th vector of a group of phase r is at
// position (r + j + 2q) % 3: at every j the three vectors hold the three positions. Taking byte j
// of vector (r + j + 2a) % 3 into vector a therefore gathers the bytes of position a into vector
// a, in an order the lookup does not care about; the same choice, made again, puts every byte
// back. Two byte blends a vector instead of any shuffle.
BCG_AVX2 BCG_INLINE void SwapPositionsAndVectors(__m256i (&v)[3], const GroupLayouts<3>& layouts) {
    __m256i w[3];
    BCG_UNROLLED
    for (int32_t a = 0; a < 3; ++a) {
        const __m256i fromFirst = _mm256_blendv_epi8(v[0], v[1], Load(layouts[a].isPosition1));
        w[a] = _mm256_blendv_epi8(fromFirst, v[2], Load(layouts[a].isPosition2));
    }
    BCG_UNROLLED
    for (int32_t a = 0; a < 3; ++a)
        v[a] = w[a];
}

// Four-byte pixels keep every position at the same byte of a 32-bit word, so the planes need a
// transpose: within each 128-bit half, a byte shuffle turns the 4 x 4 bytes of four words around
// (word p then holds byte p of every word), and the words of the four vectors are turned around
// by unpacking, which leaves byte p of every word in vector p: position (p + r) % 4 for a group
// of phase r. Both steps are their own inverse; undoing the pair runs them in the other order.
//
// Byte b of word w takes byte w of word b; shuffle indices count within each half.
constexpr std::array<uint8_t, 32> MakeByteTranspose() {
    std::array<uint8_t, 32> order{};
    for (int32_t j = 0; j < 32; ++j)
        order[j] = static_cast<uint8_t>(j % 4 * 4 + j % 16 / 4);
    return order;
}

alignas(32) constexpr std::array<uint8_t, 32> kByteTranspose = MakeByteTranspose();

BCG_AVX2 BCG_INLINE void TransposeBytes(__m256i (&v)[4]) {
    const __m256i order = Load(kByteTranspose.data());
    BCG_UNROLLED
    for (__m256i& x : v)
        x = _mm256_shuffle_epi8(x, order);
}

BCG_AVX2 BCG_INLINE void TransposeWords(__m256i (&v)[4]) {
    const __m256i lo01 = _mm256_unpacklo_epi32(v[0], v[1]);
    const __m256i hi01 = _mm256_unpackhi_epi32(v[0], v[1]);
    const __m256i lo23 = _mm256_unpacklo_epi32(v[2], v[3]);
    const __m256i hi23 = _mm256_unpackhi_epi32(v[2], v[3]);
    v[0] = _mm256_unpacklo_epi64(lo01, lo23);
    v[1] = _mm256_unpackhi_epi64(lo01, lo23);
    v[2] = _mm256_unpacklo_epi64(hi01, hi23);
    v[3] = _mm256_unpackhi_epi64(hi01, hi23);
}

// Looks the vectors that hold one position each up with their positions' tables: vector p holds
// position (p + Phase) % N, vector 3 of four-byte pixels (phase 0) the fourth bytes.
template <int32_t N, int32_t Phase>
BCG_AVX2 BCG_INLINE void LookUpPositionVectors(__m256i (&v)[N], const PixelTables& t) {
    BCG_UNROLLED
    for (int32_t p = 0; p < N; ++p) {
        const int32_t position = (p + Phase) % N;
        if (position < 3) v[p] = Lookup(v[p], t.pieces[position]);
    }
}

// The adjusted bytes of one 32-pixel group, vector by vector. With equal tables one lookup
// serves every byte where it stands; otherwise the bytes are first gathered into one vector a
// position, so that each is looked up once, with its own table, and then put back. Four-byte
// pixels always take the second way: the fourth position's vector needs no lookup, which saves
// more than the transposes cost. Their fourth bytes come back unchanged (the caller keeps the
// output's there). Phase is that of four-byte groups; three-byte ones find theirs in `layouts`.
// The vectors come loaded and go back adjusted, in place.
template <int32_t N, bool SamePositions, int32_t Phase>
BCG_AVX2 BCG_INLINE void AdjustVectors(const PixelTables& t, const GroupLayouts<N>& layouts,
                                       __m256i (&v)[N]) {
    if constexpr (N == 4) {
        TransposeBytes(v);
        TransposeWords(v);
        LookUpPositionVectors<N, Phase>(v, t);
        TransposeWords(v);
        TransposeBytes(v);
    } else if constexpr (SamePositions) {
        BCG_UNROLLED
        for (__m256i& x : v)
            x = Lookup(x, t.pieces[0]);
    } else {
        SwapPositionsAndVectors(v, layouts);
        LookUpPositionVectors<N, 0>(v, t);
        SwapPositionsAndVectors(v, layouts);
    }
}

template <int32_t N, bool SamePositions, int32_t Phase>
BCG_AVX2 BCG_INLINE void AdjustGroup(const uint8_t* in, const PixelTables& t,
                                     const GroupLayouts<N>& layouts, __m256i (&v)[N]) {
    BCG_UNROLLED
    for (int32_t q = 0; q < N; ++q)
        v[q] = Load(in + 32 * q);
    AdjustVectors<N, SamePositions, Phase>(t, layouts, v);
}

// 0xFF in every byte that keeps the output's value: those of pixels whose bit is clear in
// `bits`, and those past the third.
BCG_AVX2 BCG_INLINE __m256i KeptBytes(uint64_t bits, const VectorLayout& layout) {
    const __m256i spread =
        _mm256_shuffle_epi8(_mm256_set1_epi64x(static_cast<int64_t>(bits)), Load(layout.maskByte));
    return _mm256_cmpeq_epi8(_mm256_and_si256(spread, Load(layout.maskBit)),
                             _mm256_setzero_si256());
}

// The selection bits of a group from image column x on: 33 where the group starts inside a
// pixel, else 32 (the 33rd repeats the 32nd, so that all are set or clear exactly when the
// group's are).
inline uint64_t GroupBits(const uint8_t* maskRow, int32_t x, int32_t phase) {
    const uint64_t bits = MaskBits(maskRow, x, 32);
    return bits | uint64_t{phase > 0 ? MaskBits(maskRow, x + 32, 1) : bits >> 31} << 32;
}

constexpr uint64_t kEveryPixel = (uint64_t{1} << 33) - 1;

// The whole groups of a row from row byte `skip` on, at `phase`.
template <int32_t N, bool SamePositions, int32_t Phase>
BCG_AVX2 void Avx2Groups(const RowJob& row, const PixelTables& t, const AlignedStart at,
                         int64_t groups) {
    // Locals, so that the stores to the output do not make the compiler reload the job.
    const uint8_t* const maskRow = row.maskRow;
    const int32_t x0 = row.x0;
    const GroupLayouts<N>& layouts = kLayouts<N>[at.phase];
    const bool stream = row.streamStores && maskRow == nullptr;
    for (int64_t g = 0; g < groups; ++g) {
        const auto pixel = static_cast<int32_t>(at.pixel + 32 * g);
        const uint64_t bits =
            maskRow != nullptr ? GroupBits(maskRow, x0 + pixel, at.phase) : kEveryPixel;
        if (bits == 0) continue;
        const uint8_t* in = row.in + at.skip + g * 32 * N;
        uint8_t* out = row.out + at.skip + g * 32 * N;
        __m256i adjusted[N];
        AdjustGroup<N, SamePositions, Phase>(in, t, layouts, adjusted);
        BCG_UNROLLED
        for (int32_t q = 0; q < N; ++q) {
            if (bits == kEveryPixel && N != 4) {
                if (stream) {
                    _mm256_stream_si256(reinterpret_cast<__m256i*>(out + 32 * q), adjusted[q]);
                } else {
                    Store(out + 32 * q, adjusted[q]);
                }
                continue;
            }
            const VectorLayout& layout = layouts[q];
            const __m256i kept =
                bits == kEveryPixel ? Load(layout.pastThird) : KeptBytes(bits, layout);
            const __m256i merged = _mm256_blendv_epi8(adjusted[q], Load(out + 32 * q), kept);
            if (stream) {
                _mm256_stream_si256(reinterpret_cast<__m256i*>(out + 32 * q), merged);
            } else {
                Store(out + 32 * q, merged);
            }
        }
    }
}

// All ones in each 32-bit lane of the vector at row byte `first` whose four bytes all lie in a
// row of `bytes` bytes (fewer than 2^30), else 0.
BCG_AVX2 BCG_INLINE __m256i LanesInRow(int64_t first, int64_t bytes) {
    const __m256i at = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int32_t>(first)),
                                        _mm256_setr_epi32(0, 4, 8, 12, 16, 20, 24, 28));
    return _mm256_and_si256(
        _mm256_cmpgt_epi32(at, _mm256_set1_epi32(-1)),
        _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int32_t>(bytes - 3)), at));
}

// A group of an unmasked row that the row's start or end cuts, from row byte `start` on (before
// the row's first byte for the group before the first aligned one): its 32-bit lanes wholly in
// the row are loaded and stored through lane masks, at the group's aligned addresses; the bytes
// of the lanes the row's ends cut are the caller's.
template <int32_t N, bool SamePositions, int32_t Phase>
BCG_AVX2 void Avx2EdgeGroup(const RowJob& row, const PixelTables& t, const GroupLayouts<N>& layouts,
                            int64_t start, int64_t bytes) {
    __m256i lanes[N], v[N];
    BCG_UNROLLED
    for (int32_t q = 0; q < N; ++q) {
        lanes[q] = LanesInRow(start + 32 * q, bytes);
        v[q] = _mm256_maskload_epi32(reinterpret_cast<const int*>(Offset(row.in, start + 32 * q)),
                                     lanes[q]);
    }
    AdjustVectors<N, SamePositions, Phase>(t, layouts, v);
    BCG_UNROLLED
    for (int32_t q = 0; q < N; ++q) {
        if (_mm256_testz_si256(lanes[q], lanes[q])) continue;
        int* out = reinterpret_cast<int*>(Offset(row.out, start + 32 * q));
        __m256i value = v[q];
        if constexpr (N == 4)
            value = _mm256_blendv_epi8(value, _mm256_maskload_epi32(out, lanes[q]),
                                       Load(layouts[q].pastThird));
        _mm256_maskstore_epi32(out, lanes[q], value);
    }
}

// An unmasked row of at least one whole group: the group before the first aligned one and the
// one after the last go through lane masks, and only the bytes of the lanes that the row's
// ends cut (at most three at each end) one at a time.
template <int32_t N, bool SamePositions, int32_t Phase>
BCG_AVX2 void Avx2WholeRow(const RowJob& row, const PixelTables& t, const AlignedStart at,
                           int64_t bytes) {
    const GroupLayouts<N>& layouts = kLayouts<N>[at.phase];
    const int64_t groups = (bytes - at.skip) / (32 * N);
    const int64_t firstLane = at.skip % 4;
    const int64_t lanesEnd = firstLane + (bytes - firstLane) / 4 * 4;
    AdjustRowBytes<N>(row, t, 0, firstLane);
    if (at.skip > 0)
        Avx2EdgeGroup<N, SamePositions, Phase>(row, t, layouts, at.skip - 32 * N, bytes);
    Avx2Groups<N, SamePositions, Phase>(row, t, at, groups);
    const int64_t done = at.skip + groups * 32 * N;
    if (done < lanesEnd) Avx2EdgeGroup<N, SamePositions, Phase>(row, t, layouts, done, bytes);
    AdjustRowBytes<N>(row, t, lanesEnd, bytes);
}

// A masked row, or one too short or too long for whole groups: the bytes before the first
// group and after the last one at a time.
template <int32_t N, bool SamePositions, int32_t Phase>
BCG_AVX2 void Avx2RowByBytes(const RowJob& row, const PixelTables& t, const AlignedStart at,
                             int64_t bytes) {
    const int64_t groups = bytes > at.skip ? (bytes - at.skip) / (32 * N) : 0;
    AdjustRowBytes<N>(row, t, 0, std::min<int64_t>(at.skip, bytes));
    Avx2Groups<N, SamePositions, Phase>(row, t, at, groups);
    AdjustRowBytes<N>(row, t, at.skip + groups * 32 * N, bytes);
}

template <int32_t N, bool SamePositions, int32_t Phase>
BCG_AVX2 void Avx2RowAt(const RowJob& row, const PixelTables& t, const AlignedStart at) {
    const int64_t bytes = int64_t{row.width} * N;
    if (row.maskRow == nullptr && bytes >= at.skip + 32 * N && bytes < (int64_t{1} << 30)) {
        Avx2WholeRow<N, SamePositions, Phase>(row, t, at, bytes);
    } else {
        Avx2RowByBytes<N, SamePositions, Phase>(row, t, at, bytes);
    }
}

template <int32_t N, bool SamePositions>
BCG_AVX2 void Avx2Row(const RowJob& row, const PixelTables& t) {
    const AlignedStart at = AlignedStartOf<32>(row.out, N);
    if constexpr (N == 4) {
        switch (at.phase) {
            case 0:
                return Avx2RowAt<N, SamePositions, 0>(row, t, at);
            case 1:
                return Avx2RowAt<N, SamePositions, 1>(row, t, at);
            case 2:
                return Avx2RowAt<N, SamePositions, 2>(row, t, at);
            default:
                return Avx2RowAt<N, SamePositions, 3>(row, t, at);
        }
    } else {
        Avx2RowAt<N, SamePositions, 0>(row, t, at);
    }
}

}  // namespace

RowPass Avx2RowPass(int32_t channels, bool samePositions) {
    switch (channels) {
        case 1:
            return Avx2Row<1, true>;
        case 3:
            return samePositions ? Avx2Row<3, true> : Avx2Row<3, false>;
        case 4:
            return Avx2Row<4, false>;
        default:
            return nullptr;
    }
}

}  // namespace FilterSpace
