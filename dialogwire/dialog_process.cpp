#include "dialogwire/dialog_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

extern char** environ;

namespace DialogWire {

Fd::Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

Fd& Fd::operator=(Fd&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
}

Fd::~Fd() {
    if (fd_ >= 0) close(fd_);
}

std::string ErrnoText(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

void InitSpawnSignals(posix_spawnattr_t& attributes) {
    posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
}

DialogProcess::DialogProcess(const std::string& program, const Fd& image) {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
        throw std::runtime_error(ErrnoText("socketpair"));
    socket_ = Fd(pair[0]);
    const Fd theirs(pair[1]);
    // Moved above both target descriptors first, so that neither dup2 overwrites the other.
    const Fd socketHigh(fcntl(theirs.get(), F_DUPFD_CLOEXEC, kImageFd + 1));
    const Fd imageHigh(fcntl(image.get(), F_DUPFD_CLOEXEC, kImageFd + 1));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, socketHigh.get(), kSocketFd);
    posix_spawn_file_actions_adddup2(&actions, imageHigh.get(), kImageFd);
    // The host's other files stay the host's.
    posix_spawn_file_actions_addclosefrom_np(&actions, kImageFd + 1);
    posix_spawnattr_t attributes;
    InitSpawnSignals(attributes);
    char name[] = "bcg-dialog";
    char* argv[] = {name, nullptr};
    const int error = posix_spawn(&pid_, program.c_str(), &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0)
        throw std::runtime_error("the settings dialog " + program +
                                 " cannot be started: " + std::strerror(error));
}

DialogProcess::~DialogProcess() {
    socket_ = Fd();
    if (pid_ < 0) return;
    int status = 0;
    pid_t done = 0;
    for (int i = 0; i < 200 && (done = waitpid(pid_, &status, WNOHANG)) == 0; ++i)
        usleep(10000);
    if (done == 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
    }
}

bool DialogProcess::Send(const Head& head, std::string_view text) const {
    return DialogWire::Send(socket_.get(), head, text);
}

std::optional<Message> DialogProcess::Next(
    std::optional<std::chrono::steady_clock::time_point> deadline) const {
    for (;;) {
        int wait = -1;
        if (deadline) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                *deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return std::nullopt;
            wait = static_cast<int>(left.count());
        }
        pollfd watched{socket_.get(), POLLIN, 0};
        const int ready = poll(&watched, 1, wait);
        if (ready < 0 && errno != EINTR) return std::nullopt;
        if (ready > 0) return Receive(socket_.get());
    }
}

}  // namespace DialogWire
