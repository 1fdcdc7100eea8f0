#include "output_buffers.h"

#include <cstdlib>
#include <map>
#include <mutex>

namespace FilterSpace {
namespace {

// A bottom-up image is handed out by the address of its last row, not of its allocation; the
// host gives that address back, so it is remembered until then.
std::mutex bottom_up_mutex;
std::map<uint8_t*, uint8_t*> bottom_up_images;  // row 0 -> allocation

}  // namespace

uint8_t* AllocateOutputImageBuffer(int32_t stride, int32_t height) {
    const size_t row_bytes = static_cast<size_t>(std::abs(static_cast<int64_t>(stride)));
    const size_t rows = static_cast<size_t>(std::abs(static_cast<int64_t>(height)));
    auto* start = new uint8_t[row_bytes * rows];
    if (stride >= 0 || rows == 0) return start;
    uint8_t* row0 = start + (rows - 1) * row_bytes;
    std::lock_guard lock(bottom_up_mutex);
    bottom_up_images.emplace(row0, start);
    return row0;
}

void ReleaseReturnedBuffer(intptr_t buffer) {
    auto* row0 = reinterpret_cast<uint8_t*>(buffer);
    if (!row0) return;
    {
        std::lock_guard lock(bottom_up_mutex);
        if (auto it = bottom_up_images.find(row0); it != bottom_up_images.end()) {
            delete[] it->second;
            bottom_up_images.erase(it);
            return;
        }
    }
    delete[] row0;
}

}  // namespace FilterSpace
