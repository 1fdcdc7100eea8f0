/*
 * Orders two int32_t values by comparing them instead of subtracting, which could overflow.
 */
#include <bcgfilter/util/compare.h>

namespace FilterSpace {

int32_t compare(const void* arg1, const void* arg2) {
    const int32_t a = *static_cast<const int32_t*>(arg1);
    const int32_t b = *static_cast<const int32_t*>(arg2);
    if (a < b) return -1;
    return a > b ? 1 : 0;
}

}  // namespace FilterSpace
