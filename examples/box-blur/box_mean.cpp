// The box mean of one tile. A window of (2r + 1) × (2r + 1) pixels is the sum of 2r + 1 column
// sums, so the tile keeps the column sums of its current row's window and slides both ways: a
// row step adds the row that enters each column window and subtracts the one that leaves it,
// a column step the column sum that enters and the one that leaves. Rows and columns beyond the
// image are its edge rows and columns.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <vector>

#include <bcgfilter/contract/host_memory.h>
#include <bcgfilter/contract/progress.h>
#include <bcgfilter/sdk/record_check.h>
#include "box_blur.h"

namespace BoxBlur {
namespace {

using FilterSpace::Tile;

constexpr std::chrono::milliseconds kUpdaterWait{5};

struct Window {
    const filtersettings& f;
    Tile tile;
    int32_t radius;
    int32_t channels;

    const uint8_t* Row(int32_t y) const {
        y = std::clamp(y, 0, f.height - 1);
        return f.inData + static_cast<ptrdiff_t>(y) * f.inStride;
    }
    // Input column of window column k (the first is r columns left of the tile).
    int32_t Column(int32_t k) const { return std::clamp(tile.x0 - radius + k, 0, f.width - 1); }
    int32_t Columns() const { return tile.w + 2 * radius; }

    // sums[k * channels + c] += sign × row y's channel c at window column k.
    void AddRow(std::vector<uint32_t>& sums, int32_t y, int32_t sign) const {
        const uint8_t* row = Row(y);
        for (int32_t k = 0; k < Columns(); ++k) {
            const uint8_t* pixel = row + static_cast<ptrdiff_t>(Column(k)) * channels;
            for (int32_t c = 0; c < channels; ++c)
                sums[static_cast<size_t>(k) * channels + c] += sign * pixel[c];
        }
    }
};

bool Selected(const uint8_t* maskRow, int32_t x) {
    return maskRow == nullptr || (maskRow[x >> 3] >> (x & 7) & 1) != 0;
}

// One output row from the column sums: the window sum slides right one column at a time.
void WriteRow(const Window& w, const std::vector<uint32_t>& sums, const uint8_t* maskRow,
              uint8_t* out) {
    const int32_t n = w.channels;
    const int32_t span = 2 * w.radius + 1;
    const uint32_t area = static_cast<uint32_t>(span) * span;
    std::vector<uint32_t> total(n, 0);
    for (int32_t k = 0; k < span; ++k)
        for (int32_t c = 0; c < n; ++c)
            total[c] += sums[static_cast<size_t>(k) * n + c];
    for (int32_t x = 0; x < w.tile.w; ++x) {
        if (Selected(maskRow, w.tile.x0 + x)) {
            for (int32_t c = 0; c < n; ++c)
                out[static_cast<ptrdiff_t>(x) * n + c] =
                    static_cast<uint8_t>((total[c] + area / 2) / area);
        }
        if (x + 1 == w.tile.w) break;
        for (int32_t c = 0; c < n; ++c)
            total[c] +=
                sums[static_cast<size_t>(x + span) * n + c] - sums[static_cast<size_t>(x) * n + c];
    }
}

bool AbortRequested(const filtersettings& f) {
    return f.killSignalPtr != nullptr && FilterSpace::LoadHostInt(f.killSignalPtr) != 0;
}

}  // namespace

bool BoxMean(filtersettings* f, int32_t sx, int32_t sy, int32_t sw, int32_t sh,
             FilterSpace::Updater* updater) {
    if (FilterSpace::FindRecordProblem(f, sx, sy, sw, sh)) return false;
    const Window w{*f, FilterSpace::ClampTile(*f, sx, sy, sw, sh), std::max(f->executionSize, 0),
                   f->inChannelCount};
    std::vector<uint32_t> sums(static_cast<size_t>(w.Columns()) * w.channels, 0);
    for (int32_t dy = -w.radius; dy <= w.radius; ++dy)
        w.AddRow(sums, w.tile.y0 + dy, 1);
    const ptrdiff_t maskStride = (ptrdiff_t{f->width} + 7) / 8;
    int32_t pending = 0;
    for (int32_t r = 0; r < w.tile.h; ++r) {
        const int32_t y = w.tile.y0 + r;
        WriteRow(w, sums, f->mask ? f->mask + y * maskStride : nullptr,
                 f->outData + static_cast<ptrdiff_t>(r) * f->outStride);
        pending += w.tile.w;
        FilterSpace::ReportProgress(f->processedPtr, pending, updater, kUpdaterWait);
        if (AbortRequested(*f)) return true;
        if (r + 1 < w.tile.h) {
            w.AddRow(sums, y + w.radius + 1, 1);
            w.AddRow(sums, y - w.radius, -1);
        }
    }
    return true;
}

}  // namespace BoxBlur
