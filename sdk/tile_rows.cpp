#include <bcgfilter/sdk/tile_rows.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

#include <bcgfilter/contract/host_memory.h>
#include <bcgfilter/contract/progress.h>

namespace FilterSpace {
namespace {

bool Selected(const uint8_t* maskRow, int32_t x) {
    return (maskRow[x >> 3] >> (x & 7) & 1) != 0;
}

// The selected pixels of a computed row into the output row; the others stay as they were.
void CopySelected(const uint8_t* computed, uint8_t* out, const uint8_t* maskRow, int32_t x0,
                  int32_t width, int32_t channels) {
    for (int32_t x = 0; x < width; ++x)
        if (Selected(maskRow, x0 + x))
            std::memcpy(out + ptrdiff_t{x} * channels, computed + ptrdiff_t{x} * channels,
                        static_cast<size_t>(channels));
}

}  // namespace

Neighbourhood::Neighbourhood(const filtersettings& f, const Tile& tile, int32_t reach)
    : f_(f), tile_(tile), reach_(std::max(reach, 0)) {}

const uint8_t* Neighbourhood::Row(int32_t y) const {
    return f_.inData + ptrdiff_t{std::clamp(y, 0, f_.height - 1)} * f_.inStride;
}

int32_t Neighbourhood::ClampX(int32_t x) const {
    return std::clamp(x, 0, f_.width - 1);
}

const uint8_t* Neighbourhood::Pixel(int32_t x, int32_t y) const {
    return Row(y) + ptrdiff_t{ClampX(x)} * f_.inChannelCount;
}

bool WriteTileRows(filtersettings* f, const Tile& tile, Updater* updater, const RowWriter& write) {
    const int32_t channels = f->inChannelCount;
    const ptrdiff_t maskStride = (ptrdiff_t{f->width} + 7) / 8;
    // With a mask the row is computed aside first, so that the pixels it leaves out keep their
    // bytes.
    std::vector<uint8_t> aside(f->mask ? static_cast<size_t>(tile.w) * channels : 0);
    int32_t pending = 0;
    for (int32_t r = 0; r < tile.h; ++r) {
        const int32_t y = tile.y0 + r;
        uint8_t* out = f->outData + ptrdiff_t{r} * f->outStride;
        if (f->mask) {
            write(y, aside.data());
            CopySelected(aside.data(), out, f->mask + y * maskStride, tile.x0, tile.w, channels);
        } else {
            write(y, out);
        }
        pending += tile.w;
        ReportProgress(f->processedPtr, pending, updater);
        if (f->killSignalPtr && LoadHostInt(f->killSignalPtr) != 0) break;
    }
    return true;
}

}  // namespace FilterSpace
