// Running the filter over a whole image for the host, on one thread or on one worker per tile.
#include <atomic>
#include <limits>
#include <memory>

#include "core/filter_core.h"
#include "parallel/processor_count.h"
#include "plugin/image_filter.h"
#include "plugin/last_error.h"

namespace FilterSpace {
namespace {

// The host may read its counters from another thread while a run goes on.
void StoreHostInt(int32_t* location, int32_t value) {
    if (location) std::atomic_ref<int32_t>(*location).store(value);
}

int32_t LoadHostInt(const int32_t* location) {
    return std::atomic_ref<int32_t>(*const_cast<int32_t*>(location)).load();
}

bool PixelCountFits(const filtersettings& f) {
    const int64_t pixels = static_cast<int64_t>(f.width) * f.height;
    return pixels <= std::numeric_limits<int32_t>::max() &&
           pixels >= std::numeric_limits<int32_t>::min();
}

bool RunCore(filtersettings& f) {
    if (f.multiCoreEnabled != 0 && ProcessorCount() != 1) {
        f.executionSize = 1;
        return ImageFilterBase::ExecuteFilterBlock(&f, FilterSpace::FilterCore);
    }
    return FilterSpace::FilterCore(&f, 0, 0, 0, 0, nullptr);
}

}  // namespace

bool ImageFilter::ExecuteFilter(const uint8_t* fs) {
    if (!fs) {
        SetLastErrorMessage("ExecuteFilter: no settings tree");
        return false;
    }
    std::unique_ptr<filtersettings> f;
    {
        xml_node tree(fs);
        f.reset(XmlToMyStruct(&tree, false));
    }
    if (!f) return false;
    if (!PixelCountFits(*f)) {
        SetLastErrorMessage("ExecuteFilter: an image of " + std::to_string(f->width) + " x " +
                            std::to_string(f->height) +
                            " pixels has more pixels than a 32-bit count can hold");
        return false;
    }
    const int32_t total = f->height * f->width;
    StoreHostInt(f->processedPtr, 0);
    StoreHostInt(f->processingSizePtr, total);

    const bool result = RunCore(*f);

    StoreHostInt(f->processedPtr, f->processingSizePtr ? LoadHostInt(f->processingSizePtr) : total);
    StoreHostInt(f->killSignalPtr, 0);
    if (!result)
        SetLastErrorMessage(
            "ExecuteFilter: the images cannot be adjusted (an image address of 0, a size or "
            "channel count below 1, or input and output channel counts that differ)");
    return result;
}

bool ImageFilter::FilterCore(filtersettings* f, int32_t sx, int32_t sy, int32_t sw, int32_t sh) {
    return FilterSpace::FilterCore(f, sx, sy, sw, sh, nullptr);
}

}  // namespace FilterSpace
