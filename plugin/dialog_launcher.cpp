#include "plugin/dialog_launcher.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "contract/host_memory.h"
#include "contract/tone_parameters.h"
#include "dialogwire/dialog_process.h"
#include "dialogwire/dialog_wire.h"
#include "dialogwire/program_trust.h"
#include "sdk/last_error.h"
#include "settings/utf8.h"

extern char** environ;

namespace FilterSpace {
namespace {

using Clock = std::chrono::steady_clock;
using DialogWire::Head;
using DialogWire::Kind;
using DialogWire::Message;

// A failure of the conversation, as the reason the caller reports.
struct Failure {
    std::string why;
    bool stopped = false;  // the host's abort flag ended the call
};

std::string ErrnoText(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

// A file descriptor closed with its owner.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    ~Fd() {
        if (fd_ >= 0) close(fd_);
    }
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    // A copy numbered 10 or above, so that it never collides with the child's fixed numbers.
    Fd High() const { return Fd(fcntl(fd_, F_DUPFD_CLOEXEC, 10)); }

private:
    int fd_ = -1;
};

// The file this code was loaded from, by its absolute name with every link resolved: the
// dynamic linker keeps the name a host passed to dlopen, which may be relative to a working
// folder left since, or a link elsewhere; the kernel's map of the process names the file
// itself.
std::string OwnLibrary() {
    Dl_info info{};
    const auto self = reinterpret_cast<uintptr_t>(&OwnLibrary);
    if (dladdr(reinterpret_cast<void*>(self), &info) != 0 && info.dli_fname != nullptr &&
        info.dli_fname[0] == '/')
        if (char* resolved = realpath(info.dli_fname, nullptr)) {
            std::string path = resolved;
            std::free(resolved);
            return path;
        }
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        uintptr_t start = 0, end = 0;
        if (std::sscanf(line.c_str(), "%" SCNxPTR "-%" SCNxPTR, &start, &end) != 2) continue;
        const auto path = line.find('/');
        if (start <= self && self < end && path != std::string::npos) return line.substr(path);
    }
    return {};
}

// The program lies in "bcgfilter/" beside the library that holds this code, wherever that was
// installed or built; neither PATH nor the working folder is looked at.
std::string ProgramPath(const std::string& library) {
    return library.substr(0, library.rfind('/') + 1) + "bcgfilter/bcg-dialog";
}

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

