// The core function: clamps the tile into the image, builds the tables and runs the pixel pass row
// by row, reporting progress and polling the host's abort flag.
#include <bcgfilter/core/filter_core.h>

#include <cstddef>
#include <optional>
#include <string>

#include <bcgfilter/contract/host_memory.h>
#include <bcgfilter/contract/progress.h>
#include <bcgfilter/parallel/task.h>
#include <bcgfilter/sdk/last_error.h>
#include <bcgfilter/sdk/record_check.h>
#include "filter_core_dispatch.h"

namespace FilterSpace {
namespace {

// Progress goes out in batches of a quarter megapixel at least (a few hundred a run of an 8K
// image), at the tile's end and on a stop. Tiles that share the updater: every report takes it,
// whose hand-over between threads is a system call, and smaller batches measured a tenth of a
// run's processor time on 15 threads. A tile alone: each report is a locked add, which waits for
// the row's stores to leave the processor; one a row cost 8 % of an 8K grey image on one thread.
constexpr int32_t kReportPixels = 1 << 18;

// A tile narrower than the image reads and writes short runs far apart, which the hardware
// prefetchers do not follow; fetching the rows a little ahead keeps such tiles near memory
// speed. Whole-image rows are long enough for the hardware on its own.
constexpr ptrdiff_t kPrefetchRowsAhead = 4;
constexpr ptrdiff_t kPrefetchMaxRowBytes = 8192;

void PrefetchRow(const uint8_t* in, const uint8_t* out, ptrdiff_t bytes) {
    for (ptrdiff_t offset = 0; offset < bytes; offset += 64) {
        __builtin_prefetch(in + offset, 0);
        __builtin_prefetch(out + offset, 1);
    }
}

bool AbortRequested(const filtersettings& f) {
    return f.killSignalPtr != nullptr && LoadHostInt(f.killSignalPtr) != 0;
}

}  // namespace

bool AdjustTile(filtersettings* f, int32_t sx, int32_t sy, int32_t sw, int32_t sh,
                Updater* updater) {
    const Tile tile = ClampTile(*f, sx, sy, sw, sh);
    const PixelTables& tables = CachedPixelTables(*f);
    const int32_t n = f->inChannelCount;
    const RowPass pass = ChooseRowPass(n, tables);
    const ptrdiff_t maskStride = (ptrdiff_t{f->width} + 7) / 8;
    const ptrdiff_t rowBytes = ptrdiff_t{tile.w} * n;
    const bool prefetch = tile.w < f->width && rowBytes <= kPrefetchMaxRowBytes;
    // The executor that laid out the tiles knows whether they are thin bands of a large image
    // that run many at a time, whose stores are then better past the caches; so are those of a
    // tile too large for the caches on its own (measured 0.97 x a streaming copy on one thread
    // for 8K grey images, against 0.8 x through the caches).
    const bool stream =
        CurrentTaskOptions().streamStores || int64_t{tile.h} * rowBytes >= kStreamMinOutputBytes;
    int32_t pending = 0;
    for (int32_t r = 0; r < tile.h; ++r) {
        const ptrdiff_t y = tile.y0 + r;
        if (prefetch && r + kPrefetchRowsAhead < tile.h) {
            PrefetchRow(f->inData + (y + kPrefetchRowsAhead) * f->inStride + ptrdiff_t{tile.x0} * n,
                        f->outData + (r + kPrefetchRowsAhead) * f->outStride, rowBytes);
        }
        const RowJob row{f->inData + y * f->inStride + ptrdiff_t{tile.x0} * n,
                         f->outData + ptrdiff_t{r} * f->outStride,
                         f->mask != nullptr ? f->mask + y * maskStride : nullptr,
                         tile.x0,
                         tile.w,
                         n,
                         stream};
        pass(row, tables);
        pending += tile.w;
        const bool abort = AbortRequested(*f);
        if (pending >= kReportPixels || r + 1 == tile.h || abort) {
            ReportProgress(f->processedPtr, pending, updater);
        }
        if (abort) break;
    }
    if (stream) FenceStreamedStores();
    return true;
}

bool AdjustCheckedTile(filtersettings* f, int32_t sx, int32_t sy, int32_t sw, int32_t sh,
                       Updater* updater) {
    if (const std::optional<std::string> problem = FindRecordProblem(f, sx, sy, sw, sh)) {
        SetLastErrorMessage(*problem);
        return false;
    }
    return AdjustTile(f, sx, sy, sw, sh, updater);
}

bool AdjustTileRunsAtCopySpeed() {
    return ActiveSimdLevel() == SimdLevel::Avx512Vbmi;
}

}  // namespace FilterSpace
