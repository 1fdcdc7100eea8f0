// The plug-in's windows as a host meets them: the built library loaded with dlopen in a child
// process, with displays that cannot be used, that never answer or that go away, and with a
// user at an X server of the test's own who applies or cancels the dialog.
#include <fcntl.h>
#include <poll.h>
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

#include "host_plugin.h"
#include "settings/utf8.h"
#include "support/reference_tone.h"
#include "x_display.h"

namespace FilterSpace {
namespace {

using namespace test;  // the host-side helpers of host_plugin.h
namespace fs = std::filesystem;

constexpr uint32_t kReturn = 0xff0d, kHome = 0xff50, kEnd = 0xff57;  // X keysyms

#define SKIP_WITHOUT_PROGRAM() \
    if (!BCG_DIALOG_BUILT)     \
    GTEST_SKIP() << "built with -DBCG_DIALOG=OFF: there is no dialog program to show it"
#define SKIP_WITHOUT_XVFB(server)                               \
    if ((server).display().empty())                             \
    GTEST_SKIP() << "Xvfb does not start here (Debian package " \
                    "xvfb)"

using Environment = std::vector<std::pair<std::string, std::string>>;

// A host in a process of its own: forked with exactly the display variables `env`, it runs
// `call` and sends back what it returned, followed by whether a child process was left behind.
class HostChild {
public:
    HostChild(const Environment& env, const std::function<std::string()>& call) {
        int fds[2];
        if (pipe(fds) != 0) ADD_FAILURE() << "pipe failed";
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

    pid_t pid() const { return pid_; }

    // What the host said, or how it died.
    std::string Finish() {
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

TEST(DialogProgram, ADisplayThatNeverAnswersEndsTheCallAfterTheTimeout) {
    SKIP_WITHOUT_PROGRAM();
    Xvfb stopped;
    SKIP_WITHOUT_XVFB(stopped);
    stopped.Stop();
    const SilentXSocket silent;
    for (const std::string& display : {stopped.display(), silent.display()}) {
        SCOPED_TRACE(display);
        EXPECT_EQ(
            HostChild({{"DISPLAY", display}}, [] { return AskForSettings(); }).Finish(),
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
    EXPECT_EQ(HostChild(silent.env(), [] { return AskForSettings(); }).Finish(),
              "CreateFilterSettings: the display wayland-bcg did not answer within 5 s|no child");
}

TEST(DialogProgram, AnXServerThatGoesAwayWhileTheDialogIsOpenEndsTheCallAndNotTheHost) {
    SKIP_WITHOUT_PROGRAM();
    Xvfb server;
    SKIP_WITHOUT_XVFB(server);
    HostChild host({{"DISPLAY", server.display()}}, [] {
        std::string said = AskForSettings();
        Photo photo;
        RunControl control;
        control.AddTo(photo.tree, true);
        return said + (plugin().ExecuteFilter(Marshalled(photo.tree).get()) ? "|runs" : "|fails");
    });
    {
        XUser user(server.display());
        ASSERT_TRUE(user.WaitForWindow(400, 100)) << "the dialog did not appear";
    }
    server.Kill();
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

TEST(DialogProgram, AppliedValuesReachTheTreeAndTheRun) {
    SKIP_WITHOUT_PROGRAM();
    Xvfb server;
    SKIP_WITHOUT_XVFB(server);
    HostChild host({{"DISPLAY", server.display()}}, [] { return AskForSettings(); });
    XUser user(server.display());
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
TEST(DialogProgram, ThePreviewShowsTheHostsPixelsRowByRowAndPans) {
    SKIP_WITHOUT_PROGRAM();
    Xvfb server;
    SKIP_WITHOUT_XVFB(server);
    HostChild host({{"DISPLAY", server.display()}}, [] { return AskForSettingsOnCoordinates(); });
    XUser user(server.display());
    const DialogWindow dialog = WaitForDialog(user);
    EXPECT_EQ(WaitForPreview(user, dialog.place, {0, 0, 0}), (PreviewShown{0, 0, 0}));
    user.Drag(dialog.X(89), dialog.Y(89), dialog.X(89) - 20, dialog.Y(89) - 10);
    EXPECT_EQ(WaitForPreview(user, dialog.place, {20, 10, 0}), (PreviewShown{20, 10, 0}));
    user.Click(dialog.X(301), dialog.Y(154));  // Cancel
    EXPECT_EQ(host.Finish(), "CreateFilterSettings: the dialog was cancelled|no child");
}

TEST(DialogProgram, CancelReturnsNothing) {
    SKIP_WITHOUT_PROGRAM();
    Xvfb server;
    SKIP_WITHOUT_XVFB(server);
    HostChild host({{"DISPLAY", server.display()}}, [] { return AskForSettings(); });
    XUser user(server.display());
    const DialogWindow dialog = WaitForDialog(user);
    user.Click(dialog.X(308), dialog.Y(116));  // the gamma bar
    user.Click(dialog.X(301), dialog.Y(154));  // Cancel
    EXPECT_EQ(host.Finish(), "CreateFilterSettings: the dialog was cancelled|no child");
}

// The Qt 5 host's standard output, read while the test's user works the dialog.
class Qt5Host {
public:
    explicit Qt5Host(const std::string& display) {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(fds[1], STDOUT_FILENO);
            close(fds[0]);
            setenv("DISPLAY", display.c_str(), 1);
            unsetenv("QT_QPA_PLATFORM");
            execl(QT5_HOST, QT5_HOST, BCGFILTER_PATH, nullptr);
            _exit(127);
        }
        close(fds[1]);
        out_ = fds[0];
    }
    std::string Finish() {
        std::string said;
        char buffer[256];
        for (ssize_t n; (n = read(out_, buffer, sizeof buffer)) > 0;)
            said.append(buffer, static_cast<size_t>(n));
        close(out_);
        int status = 0;
        waitpid(pid_, &status, 0);
        return said + "status " + std::to_string(status);
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
};

TEST(DialogProgram, AQt5HostGetsTheValuesApplyReturnsWithoutASecondQt) {
    SKIP_WITHOUT_PROGRAM();
    if (std::string(QT5_HOST).empty()) GTEST_SKIP() << "Qt 5 Widgets (qtbase5-dev) not found";
    Xvfb server;
    SKIP_WITHOUT_XVFB(server);
    Qt5Host host(server.display());
    XUser user(server.display());
    const DialogWindow dialog = WaitForDialog(user);
    user.Click(dialog.X(308), dialog.Y(116));  // the gamma bar takes the focus
    user.Press(kEnd);
    user.Click(dialog.X(220), dialog.Y(154));  // Apply
    EXPECT_EQ(host.Finish(), "0 0 100 511 |Qt 5 alone\nstatus 0");
}

// ---- An unusable output pin --------------------------------------------------------------------

// Where nobody asked for a window the call fails at once, naming the pin and the key, however
// live the display is.
TEST(DialogProgram, RunsAndSilentCallsNeverShowAWindowForAnUnusableOutputPin) {
    Xvfb server;
    SKIP_WITHOUT_XVFB(server);
    const std::string said =
        HostChild({{"DISPLAY", server.display()}}, [] {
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

TEST(DialogProgram, ADialogCallShowsTheBoxForAnUnusableOutputPinAndSaysWhy) {
    SKIP_WITHOUT_PROGRAM();
    Xvfb server;
    SKIP_WITHOUT_XVFB(server);
    HostChild host({{"DISPLAY", server.display()}}, [] {
        Photo photo;
        photo.tree.XmlFindChild(u"OutputImage0")->XmlRemoveChildByName(u"Width");
        return AskForSettings(photo);
    });
    XUser user(server.display());
    const auto box = user.WaitForWindow(50, 30);
    ASSERT_TRUE(box) << "the message box did not appear";
    user.Click(box->x + box->width / 2, box->y + 2);  // the pointer on the box gives it the keys
    user.Press(kReturn);
    EXPECT_EQ(host.Finish(), "CreateFilterSettings: OutputImage0: Width is missing|no child");
}

}  // namespace
}  // namespace FilterSpace
