// The plug-in's windows as a host meets them: the built library loaded with dlopen in a child
// process, with displays that cannot be used, that never answer or that go away, and with a
// user at an X server of the test's own who applies or cancels the dialog.
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include <bcgfilter/settings/utf8.h>
#include "host_plugin.h"
#include "support/reference_tone.h"
#include "x_display.h"

namespace FilterSpace {
namespace {

using namespace test;  // the host-side helpers of host_plugin.h
namespace fs = std::filesystem;

constexpr uint32_t kReturn = 0xff0d, kHome = 0xff50, kEnd = 0xff57;  // X keysyms

std::string UserName(uid_t uid) {
    const passwd* entry = getpwuid(uid);
    return entry != nullptr ? entry->pw_name : "uid " + std::to_string(uid);
}

#define SKIP_WITHOUT_PROGRAM() \
    if (!BCG_DIALOG_BUILT)     \
    GTEST_SKIP() << "built with -DBCG_DIALOG=OFF: there is no dialog program to show it"

using Environment = std::vector<std::pair<std::string, std::string>>;

// A host in a process of its own: forked with exactly the display variables `env`, it runs
// `call` and sends back what it returned, followed by whether a child process was left behind.
class HostChild {
public:
    HostChild(const Environment& env, const std::function<std::string()>& call) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) ADD_FAILURE() << "pipe failed";
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            for (const char* name :
                 {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "BCG_DIALOG_OFFSCREEN"})
                unsetenv(name);
            for (const auto& [name, value] : env)
                setenv(name.c_str(), value.c_str(), 1);
            std::string said = call();
            errno = 0;
            const pid_t left = waitpid(-1, nullptr, WNOHANG);
            said += left < 0 && errno == ECHILD ? "|no child"
                    : left == 0                 ? "|child running"
                                                : "|zombie";
            (void)!write(fds[1], said.data(), said.size());
            _exit(0);
        }
        close(fds[1]);
        from_child_ = fds[0];
    }
    ~HostChild() {
        if (from_child_ >= 0) Finish();
    }
    HostChild(const HostChild&) = delete;
    HostChild& operator=(const HostChild&) = delete;

    pid_t pid() const { return pid_; }

    // What the host said, or how it died, within `limit`; a host still busy after it is killed
    // and fails the test.
    std::string FinishWithin(std::chrono::milliseconds limit) {
        pollfd watched{from_child_, POLLIN, 0};
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                ADD_FAILURE() << "the host still waited after " << limit.count() << " ms";
                kill(pid_, SIGKILL);
                break;
            }
            if (poll(&watched, 1, static_cast<int>(left.count())) == 1) break;
        }
        return Collect();
    }

    // FinishWithin a limit that no host of these tests comes near: a hang guard.
    std::string Finish() { return FinishWithin(std::chrono::seconds(30)); }

    // The processes the host started; the kernel lists them for its main thread.
    std::vector<pid_t> Children() const {
        std::ifstream list("/proc/" + std::to_string(pid_) + "/task/" + std::to_string(pid_) +
                           "/children");
        std::vector<pid_t> children;
        for (pid_t child; list >> child;)
            children.push_back(child);
        return children;
    }

    // Waits up to ten seconds for the host to have started the dialog program.
    pid_t WaitForProgram() const {
        for (int i = 0; i < 1000; ++i) {
            if (const auto children = Children(); !children.empty()) return children.front();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }

private:
    // What the host said, or how it died, once it has ended or been killed.
    std::string Collect() {
        std::string said;
        char buffer[1024];
        for (ssize_t n; (n = read(from_child_, buffer, sizeof buffer)) > 0;)
            said.append(buffer, static_cast<size_t>(n));
        close(from_child_);
        from_child_ = -1;
        int status = 0;
        waitpid(pid_, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return said + "|host died with status " + std::to_string(status);
        return said;
    }

    pid_t pid_ = -1;
    int from_child_ = -1;
};

struct Photo {
    Image in{64, 48, 3}, out{64, 48, 3};
    xml_node tree;
    Photo() {
        Randomise(in.pixels, 3);
        tree.XmlSetChildValueByName(u"Run_Local", 0);
        AddPin(tree, u"InputImage0", in);
        AddPin(tree, u"OutputImage0", out);
    }
};

// The call a host makes for the dialog: the values applied, or the reason for 0.
std::string AskForSettings(Photo& photo) {
    const intptr_t result = plugin().CreateFilterSettings(Marshalled(photo.tree).get(), false);
    if (result == 0) return plugin().GetLastErrorMessage();
    const auto tree = Take(result);
    std::string said;
    for (const char16_t* key : {u"Brightness", u"Contrast", u"Gamma", u"Selector"})
        said += ToUtf8(tree->XmlGetChildStringValueByName(key)) + " ";
    RunControl control;
    control.AddTo(*tree, false);
    if (!plugin().ExecuteFilter(Marshalled(*tree).get())) return said + "not run";
    const Params applied{std::stoi(ToUtf8(tree->XmlGetChildStringValueByName(u"Brightness"))),
                         std::stoi(ToUtf8(tree->XmlGetChildStringValueByName(u"Contrast"))),
                         std::stoi(ToUtf8(tree->XmlGetChildStringValueByName(u"Gamma"))),
                         std::stoi(ToUtf8(tree->XmlGetChildStringValueByName(u"Selector")))};
    for (size_t i = 0; i < photo.in.pixels.size(); ++i)
        if (photo.out.pixels[i] != ReferenceByte(applied, i % 3, photo.in.pixels[i]))
            return said + "wrong pixel " + std::to_string(i);
    return said + "run";
}

std::string AskForSettings() {
    Photo photo;
    return AskForSettings(photo);
}

// A test with an X server of its own, a host on it and a user at it; skipped where Xvfb does
// not start. The host is ended (within its limit) before the user and the server.
class AtXServer : public ::testing::Test {
protected:
    void SetUp() override {
        server_.emplace();
        if (display().empty()) GTEST_SKIP() << "Xvfb does not start here (Debian package xvfb)";
    }

    Xvfb& server() { return *server_; }
    const std::string& display() const { return server_->display(); }
    // A host with this server as its display, running `call`.
    HostChild& Host(const std::function<std::string()>& call) {
        return host_.emplace(Environment{{"DISPLAY", display()}}, call);
    }
    XUser& User() { return user_ ? *user_ : user_.emplace(display()); }

private:
    std::optional<Xvfb> server_;
    std::optional<XUser> user_;
    std::optional<HostChild> host_;
};

// The same, where the dialog program is built.
class DialogAtX : public AtXServer {
protected:
    void SetUp() override {
        SKIP_WITHOUT_PROGRAM();
        AtXServer::SetUp();
    }
};

// The plug-in's promise: a window not on the screen within 5 s ends the call. The margin is
// what the host's call takes besides the wait (its fork, the plug-in's start of the program and
// its end), so that a call ending late fails.
constexpr auto kShownTimeout = std::chrono::seconds(5);
constexpr auto kTimeoutMargin = std::chrono::seconds(2);

// What the host's dialog call said under `env`, checking that it ended at the time-out: not
// before it, and not after it and the margin.
std::string AskUntilTheTimeout(const Environment& env) {
    const auto start = std::chrono::steady_clock::now();
    std::string said = HostChild(env, [] { return AskForSettings(); }).Finish();
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    EXPECT_GE(took, kShownTimeout) << "the call ended before the time-out";
    EXPECT_LE(took, kShownTimeout + kTimeoutMargin) << "the call ended " << took.count() << " ms";
    return said;
}

// ---- Where nobody could see the window ---------------------------------------------------------

TEST(DialogProgram, IsRefusedAtOnceWhereNobodyCouldSeeTheWindow) {
    SKIP_WITHOUT_PROGRAM();
    const std::string refused = "CreateFilterSettings: no display to show the settings dialog on: ";
    const std::pair<Environment, std::string> cases[] = {
        {{}, "none of DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM is set"},
        {{{"DISPLAY", ":4097"}}, "cannot connect to display :4097"},
        {{{"QT_QPA_PLATFORM", "offscreen"}},
         "the Qt platform \"offscreen\" shows no window (BCG_DIALOG_OFFSCREEN=1 allows it)"},
        {{{"QT_QPA_PLATFORM", "minimal"}, {"BCG_DIALOG_OFFSCREEN", "yes"}},
         "the Qt platform \"minimal\" shows no window (BCG_DIALOG_OFFSCREEN=1 allows it)"},
        {{{"WAYLAND_DISPLAY", "wayland-97"}, {"XDG_RUNTIME_DIR", "/nonexistent"}},
         "cannot connect to display wayland-97 (/nonexistent/wayland-97: No such file or "
         "directory)"},
    };
    for (const auto& [env, why] : cases) {
        SCOPED_TRACE(why);
        EXPECT_EQ(HostChild(env, [] { return AskForSettings(); }).Finish(),
                  refused + why + "|no child");
    }
}

TEST(DialogProgram, IsNotInstalledBesideACopyOfThePlugin) {
    const fs::path folder = fs::temp_directory_path() / ("bcg-alone-" + std::to_string(getpid()));
    fs::create_directories(folder);
    fs::copy_file(BCGFILTER_PATH, folder / "libbcgfilter.so", fs::copy_options::overwrite_existing);
    const std::string said =
        HostChild({{"DISPLAY", ":4097"}}, [&] {
            const hostkit::PluginBinder copy((folder / "libbcgfilter.so").string(), "test");
            Photo photo;
            copy.CreateFilterSettings(Marshalled(photo.tree).get(), false);
            return std::string(copy.GetLastErrorMessage());
        }).Finish();
    fs::remove_all(folder);
    EXPECT_EQ(said, "CreateFilterSettings: the settings dialog is not installed (" +
                        (folder / "bcgfilter/bcg-dialog").string() +
                        " is missing; package bcgfilter-dialog)|no child");
}

// A host may load the plug-in by a name relative to a working folder it has left since.
TEST(DialogProgram, IsFoundBesideAPluginLoadedByARelativeName) {
    SKIP_WITHOUT_PROGRAM();
    const fs::path plugin_path = BCGFILTER_PATH;
    const std::string said = HostChild({}, [&] {
                                 fs::current_path(plugin_path.parent_path().parent_path());
                                 const hostkit::PluginBinder relative(
                                     "./lib/" + plugin_path.filename().string(), "test");
                                 fs::current_path("/");
                                 Photo photo;
                                 relative.CreateFilterSettings(Marshalled(photo.tree).get(), false);
                                 return std::string(relative.GetLastErrorMessage());
                             }).Finish();
    EXPECT_EQ(said,
              "CreateFilterSettings: no display to show the settings dialog on: none of "
              "DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM is set|no child");
}

// ---- Displays that never answer or go away -----------------------------------------------------

// A Unix socket that listens and never answers, in the abstract namespace where the X library
// looks first for display :number; the number is one that no server uses.
class SilentXSocket {
public:
    SilentXSocket() {
        for (number_ = 4100; number_ < 4200; ++number_) {
            fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            const std::string name = "/tmp/.X11-unix/X" + std::to_string(number_);
            std::memcpy(address.sun_path + 1, name.data(), name.size());
            const socklen_t size = offsetof(sockaddr_un, sun_path) + 1 + name.size();
            if (bind(fd_, reinterpret_cast<sockaddr*>(&address), size) == 0 && listen(fd_, 8) == 0)
                return;
            close(fd_);
        }
        fd_ = -1;
    }
    ~SilentXSocket() { close(fd_); }
    std::string display() const { return ":" + std::to_string(number_); }

private:
    int number_ = 0, fd_ = -1;
};

TEST_F(DialogAtX, ADisplayThatNeverAnswersEndsTheCallAtTheTimeout) {
    server().Stop();
    const SilentXSocket silent;
    for (const std::string& display : {display(), silent.display()}) {
        SCOPED_TRACE(display);
        EXPECT_EQ(
            AskUntilTheTimeout({{"DISPLAY", display}}),
            "CreateFilterSettings: the display " + display + " did not answer within 5 s|no child");
    }
}

// A Wayland compositor's socket in a runtime folder of the test's own: one that accepts each
// connection and closes it at once, or one that listens and never answers.
class FakeCompositor {
public:
    explicit FakeCompositor(bool hang_up)
        : folder_(fs::temp_directory_path() / ("bcg-wayland-" + std::to_string(getpid()))) {
        fs::create_directories(folder_);
        fs::permissions(folder_, fs::perms::owner_all);
        fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = (folder_ / "wayland-bcg").string();
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(fd_, 8);
        if (hang_up)
            acceptor_ = std::thread([this] {
                while (!stop_) {
                    pollfd watched{fd_, POLLIN, 0};
                    if (poll(&watched, 1, 50) == 1) close(accept(fd_, nullptr, nullptr));
                }
            });
    }
    ~FakeCompositor() {
        stop_ = true;
        if (acceptor_.joinable()) acceptor_.join();
        close(fd_);
        fs::remove_all(folder_);
    }
    Environment env() const {
        return {{"WAYLAND_DISPLAY", "wayland-bcg"},
                {"XDG_RUNTIME_DIR", folder_.string()},
                {"QT_QPA_PLATFORM", "wayland"}};
    }

private:
    fs::path folder_;
    int fd_ = -1;
    std::atomic<bool> stop_ = false;
    std::thread acceptor_;
};

TEST(DialogProgram, ABrokenOrSilentWaylandSocketEndsTheCallAndNotTheHost) {
    SKIP_WITHOUT_PROGRAM();
    {
        const FakeCompositor hangs_up(true);
        const std::string said =
            HostChild(hangs_up.env(), [] { return AskForSettings(); }).Finish();
        EXPECT_EQ(
            said.rfind("CreateFilterSettings: the settings dialog ended with exit status 1: ", 0),
            0u)
            << said;
        EXPECT_TRUE(said.ends_with("|no child")) << said;
    }
    const FakeCompositor silent(false);
    EXPECT_EQ(AskUntilTheTimeout(silent.env()),
              "CreateFilterSettings: the display wayland-bcg did not answer within 5 s|no child");
}

TEST_F(DialogAtX, AnXServerThatGoesAwayWhileTheDialogIsOpenEndsTheCallAndNotTheHost) {
    HostChild& host = Host([] {
        std::string said = AskForSettings();
        Photo photo;
        RunControl control;
        control.AddTo(photo.tree, true);
        return said + (plugin().ExecuteFilter(Marshalled(photo.tree).get()) ? "|runs" : "|fails");
    });
    ASSERT_TRUE(User().WaitForWindow(400, 100)) << "the dialog did not appear";
    server().Kill();
    const std::string said = host.Finish();
    EXPECT_EQ(said.rfind("CreateFilterSettings: the settings dialog ended with exit status 1: ", 0),
              0u)
        << said;
    EXPECT_TRUE(said.ends_with("|runs|no child")) << said;
}

// ---- The dialog program itself ending, or its host ---------------------------------------------

const Environment kUnseen = {{"QT_QPA_PLATFORM", "offscreen"}, {"BCG_DIALOG_OFFSCREEN", "1"}};

TEST(DialogProgram, AProgramKilledWhileOpenEndsTheCallWithTheSignal) {
    SKIP_WITHOUT_PROGRAM();
    HostChild host(kUnseen, [] { return AskForSettings(); });
    const pid_t program = host.WaitForProgram();
    ASSERT_GT(program, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // let it open the window
    kill(program, SIGKILL);
    EXPECT_EQ(host.Finish(),
              "CreateFilterSettings: the settings dialog was ended by signal 9 (Killed)|no child");
}

TEST(DialogProgram, EndsWhenItsHostDoes) {
    SKIP_WITHOUT_PROGRAM();
    // The orphaned program comes to this process, which can then see how it ended.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    HostChild host(kUnseen, [] { return AskForSettings(); });
    const pid_t program = host.WaitForProgram();
    ASSERT_GT(program, 0);
    kill(host.pid(), SIGKILL);
    host.Finish();
    pid_t ended = 0;
    for (int i = 0; i < 1000 && ended == 0; ++i) {
        ended = waitpid(program, nullptr, WNOHANG);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (ended == 0) kill(program, SIGKILL);
    prctl(PR_SET_CHILD_SUBREAPER, 0);
    EXPECT_EQ(ended, program) << "the dialog program outlived its host by ten seconds";
}

// ---- A user at the dialog ----------------------------------------------------------------------

// The settings dialog's window, with its controls found from the layout's character cells.
struct DialogWindow {
    WindowPlace place;
    int X(double cells) const { return place.x + static_cast<int>(cells * place.width / 554.0); }
    int Y(double cells) const { return place.y + static_cast<int>(cells * place.height / 178.0); }
};

DialogWindow WaitForDialog(XUser& user) {
    const auto place = user.WaitForWindow(400, 100);
    EXPECT_TRUE(place) << "the dialog did not appear";
    return {place.value_or(WindowPlace{})};
}

TEST_F(DialogAtX, AppliedValuesReachTheTreeAndTheRun) {
    HostChild& host = Host([] { return AskForSettings(); });
    XUser& user = User();
    const DialogWindow dialog = WaitForDialog(user);
    user.Click(dialog.X(308), dialog.Y(34));  // the brightness bar takes the focus
    user.Press(kEnd);
    user.Click(dialog.X(308), dialog.Y(75));  // the contrast bar
    user.Press(kHome);
    user.Click(dialog.X(483), dialog.Y(34));   // brightness on red off
    user.Click(dialog.X(220), dialog.Y(154));  // Apply
    EXPECT_EQ(host.Finish(), "255 -127 0 255 run|no child");
}

// A bottom-up image whose pixels carry their own coordinates: blue 77, green the row, red the
// column, as the host addresses them (row 0 at "Data", the next one a stride below).
std::string AskForSettingsOnCoordinates() {
    Image pixels(200, 180, 3);
    for (int32_t y = 0; y < pixels.height; ++y)
        for (int32_t x = 0; x < pixels.width; ++x) {
            uint8_t* pixel = pixels.data() + (pixels.height - 1 - y) * pixels.stride + 3 * x;
            pixel[0] = 77;
            pixel[1] = static_cast<uint8_t>(y);
            pixel[2] = static_cast<uint8_t>(x);
        }
    xml_node tree;
    xml_node& pin = AddPin(tree, u"InputImage0", pixels);
    pin.XmlSetChildValueByName(u"Stride", -pixels.stride);
    pin.XmlFindChild(u"Data")->XmlSetIntPtrValue(
        reinterpret_cast<intptr_t>(pixels.data() + (pixels.height - 1) * pixels.stride));
    plugin().CreateFilterSettings(Marshalled(tree).get(), false);
    return plugin().GetLastErrorMessage();
}

// What the preview shows of the coordinates image: the pixel drawn at its top left, and how many
// of the 140 x 140 from there do not show the image's pixel at their place (-1: none shown).
struct PreviewShown {
    int x = -1, y = -1, wrong = -1;
    bool operator==(const PreviewShown&) const = default;
};

PreviewShown ShownInPreview(const std::vector<uint8_t>& grab, int width) {
    const size_t pixels = grab.size() / 4;
    size_t first = 0;
    while (first < pixels && grab[4 * first] != 77)
        ++first;
    if (first == pixels) return {};
    PreviewShown shown{grab[4 * first + 2], grab[4 * first + 1], 0};
    for (int y = 0; y < 140; ++y)
        for (int x = 0; x < 140; ++x) {
            const size_t at = 4 * (first + static_cast<size_t>(y) * width + x);
            if (at + 2 >= grab.size() || grab[at] != 77 || grab[at + 1] != shown.y + y ||
                grab[at + 2] != shown.x + x)
                ++shown.wrong;
        }
    return shown;
}

// Waits up to five seconds for the preview to show `expected` (it is painted after the window).
PreviewShown WaitForPreview(XUser& user, const WindowPlace& place, const PreviewShown& expected) {
    PreviewShown shown;
    for (int i = 0; i < 100 && !(shown == expected); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        shown = ShownInPreview(user.Grab(place), place.width);
    }
    return shown;
}

// The preview starts at the image's first pixel and follows a drag of the left button.
TEST_F(DialogAtX, ThePreviewShowsTheHostsPixelsRowByRowAndPans) {
    HostChild& host = Host([] { return AskForSettingsOnCoordinates(); });
    XUser& user = User();
    const DialogWindow dialog = WaitForDialog(user);
    EXPECT_EQ(WaitForPreview(user, dialog.place, {0, 0, 0}), (PreviewShown{0, 0, 0}));
    user.Drag(dialog.X(89), dialog.Y(89), dialog.X(89) - 20, dialog.Y(89) - 10);
    EXPECT_EQ(WaitForPreview(user, dialog.place, {20, 10, 0}), (PreviewShown{20, 10, 0}));
    user.Click(dialog.X(301), dialog.Y(154));  // Cancel
    EXPECT_EQ(host.Finish(), "CreateFilterSettings: the dialog was cancelled|no child");
}

TEST_F(DialogAtX, CancelReturnsNothing) {
    HostChild& host = Host([] { return AskForSettings(); });
    XUser& user = User();
    const DialogWindow dialog = WaitForDialog(user);
    user.Click(dialog.X(308), dialog.Y(116));  // the gamma bar
    user.Click(dialog.X(301), dialog.Y(154));  // Cancel
    EXPECT_EQ(host.Finish(), "CreateFilterSettings: the dialog was cancelled|no child");
}

// The Qt 5 host run by the host child: its standard output and its wait status.
std::string RunQt5Host() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return "pipe failed";
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        execl(QT5_HOST, QT5_HOST, BCGFILTER_PATH, nullptr);
        _exit(127);
    }
    close(fds[1]);
    std::string said;
    char buffer[256];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
        said.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return said + "status " + std::to_string(status);
}

TEST_F(DialogAtX, AQt5HostGetsTheValuesApplyReturnsWithoutASecondQt) {
    if (std::string(QT5_HOST).empty()) GTEST_SKIP() << "Qt 5 Widgets (qtbase5-dev) not found";
    HostChild& host = Host(RunQt5Host);
    XUser& user = User();
    const DialogWindow dialog = WaitForDialog(user);
    user.Click(dialog.X(308), dialog.Y(116));  // the gamma bar takes the focus
    user.Press(kEnd);
    user.Click(dialog.X(220), dialog.Y(154));  // Apply
    EXPECT_EQ(host.Finish(), "0 0 100 511 |Qt 5 alone\nstatus 0|no child");
}

// ---- An unusable output pin --------------------------------------------------------------------

// Where nobody asked for a window the call fails at once, naming the pin and the key, however
// live the display is.
TEST_F(AtXServer, RunsAndSilentCallsNeverShowAWindowForAnUnusableOutputPin) {
    const std::string said =
        Host([] {
            Photo photo;
            photo.tree.XmlRemoveChildByName(u"OutputImage0");
            std::string said;
            plugin().ExecuteFilter(Marshalled(photo.tree).get());
            said += plugin().GetLastErrorMessage();
            AddPin(photo.tree, u"OutputImage0", photo.out).XmlRemoveChildByName(u"Width");
            plugin().ExecuteFilter(Marshalled(photo.tree).get());
            said += std::string("|") + plugin().GetLastErrorMessage();
            plugin().CreateFilterSettings(Marshalled(photo.tree).get(), true);
            return said + "|" + plugin().GetLastErrorMessage();
        }).Finish();
    EXPECT_EQ(said,
              "ExecuteFilter: OutputImage0 is missing|ExecuteFilter: OutputImage0: Width is "
              "missing|CreateFilterSettings: OutputImage0: Width is missing|no child");
}

TEST_F(DialogAtX, ADialogCallShowsTheBoxForAnUnusableOutputPinAndSaysWhy) {
    HostChild& host = Host([] {
        Photo photo;
        photo.tree.XmlFindChild(u"OutputImage0")->XmlRemoveChildByName(u"Width");
        return AskForSettings(photo);
    });
    XUser& user = User();
    const auto box = user.WaitForWindow(50, 30);
    ASSERT_TRUE(box) << "the message box did not appear";
    user.Click(box->x + box->width / 2, box->y + 2);  // the pointer on the box gives it the keys
    user.Press(kReturn);
    EXPECT_EQ(host.Finish(), "CreateFilterSettings: OutputImage0: Width is missing|no child");
}

// ---- Hostile programs, folders and hosts -------------------------------------------------------

// A copy of the plug-in in a folder of its own, with a stand-in for its dialog program: a
// Python script that speaks the wire's packets and does what BCG_FAKE_DIALOG says.
constexpr const char* kFakeDialog = R"(#!/usr/bin/python3
import os, socket, struct, subprocess, sys, time
mode, out = os.environ.get("BCG_FAKE_DIALOG", ""), os.environ.get("BCG_FAKE_OUT", "")
wire = socket.socket(fileno=3)
kind = struct.unpack("<3I", wire.recv(65536)[:12])[2]
def answer(kind, brightness=0):
    wire.send(struct.pack("<3I9i", 0x44474342, 1, kind, 0, 0, 0, 0, 0, brightness, 0, 0, 511))
def note(text):
    with open(out, "w") as f:
        f.write(text)
if mode == "fds":
    fds = [fd for fd in sorted(map(int, os.listdir("/proc/self/fd")))
           if os.path.exists(f"/proc/self/fd/{fd}")]
    note(" ".join(map(str, fds)) + " " + os.readlink("/proc/self/fd/0") + " " +
         os.readlink("/proc/self/fd/1"))
elif mode == "linger":
    holder = subprocess.Popen(["sleep", "20"], pass_fds=(3,))
    note(str(holder.pid))
    sys.stderr.write("lingering\n")
    sys.exit(1)
elif mode == "range":
    answer(4, 100000)
    sys.exit(0)
elif mode == "hang":
    answer(3)
    time.sleep(60)
elif mode == "planted":
    note("ran")
answer(6 if kind == 2 else 5)
)";

