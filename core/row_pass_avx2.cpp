// The AVX2 pixel pass. A 256-entry byte table is looked up 32 bytes at a time: sixteen byte
// shuffles, one per 16-entry piece, indexed by the low nibble, then a tree of byte blends picks
// the piece by the four high bits (bit 4 first). On the processors this runs on this beats
// gathering from the table. Pixels go 32 at a time, so each group fills whole vectors (1, 3 or
// 4 of them); what is left of a row goes to the portable pass. Where the positions have
// different tables, a group's bytes are regrouped into one vector a position for the lookup.
// Only the functions of this file are compiled for AVX2; the caller checks the processor first.
#include <immintrin.h>

#include <array>

#include "core/row_pass.h"

#define BCG_AVX2 __attribute__((target("avx2")))
#define BCG_INLINE inline __attribute__((always_inline))
// On the loops over the vectors of a group: unrolled, the vectors stay in registers.
#define BCG_UNROLLED _Pragma("GCC unroll 4")

namespace FilterSpace {
namespace {

// What each byte of the q-th vector of a 32-pixel group is, for pixels of n bytes: the mask
// byte and bit of its pixel (within the group's 32 selection bits), and its position. Bytes
// past the third keep the output's value whatever the mask says, so their mask bit is 0.
struct VectorLayout {
    alignas(32) uint8_t maskByte[32];
    alignas(32) uint8_t maskBit[32];
    alignas(32) uint8_t isPosition1[32];
    alignas(32) uint8_t isPosition2[32];
    alignas(32) uint8_t pastThird[32];
};

constexpr VectorLayout MakeLayout(int32_t n, int32_t q) {
    VectorLayout layout{};
    for (int32_t j = 0; j < 32; ++j) {
        const int32_t pixel = (32 * q + j) / n;
        const int32_t position = (32 * q + j) % n;
        layout.maskByte[j] = static_cast<uint8_t>(pixel / 8);
        layout.maskBit[j] = position < 3 ? static_cast<uint8_t>(1 << (pixel % 8)) : 0;
        layout.isPosition1[j] = position == 1 ? 0xFF : 0;
        layout.isPosition2[j] = position == 2 ? 0xFF : 0;
        layout.pastThird[j] = position < 3 ? 0 : 0xFF;
    }
    return layout;
}

template <int32_t N>
constexpr std::array<VectorLayout, N> kLayouts = LayoutsOf<VectorLayout, N>(MakeLayout);

BCG_AVX2 BCG_INLINE __m256i Load(const uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

BCG_AVX2 BCG_INLINE void Store(uint8_t* p, __m256i v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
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

// Three-byte pixels. Since 32 = 2 (mod 3), byte j of the q-th vector of a group is at position
// (j + 2q) % 3: at every j the three vectors hold the three positions. Taking byte j of vector
// (j + 2a) % 3 into vector a therefore gathers the bytes of position a into vector a, in an
// order the lookup does not care about; the same choice, made again, puts every byte back.
// Two byte blends a vector instead of any shuffle.
BCG_AVX2 BCG_INLINE void SwapPositionsAndVectors(__m256i (&v)[3]) {
    const std::array<VectorLayout, 3>& layouts = kLayouts<3>;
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
// transpose: within each 128-bit half, a byte shuffle turns the 4 x 4 bytes of the four pixels
// around (word p then holds position p of every pixel), and the words of the four vectors are
// turned around by unpacking, which leaves position p in vector p. Both steps are their own
// inverse; undoing the pair runs them in the other order.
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

// Looks vectors 0..2, each holding the bytes of one position, up with their positions' tables.
template <int32_t N>
BCG_AVX2 BCG_INLINE void LookUpPositionVectors(__m256i (&v)[N], const PixelTables& t) {
    BCG_UNROLLED
    for (int32_t p = 0; p < 3; ++p)
        v[p] = Lookup(v[p], t.pieces[p]);
}

// The adjusted bytes of one 32-pixel group, vector by vector. With equal tables one lookup
// serves every byte where it stands; otherwise the bytes are first gathered into one vector a
// position, so that each is looked up once, with its own table, and then put back. Four-byte
// pixels always take the second way: the fourth position's vector needs no lookup, which saves
// more than the transposes cost. Their fourth bytes come back unchanged (the caller keeps the
// output's there).
template <int32_t N, bool SamePositions>
BCG_AVX2 BCG_INLINE void AdjustGroup(const uint8_t* in, const PixelTables& t, __m256i (&v)[N]) {
    BCG_UNROLLED
    for (int32_t q = 0; q < N; ++q)
        v[q] = Load(in + 32 * q);
    if constexpr (N == 4) {
        TransposeBytes(v);
        TransposeWords(v);
        LookUpPositionVectors(v, t);
        TransposeWords(v);
        TransposeBytes(v);
    } else if constexpr (SamePositions) {
        BCG_UNROLLED
        for (__m256i& x : v)
            x = Lookup(x, t.pieces[0]);
    } else {
        SwapPositionsAndVectors(v);
        LookUpPositionVectors(v, t);
        SwapPositionsAndVectors(v);
    }
}

// 0xFF in every byte that keeps the output's value: those of pixels whose bit is clear in
// `bits`, and those past the third.
BCG_AVX2 BCG_INLINE __m256i KeptBytes(uint32_t bits, const VectorLayout& layout) {
    const __m256i spread =
        _mm256_shuffle_epi8(_mm256_set1_epi32(static_cast<int32_t>(bits)), Load(layout.maskByte));
    return _mm256_cmpeq_epi8(_mm256_and_si256(spread, Load(layout.maskBit)),
                             _mm256_setzero_si256());
}

template <int32_t N, bool SamePositions>
BCG_AVX2 void Avx2Row(const RowJob& row, const PixelTables& t) {
    // Locals, so that the stores to the output do not make the compiler reload the job.
    const uint8_t* const maskRow = row.maskRow;
    const int32_t x0 = row.x0;
    const int32_t width = row.width;
    // Streaming stores must be aligned: the pixels before the first aligned group go to the
    // portable pass. 3 x 11 = 1 (mod 32), so 11 times the bytes missing to alignment is the
    // pixel count that makes them up.
    const bool stream = N != 4 && row.streamStores && maskRow == nullptr && width >= 64;
    int32_t j = 0;
    if (stream) {
        const auto missing = static_cast<int32_t>(-reinterpret_cast<uintptr_t>(row.out) % 32);
        j = N == 1 ? missing : missing * 11 % 32;
        if (j > 0) PortableRowPass(N)(RowJob{row.in, row.out, nullptr, x0, j, N}, t);
    }
    for (; j + 32 <= width; j += 32) {
        const uint32_t bits = maskRow != nullptr ? MaskBits(maskRow, x0 + j, 32) : ~0u;
        if (bits == 0) continue;
        const uint8_t* in = row.in + j * N;
        uint8_t* out = row.out + j * N;
        __m256i adjusted[N];
        AdjustGroup<N, SamePositions>(in, t, adjusted);
        BCG_UNROLLED
        for (int32_t q = 0; q < N; ++q) {
            if (bits == ~0u && N != 4) {
                if (stream) {
                    _mm256_stream_si256(reinterpret_cast<__m256i*>(out + 32 * q), adjusted[q]);
                } else {
                    Store(out + 32 * q, adjusted[q]);
                }
                continue;
            }
            const VectorLayout& layout = kLayouts<N>[q];
            const __m256i kept = bits == ~0u ? Load(layout.pastThird) : KeptBytes(bits, layout);
            Store(out + 32 * q, _mm256_blendv_epi8(adjusted[q], Load(out + 32 * q), kept));
        }
    }
    if (stream) _mm_sfence();
    if (j < width) PortableRowPass(N)(RowFrom(row, j), t);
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
