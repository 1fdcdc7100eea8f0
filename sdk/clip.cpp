/*
 * Copies a rectangle of pixels between two image buffers after cutting it to the source image.
 * Columns and rows pass through the same one-axis clamp, and the two spans give the first source
 * byte and the amount to copy.
 */
#include <bcgfilter/sdk/clip.h>

#include <cstddef>
#include <cstring>

namespace FilterSpace {
namespace {

// One axis of a clip: the clamped start and the number of pixels (or rows) to copy.
struct Span {
    int32_t start;
    int32_t count;
};

// The end is taken in 64 bits because start plus a large size can exceed int32_t. With extent 100,
// origin 90 and size 20 end at 109, so the count becomes 10. A negative size comes back as a
// negative count, which CopyClip turns away.
Span ClipSpan(int32_t origin, int32_t size, int32_t extent) {
    int32_t start = origin < 0 ? 0 : origin;
    if (start >= extent) start = extent - 1;
    const int64_t end = static_cast<int64_t>(start) + size - 1;
    const int32_t count = (size == 0 || end >= extent) ? extent - start : size;
    return {start, count};
}

void CopyRows(const uint8_t* src, int32_t src_stride, uint8_t* dst, int32_t dst_stride,
              int64_t row_bytes, int32_t rows) {
    for (int32_t r = 0; r < rows; ++r) {
        std::memcpy(dst, src, static_cast<size_t>(row_bytes));
        src += src_stride;
        dst += dst_stride;
    }
}

}  // namespace

void CopyClip(const uint8_t* src, int32_t src_stride, uint8_t* dst, int32_t dst_stride,
              int32_t bytes_per_pixel, int32_t width, int32_t height, int32_t sx, int32_t sy,
              int32_t sw, int32_t sh) {
    // ClipSpan needs an extent of at least 1; with 0 its start would become -1.
    if (bytes_per_pixel < 1 || width < 1 || height < 1) return;
    const Span cols = ClipSpan(sx, sw, width);
    const Span rows = ClipSpan(sy, sh, height);
    if (rows.count <= 0 || cols.count <= 0) return;
    const uint8_t* first = src + static_cast<ptrdiff_t>(bytes_per_pixel) * cols.start +
                           static_cast<ptrdiff_t>(src_stride) * rows.start;
    CopyRows(first, src_stride, dst, dst_stride, static_cast<int64_t>(bytes_per_pixel) * cols.count,
             rows.count);
}

void ClipRecord(const filtersettings* f, int32_t sx, int32_t sy, int32_t sw, int32_t sh) {
    if (f == nullptr || f->inPixelSize != f->outPixelSize) return;
    CopyClip(f->inData, f->inStride, f->outData, f->outStride, f->inChannelCount, f->width,
             f->height, sx, sy, sw, sh);
}

}  // namespace FilterSpace