class PluginCopy {
public:
    explicit PluginCopy(const std::string& name)
        : folder_(fs::temp_directory_path() /
                  ("bcg-launch-" + std::to_string(getpid()) + "-" + name)) {
        fs::remove_all(folder_);
        fs::create_directories(folder_ / "bcgfilter");
        fs::copy_file(BCGFILTER_PATH, library());
        std::ofstream(program()) << kFakeDialog;
        fs::permissions(program(), fs::perms::owner_all | fs::perms::group_read |
                                       fs::perms::group_exec | fs::perms::others_read |
                                       fs::perms::others_exec);
    }
    ~PluginCopy() { fs::remove_all(folder_); }
    fs::path folder() const { return folder_; }
    fs::path library() const { return folder_ / "libbcgfilter.so"; }
    fs::path program() const { return folder_ / "bcgfilter/bcg-dialog"; }
    fs::path note() const { return folder_ / "note"; }
    std::string Note() const {
        std::ifstream in(note());
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    Environment Env(const std::string& mode) const {
        return {{"BCG_FAKE_DIALOG", mode}, {"BCG_FAKE_OUT", note().string()}};
    }

private:
    fs::path folder_;
};

// The dialog call of a host that has loaded the library at `path`: the reason for 0, or
// "applied". The host's abort flag is raised after `stop_after` when that is given.
std::string AskThrough(const fs::path& path, bool unusable_output = false,
                       std::optional<std::chrono::milliseconds> stop_after = {}) {
    const hostkit::PluginBinder copy(path.string(), "test");
    Photo photo;
    if (unusable_output) photo.tree.XmlFindChild(u"OutputImage0")->XmlRemoveChildByName(u"Width");
    RunControl control;
    if (stop_after) control.AddTo(photo.tree, false);
    std::jthread stopper([&] {
        if (!stop_after) return;
        std::this_thread::sleep_for(*stop_after);
        std::atomic_ref<int32_t>(control.kill).store(1);
    });
    const intptr_t result = copy.CreateFilterSettings(Marshalled(photo.tree).get(), false);
    if (result == 0) return copy.GetLastErrorMessage();
    copy.ReleaseBuffer(result);
    return "applied";
}

// Each row: a program, folder or host made to break the dialog call, what the call gives, and
// a time limit (a hang guard: a host still waiting after it fails the row).
TEST(DialogProgram, HostileProgramsFoldersAndHostsAreRefusedOrHandledInTime) {
    using std::chrono::milliseconds;
    const std::string refused = "CreateFilterSettings: the settings dialog is not started: ";
    // A program someone else could have put there is not started.
    struct Planted {
        const char* name;
        std::function<fs::path(const PluginCopy&)> plant;  // returns the part refused
        std::string why;
    };
    const std::string me = UserName(geteuid());
    const std::string writable = " (owner " + me + ") may be written by others than " + me;
    std::vector<Planted> planted = {
        {"a folder that everybody may write",
         [](const PluginCopy& copy) {
             fs::permissions(copy.folder(), fs::perms::all);
             return copy.folder();
         },
         writable},
        {"the program's own folder writable by its group",
         [](const PluginCopy& copy) {
             fs::permissions(copy.program().parent_path(), fs::perms::group_write,
                             fs::perm_options::add);
             return copy.program().parent_path();
         },
         writable},
    };
    if (geteuid() == 0)  // only root can give a file to another user
        planted.push_back(
            {"a program that belongs to another user",
             [](const PluginCopy& copy) {
                 EXPECT_EQ(chown(copy.program().c_str(), 65534, 65534), 0);
                 return copy.program();
             },
             " belongs to " + UserName(65534) + ", not to root or to root, the plug-in's owner"});
    for (const Planted& row : planted) {
        SCOPED_TRACE(row.name);
        const PluginCopy copy("planted");
        const fs::path part = row.plant(copy);
        EXPECT_EQ(HostChild(copy.Env("planted"), [&] { return AskThrough(copy.library()); })
                      .FinishWithin(milliseconds(5000)),
                  refused + part.string() + row.why + "|no child");
        EXPECT_FALSE(fs::exists(copy.note())) << "the planted program ran";
    }
    // Programs that misbehave, and a host that stops the dialog.
    struct Misbehaving {
        const char* mode;
        std::optional<milliseconds> stop_after;
        std::string said;
    };
    const Misbehaving misbehaving[] = {
        // it leaves a process holding its standard error and its socket
        {"linger",
         {},
         "CreateFilterSettings: the settings dialog ended with exit status 1: lingering"},
        {"range",
         {},
         "CreateFilterSettings: the settings dialog answered Brightness 100000, outside "
         "-255..255"},
        // it shows its window and never answers; the host raises its abort flag
        {"hang", milliseconds(300), "CreateFilterSettings: the dialog was stopped by the host"},
    };
    for (const Misbehaving& row : misbehaving) {
        SCOPED_TRACE(row.mode);
        const PluginCopy copy(row.mode);
        EXPECT_EQ(HostChild(copy.Env(row.mode),
                            [&] { return AskThrough(copy.library(), false, row.stop_after); })
                      .FinishWithin(milliseconds(5000)),
                  row.said + "|no child");
        if (const int holder = std::atoi(copy.Note().c_str()); holder > 0) kill(holder, SIGKILL);
    }
    {
        SCOPED_TRACE("the host's own files, open without close-on-exec");
        const PluginCopy copy("fds");
        const auto open_some = [] {
            for (int i = 0; i < 4; ++i)
                (void)!open("/dev/null", O_RDONLY);
        };
        EXPECT_EQ(HostChild(copy.Env("fds"),
                            [&] {
                                open_some();
                                return AskThrough(copy.library());
                            })
                      .FinishWithin(milliseconds(5000)),
                  "CreateFilterSettings: the dialog was cancelled|no child");
        EXPECT_EQ(copy.Note(), "0 1 2 3 4 /dev/null /dev/null") << "the settings dialog";
        EXPECT_EQ(HostChild(copy.Env("fds"),
                            [&] {
                                open_some();
                                return AskThrough(copy.library(), true);
                            })
                      .FinishWithin(milliseconds(5000)),
                  "CreateFilterSettings: OutputImage0: Width is missing|no child");
        EXPECT_EQ(copy.Note(), "0 1 2 3 /dev/null /dev/null") << "the message box";
    }
    {
        SCOPED_TRACE("a host that forks every 2 ms, each child living 4 s");
        const PluginCopy copy("forking");
        const std::string said =
            HostChild(copy.Env("cancel"), [&] {
                std::atomic<bool> stop = false;
                std::vector<pid_t> forked;
                std::thread forker([&] {
                    while (!stop) {
                        const pid_t child = fork();
                        if (child == 0) {
                            usleep(4'000'000);
                            _exit(0);
                        }
                        forked.push_back(child);
                        usleep(2000);
                    }
                });
                std::string all;
                for (int i = 0; i < 30; ++i)
                    all += AskThrough(copy.library()) ==
                                   "CreateFilterSettings: the dialog was cancelled"
                               ? "."
                               : "!";
                stop = true;
                forker.join();
                for (const pid_t child : forked) {
                    kill(child, SIGKILL);
                    waitpid(child, nullptr, 0);
                }
                return all;
            }).FinishWithin(milliseconds(30000));
        EXPECT_EQ(said, std::string(30, '.') + "|no child");
    }
    {
        SCOPED_TRACE("a plug-in loaded through an absolute link");
        const fs::path folder =
            fs::temp_directory_path() / ("bcg-linked-" + std::to_string(getpid()));
        fs::create_directories(folder);
        fs::create_symlink(fs::canonical(BCGFILTER_PATH), folder / "libbcgfilter.so");
        const std::string said = HostChild({}, [&] {
                                     return AskThrough(folder / "libbcgfilter.so");
                                 }).FinishWithin(milliseconds(5000));
        fs::remove_all(folder);
        const fs::path real_program =
            fs::canonical(BCGFILTER_PATH).parent_path() / "bcgfilter/bcg-dialog";
        EXPECT_EQ(said, BCG_DIALOG_BUILT
                            ? "CreateFilterSettings: no display to show the settings dialog on: "
                              "none of DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM is set|no child"
                            : "CreateFilterSettings: the settings dialog is not installed (" +
                                  real_program.string() +
                                  " is missing; package bcgfilter-dialog)|no child");
    }
}

}  // namespace
}  // namespace FilterSpace
