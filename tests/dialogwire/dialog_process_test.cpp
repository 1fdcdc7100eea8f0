// The dialog program as a child process, played by small scripts: what the conversation gives
// for each way a program answers or fails, the host's abort flag, the time limit for the
// window, the trust check before the start, and that no child is left behind.
#include <bcgfilter/dialogwire/dialog_process.h>

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

namespace DialogWire {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Answers the request's text back in an applied reply, after `shown`.
constexpr const char* kEcho = R"(#!/usr/bin/python3
import socket, struct
wire = socket.socket(fileno=3)
text = wire.recv(65536)[48:]
head = lambda kind, version=1: struct.pack("<3I9i", 0x44474342, version, kind, *[0] * 9)
wire.send(head(3))
wire.send(head(4) + text)
)";

// Answers in a version of the wire this build does not speak.
constexpr const char* kOtherVersion = R"(#!/usr/bin/python3
import socket, struct
wire = socket.socket(fileno=3)
wire.recv(65536)
wire.send(struct.pack("<3I9i", 0x44474342, 2, 3, *[0] * 9))
)";

constexpr const char* kFailsLoudly = R"(#!/bin/sh
echo "a warning" >&2
echo "fatal: could not connect to display" >&2
exit 1
)";

constexpr const char* kSleeps = "#!/bin/sh\nexec sleep 30\n";

class DialogProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(folder_);
        fs::permissions(folder_, fs::perms::owner_all | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read |
                                     fs::perms::others_exec);
    }
    void TearDown() override {
        fs::remove_all(folder_);
        errno = 0;
        EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1) << "a child was left behind";
        EXPECT_EQ(errno, ECHILD);
    }

    std::string Program(const char* script) {
        const fs::path path = folder_ / ("program-" + std::to_string(++programs_));
        std::ofstream(path) << script;
        fs::permissions(path, fs::perms::owner_all);
        return path.string();
    }

    // What the conversation with `program` gave: "applied <text>", "stopped: <why>" or the
    // reason.
    std::string Talk(const std::string& program, std::chrono::seconds shown_timeout = kShownTimeout,
                     int32_t* stop = nullptr) {
        try {
            DialogProcess dialog(program, library_, Fd());
            const Message answer =
                Converse(dialog, Head{Kind::message_box}, "hello", stop, shown_timeout);
            return (answer.head.kind == Kind::applied ? "applied " : "other ") + answer.text;
        } catch (const DialogFailure& failure) {
            return (failure.stopped ? "stopped: " : "") + std::string(failure.what());
        }
    }

    const fs::path folder_ =
        fs::temp_directory_path() / ("bcg-dialog-process-" + std::to_string(getpid()));
    // The library that starts the program: a file of this test's user.
    const std::string library_ = fs::canonical("/proc/self/exe").string();
    int programs_ = 0;
};

TEST_F(DialogProcessTest, EachWayOfAnsweringOrFailingGivesItsResult) {
    const std::pair<const char*, std::string> cases[] = {
        {kEcho, "applied hello"},
        {kOtherVersion,
         "the other side of the dialog's wire speaks version 2, this side version 1 (the plug-in "
         "and its dialog program are of different builds)"},
        // the last line it wrote on its standard error says why
        {kFailsLoudly,
         "the settings dialog ended with exit status 1: fatal: could not connect to display"},
    };
    for (const auto& [script, said] : cases) {
        SCOPED_TRACE(said);
        EXPECT_EQ(Talk(Program(script)), said);
    }
}

TEST_F(DialogProcessTest, TheHostsAbortFlagEndsTheProgramAndIsCleared) {
    int32_t stop = 0;
    std::jthread raiser([&] {
        std::this_thread::sleep_for(100ms);
        std::atomic_ref<int32_t>(stop).store(1);
    });
    EXPECT_EQ(Talk(Program(kSleeps), 60s, &stop), "stopped: the dialog was stopped by the host");
    raiser.join();
    EXPECT_EQ(std::atomic_ref<int32_t>(stop).load(), 0) << "the flag is cleared for the next call";
}

// The limit is a promise to the host: the call ends after it, and not long after.
TEST_F(DialogProcessTest, AWindowNotShownInTimeEndsTheCallAtTheLimit) {
    setenv("DISPLAY", ":77", 1);
    unsetenv("QT_QPA_PLATFORM");
    const auto start = Clock::now();
    EXPECT_EQ(Talk(Program(kSleeps), 1s), "the display :77 did not answer within 1 s");
    const auto took = Clock::now() - start;
    EXPECT_GE(took, 1s);
    EXPECT_LT(took, 1s + 1500ms) << "margin: the start of a shell and its end";
}

TEST_F(DialogProcessTest, AProgramInAFolderOthersMayWriteIsNotStarted) {
    const std::string program = Program(kEcho);
    fs::permissions(folder_, fs::perms::others_write, fs::perm_options::add);
    const passwd* me = getpwuid(geteuid());
    ASSERT_NE(me, nullptr);
    const std::string name = me->pw_name;
    EXPECT_EQ(Talk(program), "the settings dialog is not started: " + folder_.string() +
                                 " (owner " + name + ") may be written by others than " + name);
}

}  // namespace
}  // namespace DialogWire
