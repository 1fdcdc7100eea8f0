// The dialog program as a child process: the one owner of its descriptors, started only where
// program_trust.h trusts it, with the conversation's socket and the image as the descriptors
// dialog_wire.h names, /dev/null as its standard input and output, its standard error kept, and
// the host's signal mask and dispositions left behind; its messages awaited together with its
// end, a deadline and the host's abort flag; ended and reaped with its owner.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>

#include <bcgfilter/dialogwire/dialog_wire.h>

namespace DialogWire {

using Clock = std::chrono::steady_clock;

// How long a program has to put its window on the screen: a display that does not answer
// within it is taken for one that never will.
constexpr std::chrono::seconds kShownTimeout{5};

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
    // A copy numbered 10 or above, so that it never collides with the child's fixed numbers.
    Fd High() const;

private:
    int fd_ = -1;
};

// "what: <the reason of errno>".
std::string ErrnoText(const char* what);

// Why a dialog gave no answer, as the reason the caller reports.
struct DialogFailure : std::runtime_error {
    explicit DialogFailure(const std::string& why, bool stopped = false)
        : std::runtime_error(why), stopped(stopped) {}
    bool stopped;  // the host's abort flag ended it
};

class DialogProcess {
public:
    // What ended a wait for the next message.
    enum class Outcome { message, ended, timed_out, stopped };
    struct Event {
        Outcome outcome = Outcome::ended;
        Message message{};  // when outcome is message
    };

    // Starts `program` for the filter library `library` with the socket and, when given,
    // `image`; throws DialogFailure with the reason when the program is not trusted (see
    // program_trust.h) or cannot be started.
    DialogProcess(const std::string& program, const std::string& library, const Fd& image);
    // End(false).
    ~DialogProcess();
    DialogProcess(const DialogProcess&) = delete;
    DialogProcess& operator=(const DialogProcess&) = delete;

    bool Send(const Head& head, std::string_view text) const;
    // The next message, or what came first: the program's end, `deadline` or the raised abort
    // flag at `stop` (when not null). Throws WireError for a packet that is not of this wire.
    Event Next(std::optional<Clock::time_point> deadline, const int32_t* stop);
    // Closes the socket (a program still running sees its owner go and ends) and waits up to
    // 2 s for the program to end, else, or at once when `now`, ends it; says how it ended,
    // with the last line it wrote on its standard error when it ended by itself.
    std::string End(bool now = false);

private:
    void ReadErrors();
    std::string LastErrorLine() const;
    void Kill() const;
    std::optional<int> Reap() const;  // the wait status; nothing when the host reaped it

    pid_t pid_ = -1;
    Fd socket_, errors_, ended_fd_;
    std::string said_;  // the end of what the program wrote on standard error
    std::string ended_;
};

// Sends the request and waits for the final answer: applied, cancelled or closed. The program
// must say `shown` within `shown_timeout`; after that it has all the time the user takes. A
// raised abort flag at `stop` (when not null) ends the program, and the flag is cleared however
// the conversation ends, as after a run. Throws DialogFailure with the reason for every other
// outcome.
Message Converse(DialogProcess& dialog, const Head& request, std::string_view text, int32_t* stop,
                 std::chrono::seconds shown_timeout = kShownTimeout);

}  // namespace DialogWire
