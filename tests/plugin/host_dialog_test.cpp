// The plug-in's settings dialog as a host meets it: driven like a user under the offscreen
// platform, and refused with a message where it cannot be shown.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>

#include "host_plugin.h"
#include "support/reference_tone.h"

extern char** environ;

namespace FilterSpace {
namespace {

using namespace test;  // the host-side helpers of host_plugin.h

// ---- The dialog, driven like a user ------------------------------------------------------------

// Waits for the settings dialog, lets act() move its controls, then presses the named button.
void OnDialog(std::function<void(QWidget&)> act, const char* button) {
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [=] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog || dialog->objectName() != "SettingsForm") return;
        timer->stop();
        timer->deleteLater();
        act(*dialog);
        dialog->findChild<QPushButton*>(button)->click();
    });
    timer->start(20);
}

TEST(HostDialog, DialogAppliedValuesReachTheTreeAndTheRun) {
    Image in(64, 48, 3), out(64, 48, 3);
    Randomise(in.pixels, 3);
    xml_node tree;
    tree.XmlAddTag(u"Run_Local").value = u"0";
    AddPin(tree, u"InputImage0", in);
    AddPin(tree, u"OutputImage0", out);
    OnDialog(
        [](QWidget& dialog) {
            dialog.findChild<QScrollBar*>("BrightnessScrollBar")->setValue(40);
            dialog.findChild<QScrollBar*>("ContrastScrollBar")->setValue(-30);
        },
        "ButtonApply");
    const auto result = Create(tree, false);
    ASSERT_TRUE(result) << plugin().GetLastErrorMessage();
    EXPECT_EQ(result->XmlGetChildStringValueByName(u"Brightness"), u"40");
    EXPECT_EQ(result->XmlGetChildStringValueByName(u"Contrast"), u"-30");
    EXPECT_EQ(result->XmlGetChildStringValueByName(u"Gamma"), u"0");

    RunControl control;
    control.AddTo(*result, false);
    ASSERT_TRUE(plugin().ExecuteFilter(Marshalled(*result).get()));
    for (size_t i = 0; i < in.pixels.size(); ++i) {
        const int32_t expected = ReferenceByte({40, -30, 0, 511}, i % 3, in.pixels[i]);
        ASSERT_EQ(out.pixels[i], expected) << i;
    }
}

TEST(HostDialog, CancelledDialogReturnsNothing) {
    Image in(64, 48, 3);
    xml_node tree;
    AddPin(tree, u"InputImage0", in);
    OnDialog([](QWidget& dialog) { dialog.findChild<QScrollBar*>("GammaScrollBar")->setValue(50); },
             "ButtonCancel");
    EXPECT_EQ(Create(tree, false), nullptr);
    EXPECT_STREQ(plugin().GetLastErrorMessage(), "CreateFilterSettings: the dialog was cancelled");
}

// A host thread whose call fails (and so would show a message box) while the host's GUI thread
// keeps the dialog open must not wait for the dialog: the host may be waiting for that thread.
TEST(HostDialog, AnotherThreadsFailingCallReturnsWhileTheDialogIsOpen) {
    Image in(64, 48, 3);
    xml_node tree;
    AddPin(tree, u"InputImage0", in);
    bool returned_while_open = false, result = true;
    std::string why;
    OnDialog(
        [&](QWidget&) {
            std::atomic<bool> done = false;
            std::thread host_thread([&] {
                result = plugin().ExecuteFilter(Marshalled(tree).get());  // no "OutputImage0"
                why = plugin().GetLastErrorMessage();
                done = true;
            });
            for (int i = 0; i < 1000 && !done; ++i)  // a deadlock shows as ten seconds
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            returned_while_open = done;
            host_thread.join();
        },
        "ButtonCancel");
    EXPECT_EQ(Create(tree, false), nullptr);
    EXPECT_TRUE(returned_while_open);
    EXPECT_FALSE(result);
    EXPECT_EQ(why, "ExecuteFilter: XmlToMyStruct - 1 - False");
}

