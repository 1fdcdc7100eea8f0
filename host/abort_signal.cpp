#include <bcgfilter/host/abort_signal.h>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include <bcgfilter/host/host_modes.h>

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

// The thread that ends a process a signal could not end, until exit() begins: then it is told
// to end, and waited for, so that no thread of bcg's outlives main().
class Watcher {
public:
    // The pipe's read end, written to by the handler.
    explicit Watcher(int wake) : wake_(wake) {
        // The signals go to the threads that act on them, never to this one, which only
        // waits for the handler's byte (the new thread takes the creator's mask).
        sigset_t stops, before;
        sigemptyset(&stops);
        sigaddset(&stops, SIGINT);
        sigaddset(&stops, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &stops, &before);
        thread_ = std::thread([this] { Watch(); });
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }

    void Stop(int wake_end) {
        {
            std::lock_guard lock(mutex_);
            ending_ = true;
        }
        ended_.notify_all();
        (void)!write(wake_end, "", 1);
        thread_.join();
    }

private:
    // Waits for a signal, gives the process kForcedEndMilliseconds to end by itself, then ends
    // it with the status a stop has, leaving no temporary file.
    void Watch() {
        char byte = 0;
        while (read(wake_, &byte, 1) != 1) {
        }
        std::unique_lock lock(mutex_);
        if (ended_.wait_for(lock, std::chrono::milliseconds(kForcedEndMilliseconds),
                            [this] { return ending_; }))
            return;
        {
            std::lock_guard removed(gRemovedMutex);
            for (const std::string& path : gRemovedOnForcedEnd)
                unlink(path.c_str());
        }
        static constexpr char kSaid[] = "bcg: stopped by a signal\n";
        (void)!write(STDERR_FILENO, kSaid, sizeof kSaid - 1);
        _exit(kExitInterrupted);
    }

    int wake_;
    std::mutex mutex_;
    std::condition_variable ended_;
    bool ending_ = false;
    std::thread thread_;
};

Watcher* gWatcher = nullptr;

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
            gWatcher = new Watcher(ends[0]);
            gWakeWatcher.store(ends[1]);
            std::atexit([] { gWatcher->Stop(gWakeWatcher.load()); });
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
