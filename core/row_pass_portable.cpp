// The portable pixel pass: one fused-table lookup per adjusted byte, pixels taken 32 at a time
// so that fully selected and fully masked-out stretches skip the per-pixel mask test.
#include <algorithm>
#include <bit>

#include "row_pass.h"

namespace FilterSpace {
namespace {

// Kind 0 is the generic pass, whose byte count comes from the row.
template <int32_t Kind>
void AdjustPixel(const uint8_t* in, uint8_t* out, const PixelTables& t, int32_t adjusted) {
    const int32_t positions = Kind == 0 ? adjusted : std::min(Kind, 3);
    for (int32_t p = 0; p < positions; ++p)
        out[p] = t.fused[p][in[p]];
}

template <int32_t Kind>
void PortableRow(const RowJob& row, const PixelTables& t) {
    const int32_t n = Kind == 0 ? row.channels : Kind;
    const int32_t adjusted = std::min(n, 3);
    for (int32_t j = 0; j < row.width; j += 32) {
        const int32_t count = std::min(32, row.width - j);
        const uint8_t* in = row.in + j * n;
        uint8_t* out = row.out + j * n;
        if (row.maskRow == nullptr) {
            for (int32_t i = 0; i < count; ++i)
                AdjustPixel<Kind>(in + i * n, out + i * n, t, adjusted);
            continue;
        }
        for (uint32_t bits = MaskBits(row.maskRow, row.x0 + j, count); bits != 0;
             bits &= bits - 1) {
            const int32_t i = std::countr_zero(bits);
            AdjustPixel<Kind>(in + i * n, out + i * n, t, adjusted);
        }
    }
}

}  // namespace

RowPass PortableRowPass(int32_t channels) {
    switch (channels) {
        case 1:
            return PortableRow<1>;
        case 3:
            return PortableRow<3>;
        case 4:
            return PortableRow<4>;
        default:
            return PortableRow<0>;
    }
}

}  // namespace FilterSpace
