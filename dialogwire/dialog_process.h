// The dialog program as a process: started with the conversation's socket and the image as the
// descriptors dialog_wire.h names, the host's signal mask and dispositions left behind, and
// ended and reaped with its owner.
#pragma once

#include <spawn.h>
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>

#include "dialogwire/dialog_wire.h"

namespace DialogWire {

// A file descriptor closed with its owner.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& other) noexcept;
    Fd& operator=(Fd&& other) noexcept;
    ~Fd();
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// "what: <the reason of errno>".
std::string ErrnoText(const char* what);

// Initialises attributes so that the program starts with no signal blocked and every signal's
// default disposition: the host's blocked or ignored signals are not the program's. The caller
// destroys them.
void InitSpawnSignals(posix_spawnattr_t& attributes);

class DialogProcess {
public:
    // Starts `program` with the socket as kSocketFd and `image` as kImageFd; throws
    // std::runtime_error with the reason when it cannot.
    DialogProcess(const std::string& program, const Fd& image);
    // Closes the socket (a program still running sees its owner go and ends), waits up to 2 s
    // for the program to end, else ends it.
    ~DialogProcess();
    DialogProcess(const DialogProcess&) = delete;
    DialogProcess& operator=(const DialogProcess&) = delete;

    bool Send(const Head& head, std::string_view text) const;
    // The next message; nothing when the program went away or `deadline` passed first.
    std::optional<Message> Next(
        std::optional<std::chrono::steady_clock::time_point> deadline) const;

private:
    pid_t pid_ = -1;
    Fd socket_;
};

}  // namespace DialogWire