// ---- Hosts that cannot show the dialog, each in a process of its own ----------------------------

// Runs this test program again with one of the child modes below and the given environment.
int RunChild(const char* mode, std::vector<std::string> env) {
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    self[n] = 0;
    char* argv[] = {self, const_cast<char*>(mode), nullptr};
    pid_t pid;
    if (posix_spawn(&pid, self, nullptr, nullptr, argv, envp.data()) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Standard error of `call`, which must not write more than a few lines.
std::string StderrOf(const std::function<void()>& call) {
    std::FILE* captured = std::tmpfile();
    const int saved_stderr = dup(STDERR_FILENO);
    dup2(fileno(captured), STDERR_FILENO);
    call();
    std::fflush(stderr);
    dup2(saved_stderr, STDERR_FILENO);
    std::string said(4096, '\0');
    std::rewind(captured);
    said.resize(std::fread(said.data(), 1, said.size(), captured));
    std::fclose(captured);
    return said;
}

// Exit status 0 when CreateFilterSettings refused the dialog and said why, both through
// GetLastErrorMessage and on standard error, naming BCG_EXPECT's text when it is set; and when a
// failing run's message box went to standard error instead.
int DialogRefusedChild() {
    Image in(20, 10, 3);
    xml_node tree;
    AddPin(tree, u"InputImage0", in);
    intptr_t result = 0;
    const std::string said =
        StderrOf([&] { result = plugin().CreateFilterSettings(Marshalled(tree).get(), false); });
    const std::string why = plugin().GetLastErrorMessage();
    std::fprintf(stderr, "child: %s\n", why.c_str());
    const char* expected = std::getenv("BCG_EXPECT");
    const bool explained = why.find("cannot be shown: ") != std::string::npos &&
                           (!expected || why.find(expected) != std::string::npos);
    bool run = true;
    const std::string box = StderrOf([&] { run = plugin().ExecuteFilter(Marshalled(tree).get()); });
    std::fprintf(stderr, "child: %s", box.c_str());
    const bool boxed = !run && box == "XmlToMyStruct - 1 - False\n";
    return result == 0 && explained && said == why + "\n" && boxed ? 0 : 1;
}

TEST(HostDialog, NoDisplayRefusesTheDialogWithAMessageAndNeverAborts) {
    EXPECT_EQ(RunChild("--child-no-display", {"PATH=/usr/bin:/bin"}), 0);
}

// Qt would abort the host on each of these; the plug-in says why instead.
TEST(HostDialog, AnUnreachableDisplayRefusesTheDialogWithAMessageAndNeverAborts) {
    const std::vector<std::vector<std::string>> environments = {
        {"DISPLAY=:97", "BCG_EXPECT=cannot connect to display :97"},
        {"QT_QPA_PLATFORM=nosuchplatform", "BCG_EXPECT=the Qt platform \"nosuchplatform\""},
        {"QT_QPA_PLATFORM=xcb", "BCG_EXPECT=needs DISPLAY, which is not set"},
        {"WAYLAND_DISPLAY=wayland-97", "XDG_RUNTIME_DIR=/nonexistent",
         "BCG_EXPECT=cannot connect to display"},
    };
    for (const auto& env : environments) {
        SCOPED_TRACE(env[0]);
        EXPECT_EQ(RunChild("--child-no-display", env), 0);
    }
}

TEST(HostDialog, HostWithACoreApplicationRefusesTheDialogWithAMessage) {
    EXPECT_EQ(RunChild("--child-core-application", {"QT_QPA_PLATFORM=offscreen"}), 0);
}

}  // namespace
}  // namespace FilterSpace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--child-no-display") == 0) {
        return FilterSpace::DialogRefusedChild();
    }
    if (argc == 2 && std::strcmp(argv[1], "--child-core-application") == 0) {
        QCoreApplication app(argc, argv);
        return FilterSpace::DialogRefusedChild();
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");  // also while the test list is discovered
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
