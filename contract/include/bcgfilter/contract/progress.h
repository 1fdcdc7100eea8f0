// How the pixels a run has processed reach the host's progress counter: the one rule every core
// function, the SDK's row plumbing and UpdateFilterStatus report by.
//
// Without an updater (the run has one thread) each report is added at once. With one, the tiles
// of a run share the counter: a report is added only when more than `batch` pixels are pending
// and the updater is free within kUpdaterWait; otherwise the pixels stay pending for the next
// report, so a busy counter never holds a tile up. With no counter nothing is added and the
// pixels stay pending.
#pragma once

#include <chrono>
#include <cstdint>

#include <bcgfilter/contract/core_function.h>

namespace FilterSpace {

// The batch of a shared report unless the caller knows better: small enough for a progress bar
// to move smoothly on a small image.
inline constexpr int32_t kPixelsPerSharedReport = 10000;
// The updater is busy only while another tile adds its batch, which takes no time at all.
inline constexpr std::chrono::milliseconds kUpdaterWait{5};

// Reports the pixels pending (which it adds to and clears as it says above) to counter.
void ReportProgress(int32_t* counter, int32_t& pending, Updater* updater,
                    int32_t batch = kPixelsPerSharedReport);

}  // namespace FilterSpace
