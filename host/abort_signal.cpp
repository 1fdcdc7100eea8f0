#include "host/abort_signal.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "host/host_modes.h"

namespace bcg {

namespace {

std::atomic<bool> gInterrupted{false};
std::atomic<int32_t*> gAbortFlag{nullptr};
std::atomic<int> gWakeWatcher{-1};  // the pipe's write end

static_assert(std::atomic<bool>::is_always_lock_free);
static_assert(std::atomic<int32_t*>::is_always_lock_free);
static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic_ref<int32_t>::is_always_lock_free);

std::mutex gRemovedMutex;
std::vector<std::string> gRemovedOnForcedEnd;

extern "C" void OnAbortSignal(int) {
    const int saved = errno;
    gInterrupted.store(true);
    if (int32_t* flag = gAbortFlag.load()) std::atomic_ref<int32_t>(*flag).store(1);
    if (const int fd = gWakeWatcher.load(); fd >= 0) (void)!write(fd, "", 1);
    errno = saved;
}

// Waits for a signal, gives the process kForcedEndMilliseconds to end by itself, then ends it
// with the status a stop has, leaving no temporary file.
void WatchForStuckEnd(int wake) {
    char byte = 0;
    while (read(wake, &byte, 1) != 1) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(kForcedEndMilliseconds));
    {
        std::lock_guard lock(gRemovedMutex);
        for (const std::string& path : gRemovedOnForcedEnd)
            unlink(path.c_str());
    }
    static constexpr char kSaid[] = "bcg: stopped by a signal\n";
    (void)!write(STDERR_FILENO, kSaid, sizeof kSaid - 1);
    _exit(kExitInterrupted);
}

void SetHandler(void (*handler)(int), struct sigaction* interrupt = nullptr,
                struct sigaction* terminate = nullptr) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // a blocking call returns EINTR rather than going on waiting
    sigaction(SIGINT, &action, interrupt);
    sigaction(SIGTERM, &action, terminate);
}

}  // namespace

void InstallAbortHandlers() {
    if (gWakeWatcher.load() < 0) {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) == 0) {
            fcntl(ends[1], F_SETFL, O_NONBLOCK);
            std::thread(WatchForStuckEnd, ends[0]).detach();
            gWakeWatcher.store(ends[1]);
        }
    }
    SetHandler(OnAbortSignal);
}

bool Interrupted() {
    return gInterrupted.load();
}

void StopAsIfInterrupted() {
    OnAbortSignal(SIGTERM);
}

AbortFlagBinding::AbortFlagBinding(int32_t& flag) {
    if (Interrupted()) std::atomic_ref<int32_t>(flag).store(1);
    gAbortFlag.store(&flag);
}

AbortFlagBinding::~AbortFlagBinding() {
    gAbortFlag.store(nullptr);
}

RemovedOnForcedEnd::RemovedOnForcedEnd(std::string path) : path_(std::move(path)) {
    std::lock_guard lock(gRemovedMutex);
    gRemovedOnForcedEnd.push_back(path_);
}

RemovedOnForcedEnd::~RemovedOnForcedEnd() {
    std::lock_guard lock(gRemovedMutex);
    if (auto it = std::ranges::find(gRemovedOnForcedEnd, path_); it != gRemovedOnForcedEnd.end())
        gRemovedOnForcedEnd.erase(it);
}

DefaultSignals::DefaultSignals() {
    SetHandler(SIG_DFL, &interrupt_, &terminate_);
}

DefaultSignals::~DefaultSignals() {
    sigaction(SIGINT, &interrupt_, nullptr);
    sigaction(SIGTERM, &terminate_, nullptr);
}

}  // namespace bcg
