// When the executors skip threads altogether.
#pragma once

#include <cstdint>

#include <bcgfilter.h>

namespace FilterSpace {

// Runs under 10000 pixels, or with multi-core execution switched off, are one direct call.
inline bool RunsDirectly(const filtersettings* f) {
    return static_cast<int64_t>(f->width) * f->height / 10000 == 0 || f->multiCoreEnabled < 1;
}

}  // namespace FilterSpace
