/*
 * Moves pending pixels into the host's counter, zeroing the caller's count only after adding it.
 */
#include "contract/progress.h"

#include "contract/host_memory.h"

namespace FilterSpace {

namespace {

constexpr int32_t kPixelsPerSharedReport = 10000;

}  // namespace

void ReportProgress(int32_t* counter, int32_t& pending, Updater* updater,
                    std::chrono::milliseconds wait) {
    if (counter == nullptr) return;
    if (updater == nullptr) {
        AddToHostInt(counter, pending);
        pending = 0;
        return;
    }
    // The count is tested first, so small batches never wait on the updater; exactly 10000 stays
    // pending.
    if (pending <= kPixelsPerSharedReport || !updater->try_acquire_for(wait)) return;
    AddToHostInt(counter, pending);
    pending = 0;
    updater->release();
}

}  // namespace FilterSpace
