#include <bcgfilter/dialogwire/dialog_process.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <bcgfilter/contract/host_memory.h>
#include <bcgfilter/dialogwire/program_trust.h>

extern char** environ;

namespace DialogWire {
namespace {

// How often the host's abort flag is looked at: it is a location in the host's memory, which
// no descriptor announces.
constexpr int kStopPollMs = 20;
// How long a program that has been told to go may take to end by itself.
constexpr int kEndGraceMs = 2000;

std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// The display the program is about to open, for the message when it does not answer.
std::string DisplayName() {
    const std::string platform = Variable("QT_QPA_PLATFORM");
    const std::string wayland =
        Variable("WAYLAND_DISPLAY").empty() ? "wayland-0" : Variable("WAYLAND_DISPLAY");
    if (platform.rfind("wayland", 0) == 0) return wayland;
    if (platform.empty() && Variable("DISPLAY").empty()) return wayland;
    return Variable("DISPLAY");
}

void RefuseUntrusted(const std::string& program, const std::string& library) {
    struct stat filter {};
    if (stat(library.c_str(), &filter) != 0)
        throw DialogFailure(ErrnoText(("the settings dialog is not started: " + library).c_str()));
    if (const auto why = UntrustedOnTheWay(program, filter.st_uid))
        throw DialogFailure("the settings dialog is not started: " + *why);
}

// Milliseconds until `deadline`, at most `cap` (-1: no cap); -1 without either.
int WaitMs(std::optional<Clock::time_point> deadline, int cap) {
    if (!deadline) return cap;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
    const int ms = static_cast<int>(std::max<int64_t>(left.count(), 0));
    return cap < 0 ? ms : std::min(ms, cap);
}

// Initialises attributes so that the program starts with no signal blocked and every signal's
// default disposition: the host's blocked or ignored signals are not the program's. The caller
// destroys them.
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

}  // namespace

Fd::Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

Fd& Fd::operator=(Fd&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
}

Fd::~Fd() {
    if (fd_ >= 0) close(fd_);
}

Fd Fd::High() const {
    return Fd(fcntl(fd_, F_DUPFD_CLOEXEC, 10));
}

std::string ErrnoText(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

DialogProcess::DialogProcess(const std::string& program, const std::string& library,
                             const Fd& image) {
    RefuseUntrusted(program, library);
    int pair[2], pipe_ends[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
        throw DialogFailure(ErrnoText("socketpair"));
    socket_ = Fd(pair[0]);
    const Fd theirs_low(pair[1]);
    if (pipe2(pipe_ends, O_CLOEXEC) != 0) throw DialogFailure(ErrnoText("pipe"));
    errors_ = Fd(pipe_ends[0]);
    const Fd errors_low(pipe_ends[1]);
    // Moved above the target numbers first, so that no dup2 overwrites another's source.
    const Fd theirs = theirs_low.High(), error_end = errors_low.High();
    const Fd image_end = image ? image.High() : Fd();

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, theirs.get(), kSocketFd);
    if (image_end) posix_spawn_file_actions_adddup2(&actions, image_end.get(), kImageFd);
    posix_spawn_file_actions_adddup2(&actions, error_end.get(), STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    // The host's other files stay the host's: a pipe it waits on must not stay open here.
    posix_spawn_file_actions_addclosefrom_np(&actions, image_end ? kImageFd + 1 : kSocketFd + 1);
    posix_spawnattr_t attributes;
    InitSpawnSignals(attributes);
    char name[] = "bcg-dialog";
    char* argv[] = {name, nullptr};
    const int error = posix_spawn(&pid_, program.c_str(), &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        pid_ = -1;
        throw DialogFailure("the settings dialog " + program +
                            " cannot be started: " + std::strerror(error));
    }
    // Tells when the program ends even where a copy of its socket lives on in a process it
    // started, or in one the host forked meanwhile; and names this process, not a later one
    // that got its number after the host reaped it.
    ended_fd_ = Fd(static_cast<int>(syscall(SYS_pidfd_open, pid_, 0)));
}

DialogProcess::~DialogProcess() {
    End();
}

bool DialogProcess::Send(const Head& head, std::string_view text) const {
    return DialogWire::Send(socket_.get(), head, text);
}

void DialogProcess::ReadErrors() {
    char buffer[1024];
    const ssize_t n = read(errors_.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) return;
    if (n <= 0) {
        errors_ = Fd();
        return;
    }
    said_.append(buffer, static_cast<size_t>(n));
    constexpr size_t kKept = 4096;
    if (said_.size() > kKept) said_.erase(0, said_.size() - kKept);
}

DialogProcess::Event DialogProcess::Next(std::optional<Clock::time_point> deadline,
                                         const int32_t* stop) {
    for (;;) {
        if (stop != nullptr && FilterSpace::LoadHostInt(stop) != 0) return {Outcome::stopped};
        if (deadline && Clock::now() >= *deadline) return {Outcome::timed_out};
        pollfd watched[3] = {
            {socket_.get(), POLLIN, 0}, {ended_fd_.get(), POLLIN, 0}, {errors_.get(), POLLIN, 0}};
        const int ready =
            poll(watched, errors_ ? 3 : 2, WaitMs(deadline, stop != nullptr ? kStopPollMs : -1));
        if (ready < 0 && errno != EINTR) return {Outcome::ended};
        if (ready <= 0) continue;
        if (watched[2].revents != 0) ReadErrors();
        // A packet sent before the program ended is queued before its end can be seen.
        if (watched[0].revents != 0) {
            std::optional<Message> message = Receive(socket_.get());
            if (!message) return {Outcome::ended};
            return {Outcome::message, std::move(*message)};
        }
        if (watched[1].revents != 0) return {Outcome::ended};
    }
}

std::string DialogProcess::LastErrorLine() const {
    std::string text = said_;
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text.substr(text.rfind('\n') + 1);
}

void DialogProcess::Kill() const {
    if (ended_fd_)
        syscall(SYS_pidfd_send_signal, ended_fd_.get(), SIGKILL, nullptr, 0);
    else
        kill(pid_, SIGKILL);
}

std::optional<int> DialogProcess::Reap() const {
    int status = 0;
    pid_t done;
    do {
        done = waitpid(pid_, &status, 0);
    } while (done < 0 && errno == EINTR);
    if (done < 0) return std::nullopt;
    return status;
}

std::string DialogProcess::End(bool now) {
    if (pid_ < 0) return ended_;
    socket_ = Fd();
    // Without a pidfd (a kernel older than 5.3) there is nothing to wait on for the grace.
    pollfd ended{ended_fd_.get(), POLLIN, 0};
    const bool by_itself = !now && ended_fd_ && poll(&ended, 1, kEndGraceMs) == 1;
    if (!by_itself) Kill();
    const std::optional<int> status = Reap();
    pid_ = -1;
    // What the program wrote is in the pipe now; a process it started may hold the pipe open
    // for long after, so its end is not waited for.
    if (errors_) fcntl(errors_.get(), F_SETFL, O_NONBLOCK);
    while (errors_)
        ReadErrors();
    if (!status)
        ended_ = "the settings dialog ended";  // the host reaps its children itself
    else if (WIFSIGNALED(*status))
        ended_ = "the settings dialog was ended by signal " + std::to_string(WTERMSIG(*status)) +
                 " (" + strsignal(WTERMSIG(*status)) + ")";
    else
        ended_ =
            "the settings dialog ended with exit status " + std::to_string(WEXITSTATUS(*status));
    // A program that ends by itself says why last (Qt's fatal messages); one that was killed
    // had no say, and its earlier warnings would only mislead.
    if (status && WIFEXITED(*status))
        if (const std::string line = LastErrorLine(); !line.empty()) ended_ += ": " + line;
    return ended_;
}

namespace {

Message ConverseUntilTheEnd(DialogProcess& dialog, const Head& request, std::string_view text,
                            const int32_t* stop, std::chrono::seconds shown_timeout) {
    using Outcome = DialogProcess::Outcome;
    dialog.Send(request, text);  // a program already gone is told below
    DialogProcess::Event event;
    try {
        event = dialog.Next(Clock::now() + shown_timeout, stop);
        if (event.outcome == Outcome::message && event.message.head.kind == Kind::shown)
            event = dialog.Next(std::nullopt, stop);
    } catch (const WireError& e) {
        dialog.End(true);
        throw DialogFailure(e.what());
    }
    switch (event.outcome) {
        case Outcome::stopped:
            dialog.End(true);
            throw DialogFailure("the dialog was stopped by the host", true);
        case Outcome::timed_out:
            dialog.End(true);
            throw DialogFailure("the display " + DisplayName() + " did not answer within " +
                                std::to_string(shown_timeout.count()) + " s");
        case Outcome::ended:
            throw DialogFailure(dialog.End());
        case Outcome::message:
            break;
    }
    if (event.message.head.kind == Kind::failed) throw DialogFailure(event.message.text);
    return std::move(event.message);
}

}  // namespace

Message Converse(DialogProcess& dialog, const Head& request, std::string_view text, int32_t* stop,
                 std::chrono::seconds shown_timeout) {
    struct ClearFlag {
        int32_t* flag;
        ~ClearFlag() { FilterSpace::StoreHostInt(flag, 0); }
    } clear{stop};
    return ConverseUntilTheEnd(dialog, request, text, stop, shown_timeout);
}

}  // namespace DialogWire
