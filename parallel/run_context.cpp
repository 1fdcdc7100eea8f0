#include <bcgfilter/parallel/run_context.h>

namespace FilterSpace {
namespace {

// A plain pointer: a thread-local object with a destructor would keep the library loaded.
thread_local const void* current = nullptr;

}  // namespace

const void* CurrentRunContext() {
    return current;
}

RunContextScope::RunContextScope(const void* context) : previous_(current) {
    current = context;
}

RunContextScope::~RunContextScope() {
    current = previous_;
}

}  // namespace FilterSpace
