// The look-up tables of one core-function call.
#pragma once

#include <cstdint>

#include <bcgfilter.h>

namespace FilterSpace {

// The brightness, contrast and gamma tables of each of the three adjusted byte positions, fused
// into one table a position (entry i is gamma[contrast[brightness[i]]]), plus the same tables
// cut into sixteen 16-entry pieces, each piece repeated in both 128-bit halves of a 32-byte
// row, which is the shape a byte shuffle looks up in.
// samePositions says that the three fused tables are equal, which lets a pass look up every
// byte of a pixel in one table.
struct PixelTables {
    alignas(32) uint8_t pieces[3][16][32];
    uint8_t fused[3][256];
    bool samePositions;
};

// Fills the tables from the record's parameters and selector bits.
void BuildPixelTables(const filtersettings& f, PixelTables& tables);

// The tables of the record's parameters and selector bits, built once and kept for the calls
// that follow: every tile of a run, later runs and the dialog's refreshes mostly ask for the same
// few settings, and a host that cuts an image into tiles of its own calls once for each of tens
// of thousands of them, on all of its threads at once. Each thread keeps copies of the last few
// settings it used, so such a call reads only its own thread's memory and takes no lock; a
// setting new to the thread is copied from the few the process keeps (under a lock), or built.
// The reference stays valid until the calling thread's next call.
const PixelTables& CachedPixelTables(const filtersettings& f);

}  // namespace FilterSpace
