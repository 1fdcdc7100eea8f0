// Who the filter is, and its exported C entry points.
#include <bcgfilter/sdk/filter_entry_points.h>
#include "box_blur.h"

namespace BoxBlur {

const char* BoxBlurFilter::GetFilterName() {
    return "Box blur";
}
const char* BoxBlurFilter::GetFilterGroupName() {
    return "Blur";
}
int32_t BoxBlurFilter::GetFilterVersion() {
    return 1000000;
}
bool BoxBlurFilter::CanLocalize() {
    return false;
}

}  // namespace BoxBlur

BCG_FILTER_ENTRY_POINTS(BoxBlur::BoxBlurFilter);
