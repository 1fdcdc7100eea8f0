#include "parallel/block_executor.h"

#include <vector>

#include "parallel/block_tasks.h"
#include "parallel/direct_run.h"
#include "parallel/task_variables.h"
#include "parallel/velox_processor.h"

namespace FilterSpace {

std::vector<WorkerTask> BlockTasks(MultiThreadTaskVariables& grid) {
    std::vector<WorkerTask> tasks;
    for (int32_t i = 0; i < grid.taskRows; ++i) {
        for (int32_t j = 0; j < grid.taskColumns; ++j) {
            tasks.push_back({&grid.tasks[i * grid.taskColumns + j], grid.taskColumnX[j],
                             grid.taskRowY[i], grid.taskColumnX[j + 1] - grid.taskColumnX[j],
                             grid.taskRowY[i + 1] - grid.taskRowY[i]});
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
