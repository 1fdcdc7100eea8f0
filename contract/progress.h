// How the pixels a run has processed reach the host's progress counter.
//
// Without an updater (the run has one thread) each report is added at once. With one, the tiles
// of a run share the counter: a report is added only when more than 10000 pixels are pending and
// the updater is free within `wait`; otherwise the pixels stay pending for the next report, so a
// busy counter never holds a tile up. With no counter nothing is added and the pixels stay
// pending.
#pragma once

#include <chrono>
#include <cstdint>

#include "contract/core_function.h"

namespace FilterSpace {

// Reports the pixels pending (which it adds to and clears as it says above) to counter.
void ReportProgress(int32_t* counter, int32_t& pending, Updater* updater,
                    std::chrono::milliseconds wait);

}  // namespace FilterSpace
