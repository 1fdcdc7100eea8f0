// The pixels of one chunk GEGL hands a point operation, adjusted as the plug-in adjusts them:
// R'G'B' or R'G'B'A bytes, 8 bits each, alpha kept.
#pragma once

#include <cstdint>
#include <vector>

#include "offered_filter.h"

namespace geglop {

struct Chunk {
    const uint8_t* in;
    uint8_t* out;  // may be in itself
    int64_t pixels;
    int bytes;  // 3 or 4
};

// Through the plug-in's FilterCore, with the colour switches turned into the plug-in's byte
// positions. False when the plug-in refused the record.
bool AdjustWithFilterCore(const OfferedFilter& offered, const Values& values, const Chunk& chunk);

// The plug-in's tables of one setting, in GEGL's byte order: red, green, blue.
struct ColourTables {
    uint8_t colour[3][256];
};

// Runs the plug-in once, silently, on a ramp of the 256 byte values; throws HostError when it
// fails. Right for filters whose every output byte is a function of the same input byte.
ColourTables TablesOnRamp(const OfferedFilter& offered, const Values& values);

void AdjustWithTables(const ColourTables& tables, const Chunk& chunk);

// A neighbourhood filter on a region of GEGL's bytes (width x height pixels of n bytes, red
// first), replaced by the plug-in's result; throws HostError when the plug-in fails.
void AdjustRegion(const OfferedFilter& offered, const Values& values, std::vector<uint8_t>& pixels,
                  int width, int height, int n);

}  // namespace geglop
