// Whether the filter can adjust a record's images without reading or writing outside them.
//
// The filter takes 8 bits per channel, so a pin's PixelSize must be 8 × ChannelCount; both pins
// have the same channel count, at least 1; both addresses are non-zero; every input row holds
// Width pixels and every output row the pixels of the tile written (|Stride| at least that many
// bytes, a negative Stride being a bottom-up image); the image has at least one pixel and its
// pixel count fits the host's 32-bit counters.
//
// What a record cannot show stays the host's contract: that the buffers behind the addresses
// really hold |Stride| × Height bytes, and the mask (Width + 7) / 8 bytes a row.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <bcgfilter.h>

namespace FilterSpace {

// The rectangle one call adjusts, in image coordinates.
struct Tile {
    int32_t x0, y0, w, h;
};

// A start outside the image is pulled onto its first or last column (row); a size below 1
// reaches the edge, a larger one is cut there. The record must have a width and height of 1 or
// more.
Tile ClampTile(const filtersettings& f, int32_t sx, int32_t sy, int32_t sw, int32_t sh);

// Why the filter cannot adjust the tile (sx, sy, sw, sh) of `f`, naming the key and its values
// (for example "OutputImage0: Stride 30 is less than Width 16 × 3 bytes"); nothing when it can.
std::optional<std::string> FindRecordProblem(const filtersettings* f, int32_t sx = 0,
                                             int32_t sy = 0, int32_t sw = 0, int32_t sh = 0);

// The same without the two addresses, for settings asked for before the image exists.
std::optional<std::string> FindGeometryProblem(const filtersettings* f, int32_t sx = 0,
                                               int32_t sy = 0, int32_t sw = 0, int32_t sh = 0);

// The one rule a record cannot express, since it holds a single size: the output pin may not
// be larger than the input pin it is computed from. Nothing when it is not.
std::optional<std::string> FindPinSizeProblem(int32_t inWidth, int32_t inHeight, int32_t outWidth,
                                              int32_t outHeight);

}  // namespace FilterSpace