// The record's input image (and mask), packed top row first, in a memory file sealed against
// every change, so that the program reads the host's pixels and can touch nothing of the host.
Fd SealedImage(const filtersettings& f, const Head& head) {
    Fd file(memfd_create("bcgfilter-image", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    const int64_t image_bytes = DialogWire::ImageBytes(head);
    const int64_t mask_bytes = DialogWire::MaskBytes(head);
    if (!file || ftruncate(file.get(), image_bytes + mask_bytes) != 0) return {};
    auto write_rows = [&](const uint8_t* row0, int64_t stride, int64_t row_bytes, int64_t at) {
        for (int32_t y = 0; y < head.height; ++y) {
            const uint8_t* row = row0 + y * stride;
            for (int64_t done = 0; done < row_bytes;) {
                const ssize_t n =
                    pwrite(file.get(), row + done, row_bytes - done, at + y * row_bytes + done);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) return false;
                done += n;
            }
        }
        return true;
    };
    const int64_t row_bytes = image_bytes / std::max(head.height, 1);
    if (!write_rows(f.inData, f.inStride, row_bytes, 0)) return {};
    const int64_t mask_row = (int64_t{f.width} + 7) / 8;
    if (f.mask != nullptr && !write_rows(f.mask, mask_row, mask_row, image_bytes)) return {};
    const int seals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL;
    if (fcntl(file.get(), F_ADD_SEALS, seals) != 0) return {};
    return file;
}

// One run of the dialog program, ended and waited for when it goes.
class DialogProgram {
public:
    // Starts `program` with the socket and, when given, the image; nothing on failure.
    static std::unique_ptr<DialogProgram> Start(const std::string& program, const Fd& image,
                                                std::string& why);
    DialogProgram(pid_t pid, Fd socket, Fd errors, Fd ended)
        : pid_(pid),
          socket_(std::move(socket)),
          errors_(std::move(errors)),
          ended_fd_(std::move(ended)) {}
    DialogProgram(const DialogProgram&) = delete;
    DialogProgram& operator=(const DialogProgram&) = delete;
    ~DialogProgram() { End(); }

    bool Send(const Head& head, std::string_view text) {
        return DialogWire::Send(socket_.get(), head, text);
    }
    // The next message; nothing when the program went away, `deadline` passed first or the
    // host's abort flag `stop` (if any) was raised.
    std::optional<Message> Next(std::optional<Clock::time_point> deadline, const int32_t* stop,
                                bool& timed_out, bool& stopped);
    // Waits a moment for the program to end, or ends it at once when `now`, and says how it
    // ended.
    std::string End(bool now = false);

private:
    void ReadErrors();
    std::string LastErrorLine() const;

    pid_t pid_ = -1;
    Fd socket_, errors_, ended_fd_;
    std::string said_;  // the end of what the program wrote on standard error
    std::string ended_;
};

std::unique_ptr<DialogProgram> DialogProgram::Start(const std::string& program, const Fd& image,
                                                    std::string& why) {
    int pair[2], pipe_ends[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
        why = ErrnoText("socketpair");
        return nullptr;
    }
    Fd ours(pair[0]), theirs_low(pair[1]);
    if (pipe2(pipe_ends, O_CLOEXEC) != 0) {
        why = ErrnoText("pipe");
        return nullptr;
    }
    Fd errors(pipe_ends[0]), errors_low(pipe_ends[1]);
    const Fd theirs = theirs_low.High(), error_end = errors_low.High();
    const Fd image_end = image ? image.High() : Fd();

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, theirs.get(), DialogWire::kSocketFd);
    if (image_end)
        posix_spawn_file_actions_adddup2(&actions, image_end.get(), DialogWire::kImageFd);
    posix_spawn_file_actions_adddup2(&actions, error_end.get(), STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    // The host's other files stay the host's: a pipe it waits on must not stay open here.
    posix_spawn_file_actions_addclosefrom_np(
        &actions, image_end ? DialogWire::kImageFd + 1 : DialogWire::kSocketFd + 1);
    posix_spawnattr_t attributes;
    DialogWire::InitSpawnSignals(attributes);
    char name[] = "bcg-dialog";
    char* argv[] = {name, nullptr};
    pid_t pid = -1;
    const int error = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        why = "the settings dialog " + program + " cannot be started: " + std::strerror(error);
        return nullptr;
    }
    // Tells when the program ends even where a copy of its socket lives on in a process it
    // started, or in one the host forked meanwhile.
    Fd ended(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
    return std::make_unique<DialogProgram>(pid, std::move(ours), std::move(errors),
                                           std::move(ended));
}

void DialogProgram::ReadErrors() {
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

std::optional<Message> DialogProgram::Next(std::optional<Clock::time_point> deadline,
                                           const int32_t* stop, bool& timed_out, bool& stopped) {
    // How often the host's abort flag is looked at.
    constexpr int kStopPollMs = 20;
    timed_out = stopped = false;
    for (;;) {
        if (stop != nullptr && LoadHostInt(stop) != 0) {
            stopped = true;
            return std::nullopt;
        }
        int wait_ms = stop != nullptr ? kStopPollMs : -1;
        if (deadline) {
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
            if (left.count() <= 0) {
                timed_out = true;
                return std::nullopt;
            }
            wait_ms = wait_ms < 0 ? static_cast<int>(left.count())
                                  : std::min(wait_ms, static_cast<int>(left.count()));
        }
        pollfd watched[3] = {
            {socket_.get(), POLLIN, 0}, {ended_fd_.get(), POLLIN, 0}, {errors_.get(), POLLIN, 0}};
        const int ready = poll(watched, errors_ ? 3 : 2, wait_ms);
        if (ready < 0 && errno != EINTR) return std::nullopt;
        if (ready <= 0) continue;
        if (watched[2].revents != 0) ReadErrors();
        // A packet sent before the program ended is queued before its end can be seen.
        if (watched[0].revents != 0) return DialogWire::Receive(socket_.get());
        if (watched[1].revents != 0) return std::nullopt;
    }
}

std::string DialogProgram::LastErrorLine() const {
    std::string text = said_;
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text.substr(text.rfind('\n') + 1);
}

std::string DialogProgram::End(bool now) {
    if (pid_ < 0) return ended_;
    socket_ = Fd();  // a program still running sees the plug-in go and ends
    int status = 0;
    pid_t done = 0;
    for (int i = 0; i < (now ? 1 : 200) && (done = waitpid(pid_, &status, WNOHANG)) == 0; ++i)
        usleep(10000);
    if (done == 0) {
        kill(pid_, SIGKILL);
        done = waitpid(pid_, &status, 0);
    }
    pid_ = -1;
    // What the program wrote is in the pipe now; a process it started may hold the pipe open
    // for long after, so its end is not waited for.
    if (errors_) fcntl(errors_.get(), F_SETFL, O_NONBLOCK);
    while (errors_)
        ReadErrors();
    if (done < 0)
        ended_ = "the settings dialog ended";  // the host reaps its children itself
    else if (WIFSIGNALED(status))
        ended_ = "the settings dialog was ended by signal " + std::to_string(WTERMSIG(status)) +
                 " (" + strsignal(WTERMSIG(status)) + ")";
    else
        ended_ =
            "the settings dialog ended with exit status " + std::to_string(WEXITSTATUS(status));
    // A program that ends by itself says why last (Qt's fatal messages); one that was killed
    // had no say, and its earlier warnings would only mislead.
    if (done > 0 && WIFEXITED(status))
        if (const std::string line = LastErrorLine(); !line.empty()) ended_ += ": " + line;
    return ended_;
}

// The program the plug-in was installed with, or why there is none to start.
std::optional<std::string> InstalledProgram(Failure& failure) {
    const std::string library = OwnLibrary();
    if (library.empty()) {
        failure.why =
            "the settings dialog is not installed (the plug-in cannot find its own "
            "folder; package bcgfilter-dialog)";
        return std::nullopt;
    }
    const std::string program = ProgramPath(library);
    if (access(program.c_str(), X_OK) != 0) {
        failure.why = "the settings dialog is not installed (" + program +
                      " is missing; package bcgfilter-dialog)";
        return std::nullopt;
    }
    struct stat plugin {};
    if (stat(library.c_str(), &plugin) != 0) {
        failure.why = ErrnoText(("the settings dialog is not started: " + library).c_str());
        return std::nullopt;
    }
    if (const auto why = DialogWire::UntrustedOnTheWay(program, plugin.st_uid)) {
        failure.why = "the settings dialog is not started: " + *why;
        return std::nullopt;
    }
    return program;
}

// Sends the request and waits for the final answer: nothing but applied, cancelled or closed.
// A raised abort flag `stop` ends the program and the call.
std::optional<Message> Converse(const Head& request, std::string_view text, const Fd& image,
                                const int32_t* stop, Failure& failure) {
    const std::optional<std::string> program = InstalledProgram(failure);
    if (!program) return std::nullopt;
    const std::unique_ptr<DialogProgram> dialog =
        DialogProgram::Start(*program, image, failure.why);
    if (!dialog) return std::nullopt;
    dialog->Send(request, text);  // a program already gone is told below
    bool timed_out = false, stopped = false;
    const auto deadline = Clock::now() + std::chrono::seconds(kShownTimeoutSeconds);
    std::optional<Message> answer = dialog->Next(deadline, stop, timed_out, stopped);
    if (answer && answer->head.kind == Kind::shown)
        answer = dialog->Next(std::nullopt, stop, timed_out, stopped);
    if (stopped) {
        dialog->End(true);
        failure.why = "the dialog was stopped by the host";
        failure.stopped = true;
        return std::nullopt;
    }
    if (timed_out) {
        dialog->End(true);
        failure.why = "the display " + DisplayName() + " did not answer within " +
                      std::to_string(kShownTimeoutSeconds) + " s";
        return std::nullopt;
    }
    if (!answer) {
        failure.why = dialog->End();
        return std::nullopt;
    }
    if (answer->head.kind == Kind::failed) {
        failure.why = answer->text;
        return std::nullopt;
    }
    return answer;
}

// The values of an Apply, each within the range of its parameter, or why not: the program
// is another process, and the host must not be handed settings the plug-in refuses.
std::optional<std::string> OutOfRange(const Head& answer) {
    const ToneParams values{answer.brightness, answer.contrast, answer.gamma, answer.selector};
    for (const ToneParameter& parameter : kToneParameters) {
        const int32_t value = values.*parameter.field;
        if (value < parameter.min || value > parameter.max)
            return "the settings dialog answered " + ToUtf8(parameter.key) + " " +
                   std::to_string(value) + ", outside " + std::to_string(parameter.min) + ".." +
                   std::to_string(parameter.max);
    }
    return std::nullopt;
}

}  // namespace

DialogResult RunSettingsDialog(filtersettings& record) {
    Head request{Kind::settings_dialog};
    request.width = record.width;
    request.height = record.height;
    request.channelCount = record.inChannelCount;
    request.pixelSize = record.inPixelSize;
    request.hasMask = record.mask != nullptr ? 1 : 0;
    request.brightness = record.brightness;
    request.contrast = record.contrast;
    request.gamma = record.gamma;
    request.selector = record.selector;
    const Fd image = SealedImage(record, request);
    if (!image) {
        SetLastErrorMessage(ErrnoText("the image cannot be handed to the settings dialog"));
        return DialogResult::unavailable;
    }
    Failure failure;
    const std::optional<Message> answer =
        Converse(request, {}, image, record.killSignalPtr, failure);
    StoreHostInt(record.killSignalPtr, 0);
    if (!answer) {
        SetLastErrorMessage(failure.why);
        return failure.stopped ? DialogResult::stopped : DialogResult::unavailable;
    }
    if (answer->head.kind != Kind::applied) {
        SetLastErrorMessage("the dialog was cancelled");
        return DialogResult::cancelled;
    }
    if (const std::optional<std::string> why = OutOfRange(answer->head)) {
        SetLastErrorMessage(*why);
        return DialogResult::unavailable;
    }
    record.brightness = answer->head.brightness;
    record.contrast = answer->head.contrast;
    record.gamma = answer->head.gamma;
    record.selector = answer->head.selector;
    return DialogResult::applied;
}

void ShowMessageBox(std::string_view text) {
    Failure ignored;
    Converse(Head{Kind::message_box}, text, Fd(), nullptr, ignored);
}

}  // namespace FilterSpace
