/*
 * Moves the caller's pending count into the counter and zeroes it, holding the updater when one is
 * given.
 */
#include <bcgfilter/contract/progress.h>

#include <bcgfilter/contract/host_memory.h>

namespace FilterSpace {

void ReportProgress(int32_t* counter, int32_t& pending, Updater* updater, int32_t batch) {
    if (counter == nullptr) return;
    if (updater == nullptr) {
        AddToHostInt(counter, pending);
        pending = 0;
        return;
    }
    // The size test comes first so small counts never wait; either return leaves pending intact.
    if (pending <= batch || !updater->try_acquire_for(kUpdaterWait)) return;
    AddToHostInt(counter, pending);
    pending = 0;
    updater->release();
}

}  // namespace FilterSpace
