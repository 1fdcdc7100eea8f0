// Running the filter over a whole image for the host, on one thread or on bands that the worker
// pool shares out.
#include <algorithm>
#include <memory>
#include <string>

#include "contract/host_memory.h"
#include "core/filter_core.h"
#include "parallel/block_executor.h"
#include "parallel/processor_count.h"
#include "parallel/worker_pool.h"
#include "plugin/image_filter.h"
#include "plugin/last_error.h"
#include "sdk/record_check.h"

namespace FilterSpace {
namespace {

bool RunCore(filtersettings& f) {
    if (f.multiCoreEnabled != 0 && ProcessorCount() != 1) {
        f.executionSize = 1;
        // The core reads and writes only the pixel it adjusts, so whole rows serve it best; and
        // its runs are short, so the workers are kept from one run to the next.
        return ExecuteBlockTasks(&f, FilterSpace::FilterCore, TileShape::SharedBands, RunOnPool);
    }
    return FilterSpace::FilterCore(&f, 0, 0, 0, 0, nullptr);
}

// The rows counted are those whose progress had reached the counter; worker threads may hold
// back a few rows' worth, so the figure is a lower bound.
std::string StopMessage(int32_t counted, int32_t width, int32_t height) {
    const int32_t rows = width > 0 ? std::clamp(counted / width, 0, height) : 0;
    return "stopped by the host after " + std::to_string(rows) + " of " + std::to_string(height) +
           " rows";
}

}  // namespace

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
    // Refused before anything is split or touched, so that one thread or many give one answer.
    if (const std::string problem = FindRecordProblem(f.get()); !problem.empty()) {
        SetLastErrorMessage(problem);
        return false;
    }
    const int32_t total = f->height * f->width;
    StoreHostInt(f->processedPtr, 0);
    StoreHostInt(f->processingSizePtr, total);
    // Without the host's counter the run counts into its own, so that a stop can say how far
    // it got.
    int32_t ownCounter = 0;
    if (!f->processedPtr) f->processedPtr = &ownCounter;

    const bool result = RunCore(*f);

    // Read before the flag is cleared: a run the host stopped is not a finished image.
    const bool stopped = f->killSignalPtr && LoadHostInt(f->killSignalPtr) != 0;
    const int32_t counted = LoadHostInt(f->processedPtr);
    StoreHostInt(f->processedPtr, f->processingSizePtr ? LoadHostInt(f->processingSizePtr) : total);
    StoreHostInt(f->killSignalPtr, 0);
    if (!result) {
        SetLastErrorMessage("the core function refused the record");
        return false;
    }
    if (stopped) {
        SetLastErrorMessage(StopMessage(counted, f->width, f->height));
        return false;
    }
    return true;
}

bool ImageFilter::FilterCore(filtersettings* f, int32_t sx, int32_t sy, int32_t sw, int32_t sh) {
    if (const std::string problem = FindRecordProblem(f, sx, sy, sw, sh); !problem.empty()) {
        SetLastErrorMessage(problem);
        return false;
    }
    return FilterSpace::FilterCore(f, sx, sy, sw, sh, nullptr);
}

}  // namespace FilterSpace
