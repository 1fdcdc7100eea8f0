/*
 * Holds one string per thread; a returned reference shows whatever that thread sets later.
 */
#include "plugin/last_error.h"

namespace FilterSpace {
namespace {
thread_local std::string last_error;
}

void SetLastErrorMessage(std::string message) {
    last_error = std::move(message);
}
const std::string& LastErrorMessage() {
    return last_error;
}

}  // namespace FilterSpace
