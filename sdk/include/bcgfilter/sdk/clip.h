// The copy pass: a rectangle of an image copied unchanged, as the dialog shows the picture
// while it is being panned.
//
// A start outside the image is pulled onto its first or last column (row); a size of 0 reaches
// from the start to the image edge, and a size running past the edge is cut there, so that the
// copy never leaves the image. The destination receives the rectangle at its first byte.
#pragma once

#include <cstdint>

#include <bcgfilter.h>

namespace FilterSpace {

// Copies the clipped rectangle of an image of `bytes_per_pixel`-byte pixels to `dst`; nothing
// for a size or pixel width below 1.
void CopyClip(const uint8_t* src, int32_t src_stride, uint8_t* dst, int32_t dst_stride,
              int32_t bytes_per_pixel, int32_t width, int32_t height, int32_t sx, int32_t sy,
              int32_t sw, int32_t sh);

// The same for a record: its input to its output, channel count bytes a pixel; nothing for a
// null record or differing pixel sizes.
void ClipRecord(const filtersettings* f, int32_t sx, int32_t sy, int32_t sw, int32_t sh);

}  // namespace FilterSpace
