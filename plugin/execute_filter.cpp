// Running the filter over a whole image for the host, on one thread or on bands that the worker
// pool shares out.
#include <memory>

#include <bcgfilter/core/filter_core.h>
#include <bcgfilter/parallel/worker_pool.h>
#include <bcgfilter/sdk/last_error.h>
#include <bcgfilter/sdk/run_contract.h>
#include "image_filter.h"

namespace FilterSpace {

bool ImageFilter::ExecuteFilter(const uint8_t* fs) {
    if (!fs) {
        SetLastErrorMessage("no settings tree");
        return false;
    }
    std::unique_ptr<filtersettings> f;
    {
        xml_node tree(fs);
        f.reset(XmlToMyStruct(&tree, false));
    }
    if (!f) return false;
    // The core reads and writes only the pixel it adjusts, so whole rows serve it best; and its
    // runs are short, so the workers are kept from one run to the next.
    f->executionSize = 1;
    const TaskRunner runner = AdjustTileRunsAtCopySpeed() ? RunOnPoolAtCopySpeed : RunOnPool;
    return RunFilter(*f, {AdjustTile, Executor::Block, TileShape::SharedBands, runner});
}

bool ImageFilter::FilterCore(filtersettings* f, int32_t sx, int32_t sy, int32_t sw, int32_t sh) {
    return AdjustCheckedTile(f, sx, sy, sw, sh, nullptr);
}

}  // namespace FilterSpace
