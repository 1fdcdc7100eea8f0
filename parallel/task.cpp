/*
 * Keeps task options per thread; nested scopes each save the previous value and put it back.
 */
#include <bcgfilter/parallel/task.h>

namespace FilterSpace {
namespace {

thread_local TaskOptions current{};

}  // namespace

TaskOptions CurrentTaskOptions() {
    return current;
}

TaskOptionsScope::TaskOptionsScope(TaskOptions options) : previous_(current) {
    current = options;
}

TaskOptionsScope::~TaskOptionsScope() {
    // Also runs when a core function throws, before RunTask catches the exception.
    current = previous_;
}

}  // namespace FilterSpace
