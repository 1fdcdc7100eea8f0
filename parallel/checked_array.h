// The arrays and buffers of the task record.
#pragma once

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace FilterSpace {

// A zeroed array of `count` elements; a size in bytes beyond int32 (or a negative count, which a
// 32-bit product that wrapped would give) throws instead of wrapping to a small allocation.
template <class T>
std::vector<T> CheckedArray(int64_t count) {
    constexpr int64_t limit = std::numeric_limits<int32_t>::max() / static_cast<int64_t>(sizeof(T));
    if (count < 0 || count > limit) {
        throw std::length_error("task record array of " + std::to_string(count) + " elements of " +
                                std::to_string(sizeof(T)) +
                                " bytes does not fit in 2147483647 bytes");
    }
    return std::vector<T>(static_cast<size_t>(count));
}

}  // namespace FilterSpace
