// Private header: the look-up tables of one core-function call.
#pragma once

#include <cstdint>
#include <memory>

#include "contract/bcgfilter.h"

namespace FilterSpace {

// The brightness, contrast and gamma tables of each of the three adjusted byte positions, fused
// into one table a position (entry i is gamma[contrast[brightness[i]]]), plus the same tables
// cut into sixteen 16-entry pieces, each piece repeated in both 128-bit halves of a 32-byte
// row, which is the shape a byte shuffle looks up in.
struct PixelTables {
    alignas(32) uint8_t pieces[3][16][32];
    uint8_t fused[3][256];
};

// Fills the tables from the record's parameters and selector bits.
void BuildPixelTables(const filtersettings& f, PixelTables& tables);

// The tables of the record's parameters and selector bits, built once and kept for the calls
// that follow: every tile of a run, later runs and the dialog's refreshes mostly ask for the same
// few settings. The last few settings asked for are kept; the tables are never changed once
// built, so callers on any thread read them without a lock.
std::shared_ptr<const PixelTables> CachedPixelTables(const filtersettings& f);

}  // namespace FilterSpace
