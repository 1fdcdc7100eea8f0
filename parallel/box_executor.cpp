/*
 * Runs a core function over an image in three parallel passes: the row strips between tiles, the
 * column strips, then the tiles. Strips are computed into buffers of their own and copied into the
 * output last, so tiles still read unfiltered strip pixels when input and output share memory. All
 * passes reuse the task records of one grid, so each must be over before the next is set up.
 */
#include <bcgfilter/parallel/box_executor.h>

#include <vector>

#include <bcgfilter/parallel/worker_pool.h>
#include "block_tasks.h"
#include "direct_run.h"
#include "task_variables.h"

namespace FilterSpace {

namespace {

std::vector<WorkerTask> RowStripTasks(MultiThreadTaskVariables& grid) {
    std::vector<WorkerTask> tasks;
    // Strips lie only between tiles, so three rows of tiles have two.
    for (int32_t i = 0; i < grid.taskRows - 1; ++i) {
        tasks.push_back({&grid.tasks[i], 0, grid.rowStripY[i], grid.width, grid.stripHeight,
                         BandOptions(grid.tasks[i], grid.width, grid.stripHeight)});
    }
    return tasks;
}

std::vector<WorkerTask> ColumnStripTasks(MultiThreadTaskVariables& grid) {
    std::vector<WorkerTask> tasks;
    for (int32_t j = 0; j < grid.taskColumns - 1; ++j) {
        // Init_BoxColumnTasks puts its copies behind the first taskRows records: with 3 rows and 4
        // columns of tiles these are records 3 to 5.
        tasks.push_back({&grid.tasks[grid.taskRows + j], grid.columnStripX[j], 0, grid.stripWidth,
                         grid.height});
    }
    return tasks;
}

std::vector<WorkerTask> TileTasks(MultiThreadTaskVariables& grid) {
    std::vector<WorkerTask> tasks;
    for (int32_t i = 0; i < grid.taskRows; ++i) {
        for (int32_t j = 0; j < grid.taskColumns; ++j) {
            // A tile ends where the next strip begins, and the last one at the image's edge,
            // taking the remainder. A width of 100 with tiles of 30 and strips of 4 gives tiles at
            // 0, 34 and 68, which are 30, 30 and 32 wide.
            tasks.push_back({&grid.tasks[i * grid.taskColumns + j], grid.taskColumnX[j],
                             grid.taskRowY[i], grid.columnStripX[j] - grid.taskColumnX[j],
                             grid.rowStripY[i] - grid.taskRowY[i]});
        }
    }
    return tasks;
}

// Strips of no thickness cannot separate tiles: such runs are laid out as a block grid of
// single pixels, and every task copy keeps the run's own execution size, so that a core reading
// its reach from the record reads the one a direct call would.
bool ExecuteWithoutStrips(filtersettings* fsets, CoreFunction FilterCorePtr) {
    filtersettings layout = *fsets;
    layout.executionSize = 1;
    MultiThreadTaskVariables grid(&layout, false);
    if (grid.taskRows * grid.taskColumns == 0)
        return FilterCorePtr(fsets, 0, 0, fsets->width, fsets->height, nullptr);
    grid.Init_BlockMatrixTasks();
    // Has to come after Init_BlockMatrixTasks, which fills the copies, and before any of them
    // runs.
    for (int64_t k = 0; k < int64_t{grid.taskRows} * grid.taskColumns; ++k)
        grid.tasks[k].executionSize = fsets->executionSize;
    Updater updater(1);
    return RunOnPoolPerTask(FilterCorePtr, updater, BlockTasks(grid));
}

}  // namespace

bool ExecuteBoxTasks(filtersettings* fsets, CoreFunction FilterCorePtr) {
    if (fsets == nullptr || FilterCorePtr == nullptr) return false;
    const int32_t w = fsets->width;
    const int32_t h = fsets->height;
    if (RunsDirectly(fsets)) return FilterCorePtr(fsets, 0, 0, w, h, nullptr);
    if (fsets->executionSize < 1) return ExecuteWithoutStrips(fsets, FilterCorePtr);

    MultiThreadTaskVariables grid(fsets, true);
    // Zero means that no grid leaves room for its strips, one that there is nothing to separate.
    if (grid.taskRows * grid.taskColumns <= 1) return FilterCorePtr(fsets, 0, 0, w, h, nullptr);
    Updater updater(1);
    grid.Init_BoxRowTasks();
    // A failed pass returns before FinalizeBoxFilter, so the strip buffers are then never copied
    // to the output.
    if (!RunOnPoolPerTask(FilterCorePtr, updater, RowStripTasks(grid))) return false;
    grid.Init_BoxColumnTasks();
    if (!RunOnPoolPerTask(FilterCorePtr, updater, ColumnStripTasks(grid))) return false;
    grid.Init_BoxMatrixTasks();
    if (!RunOnPoolPerTask(FilterCorePtr, updater, TileTasks(grid))) return false;
    grid.FinalizeBoxFilter();
    return true;
}

}  // namespace FilterSpace
