#include <bcgfilter/parallel/block_executor.h>

#include <cstdlib>
#include <vector>

#include "block_tasks.h"
#include "direct_run.h"
#include "task_variables.h"

namespace FilterSpace {
namespace {

// Thin bands of a large image run many at a time (the shared bands give four to each
// processor), and from about eight processors on memory is the limit: when the output is too
// large to stay in the processors' caches, a band's stores may bypass them. On fewer threads the
// core is the limit, and such stores measured slower; a single tile whose own output is too
// large for the caches streams by itself (filter_core.cpp).
constexpr int64_t kStreamMaxBandShare = 30;  // a band of at most 1/30 of the image's rows

}  // namespace

TaskOptions BandOptions(const filtersettings& image, int32_t w, int32_t h) {
    const bool thinBand = w == image.width && h * kStreamMaxBandShare <= image.height;
    return {thinBand && std::abs(int64_t{image.outStride}) * image.height >= kStreamMinOutputBytes};
}

std::vector<WorkerTask> BlockTasks(MultiThreadTaskVariables& grid) {
    std::vector<WorkerTask> tasks;
    for (int32_t i = 0; i < grid.taskRows; ++i) {
        for (int32_t j = 0; j < grid.taskColumns; ++j) {
            filtersettings* const fset = &grid.tasks[i * grid.taskColumns + j];
            const int32_t w = grid.taskColumnX[j + 1] - grid.taskColumnX[j];
            const int32_t h = grid.taskRowY[i + 1] - grid.taskRowY[i];
            tasks.push_back(
                {fset, grid.taskColumnX[j], grid.taskRowY[i], w, h, BandOptions(*fset, w, h)});
        }
    }
    return tasks;
}

bool ExecuteBlockTasks(filtersettings* fsets, CoreFunction FilterCorePtr, TileShape shape,
                       TaskRunner run) {
    if (fsets == nullptr || FilterCorePtr == nullptr) return false;
    const int32_t w = fsets->width;
    const int32_t h = fsets->height;
    if (RunsDirectly(fsets)) return FilterCorePtr(fsets, 0, 0, w, h, nullptr);
    MultiThreadTaskVariables grid(fsets, false, shape);
    if (grid.taskRows * grid.taskColumns == 0) return FilterCorePtr(fsets, 0, 0, w, h, nullptr);
    grid.Init_BlockMatrixTasks();
    Updater updater(1);
    return run(FilterCorePtr, updater, BlockTasks(grid));
}

}  // namespace FilterSpace
