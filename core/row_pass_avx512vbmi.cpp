// The AVX-512 VBMI pixel pass: the operations of row_pass_vbmi_kernel.h as the processor's
// instructions. Only the functions of this file are compiled for AVX-512; the caller checks the
// processor and the operating system first.
#include <immintrin.h>

#define BCG_VBMI_KERNEL_TARGET __attribute__((target("avx512f,avx512bw,avx512vbmi")))
#define BCG_VBMI_OP BCG_VBMI_KERNEL_TARGET static inline __attribute__((always_inline))

#include "row_pass_vbmi_kernel.h"

namespace FilterSpace {
namespace {

struct Avx512VbmiOps {
    using Vec = __m512i;
    BCG_VBMI_OP Vec Load(const uint8_t* p) { return _mm512_loadu_si512(p); }
    BCG_VBMI_OP Vec LoadMasked(const uint8_t* p, uint64_t mask) {
        return _mm512_maskz_loadu_epi8(mask, p);
    }
    BCG_VBMI_OP void Store(uint8_t* p, Vec v) { _mm512_store_si512(p, v); }
    BCG_VBMI_OP void Stream(uint8_t* p, Vec v) {
        _mm512_stream_si512(reinterpret_cast<__m512i*>(p), v);
    }
    BCG_VBMI_OP void StoreMasked(uint8_t* p, uint64_t mask, Vec v) {
        _mm512_mask_storeu_epi8(p, mask, v);
    }
    BCG_VBMI_OP Vec Permute2(Vec a, Vec idx, Vec b) { return _mm512_permutex2var_epi8(a, idx, b); }
    // The zero-masking forms with every byte kept: the plain ones start from an undefined
    // vector, which g++ 12 warns about.
    BCG_VBMI_OP Vec Permute(Vec idx, Vec a) {
        return _mm512_maskz_permutexvar_epi8(kAllBytes, idx, a);
    }
    BCG_VBMI_OP uint64_t HighBits(Vec v) { return _mm512_movepi8_mask(v); }
    BCG_VBMI_OP Vec Blend(uint64_t mask, Vec a, Vec b) {
        return _mm512_mask_blend_epi8(mask, a, b);
    }
    BCG_VBMI_OP Vec Broadcast128(uint64_t lo, uint64_t hi) {
        return _mm512_maskz_broadcast_i32x4(
            0xFFFF, _mm_set_epi64x(static_cast<long long>(hi), static_cast<long long>(lo)));
    }
    BCG_VBMI_OP uint64_t TestBits(Vec a, Vec b) { return _mm512_test_epi8_mask(a, b); }
};

}  // namespace

RowPass Avx512VbmiRowPass(int32_t channels, bool samePositions) {
    return VbmiRowPass<Avx512VbmiOps>(channels, samePositions);
}

}  // namespace FilterSpace
