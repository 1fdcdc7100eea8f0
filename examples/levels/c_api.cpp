// Who the filter is, and its exported C entry points.
#include <bcgfilter/sdk/filter_entry_points.h>
#include "levels.h"

namespace Levels {

const char* LevelsFilter::GetFilterName() {
    return "Levels";
}
const char* LevelsFilter::GetFilterGroupName() {
    return "Colour";
}
int32_t LevelsFilter::GetFilterVersion() {
    return 1000000;
}
bool LevelsFilter::CanLocalize() {
    return false;
}

}  // namespace Levels

BCG_FILTER_ENTRY_POINTS(Levels::LevelsFilter);
