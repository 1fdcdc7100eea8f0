/*
 * Records SIGINT and SIGTERM in a process-wide flag and in the abort flag bound at the time, and
 * switches between these handlers and the system's default action.
 */
#include "host/abort_signal.h"

#include <csignal>

#include <atomic>

namespace bcg {

namespace {

std::atomic<bool> gInterrupted{false};
std::atomic<int32_t*> gAbortFlag{nullptr};

// A lock inside the handler could deadlock with the code it interrupted, so a platform lacking
// lock-free atomics fails to build.
static_assert(std::atomic<bool>::is_always_lock_free);
static_assert(std::atomic<int32_t*>::is_always_lock_free);
static_assert(std::atomic_ref<int32_t>::is_always_lock_free);

extern "C" void OnAbortSignal(int) {
    gInterrupted.store(true);
    if (int32_t* flag = gAbortFlag.load()) std::atomic_ref<int32_t>(*flag).store(1);
}

void SetHandler(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

}  // namespace

void InstallAbortHandlers() {
    SetHandler(OnAbortSignal);
}

bool Interrupted() {
    return gInterrupted.load();
}

AbortFlagBinding::AbortFlagBinding(int32_t& flag) {
    if (Interrupted()) std::atomic_ref<int32_t>(flag).store(1);
    gAbortFlag.store(&flag);
}

AbortFlagBinding::~AbortFlagBinding() {
    gAbortFlag.store(nullptr);
}

DefaultSignals::DefaultSignals() {
    SetHandler(SIG_DFL);
}

DefaultSignals::~DefaultSignals() {
    // Installs the abort handlers whatever was set before DefaultSignals.
    InstallAbortHandlers();
}

}  // namespace bcg
