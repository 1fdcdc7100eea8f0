#include <bcgfilter/sdk/last_error.h>

#include <algorithm>
#include <cstring>

namespace FilterSpace {
namespace {

// A plain array, not a std::string: a thread-local object with a destructor would pin the
// library in memory (the C library keeps a library loaded while threads it made objects for
// still live), and a host could then never unload the plug-in.
constexpr std::size_t kCapacity = 4096;
thread_local char last_error[kCapacity];
thread_local int32_t last_result = 0;

}  // namespace

void SetLastErrorMessage(std::string_view message) {
    std::size_t length = std::min(message.size(), kCapacity - 1);
    // A cut message still ends on a whole UTF-8 character.
    if (length < message.size()) {
        while (length > 0 && (static_cast<unsigned char>(message[length]) & 0xC0) == 0x80)
            --length;
    }
    if (length > 0) std::memcpy(last_error, message.data(), length);
    last_error[length] = '\0';
}

std::string_view LastErrorMessage() {
    return last_error;
}

void SetLastResult(int32_t result) {
    last_result = result;
}

int32_t LastResult() {
    return last_result;
}

}  // namespace FilterSpace
