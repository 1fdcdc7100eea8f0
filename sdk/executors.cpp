// ImageFilterBase's executors are the parallel subsystem's, under the names filters know.
#include "parallel/block_executor.h"
#include "parallel/box_executor.h"
#include "sdk/image_filter_base.h"

namespace FilterSpace {

bool ImageFilterBase::ExecuteFilterBlock(filtersettings* fsets, CoreFunction FilterCorePtr,
                                         TileShape shape) {
    return ExecuteBlockTasks(fsets, FilterCorePtr, shape);
}

bool ImageFilterBase::ExecuteFilterBox(filtersettings* fsets, CoreFunction FilterCorePtr) {
    return ExecuteBoxTasks(fsets, FilterCorePtr);
}

}  // namespace FilterSpace
