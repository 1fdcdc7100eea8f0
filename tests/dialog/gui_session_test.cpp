/*
 * Checks when a GuiSession is usable, what reason it gives when it is not, and that it leaves the
 * host's application object as it found it. Cases that need a missing or broken display run in a
 * forked child through StderrOfChild, because they change the environment and Qt could end the
 * process; the child prints the answers and the parent compares the text. Report, Reports and
 * WhyInChild wrap that path so that Qt's own messages on the same stream do not disturb the
 * comparison. Tests that run in the parent must leave no application object behind for the next
 * one.
 */
#include "dialog/gui_session.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>

#include <QApplication>
#include <QGuiApplication>
#include <chrono>
#include <thread>

#include "child_process.h"

// POSIX has the program declare this variable itself; posix_spawn below uses it to hand the test's
// environment to the X server.
extern char** environ;

namespace Orvanel {
namespace {

TEST(GuiSession, CreatesAnApplicationForAHostWithoutOneAndRemovesItAgain) {
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    {
        GuiSession outer;
        ASSERT_TRUE(outer.usable()) << outer.why();
        EXPECT_EQ(outer.why(), "");
        QCoreApplication* app = QCoreApplication::instance();
        // A plain QCoreApplication would also be an instance, but only a QApplication can show
        // widgets, hence the cast.
        ASSERT_NE(qobject_cast<QApplication*>(app), nullptr);
        {
            GuiSession nested;
            EXPECT_TRUE(nested.usable());
            EXPECT_EQ(QCoreApplication::instance(), app);
        }
        EXPECT_EQ(QCoreApplication::instance(), app) << "the nested session keeps the outer's";
    }
    EXPECT_EQ(QCoreApplication::instance(), nullptr);
    // Qt permits one application object at a time, so this works only if the first session really
    // destroyed its own.
    GuiSession again;
    EXPECT_TRUE(again.usable()) << "a later call makes a new application";
}

TEST(GuiSession, UsesAndKeepsTheHostsApplication) {
    int argc = 1;
    char name[] = "host";
    char* argv[] = {name, nullptr};
    QApplication host(argc, argv);
    {
        GuiSession session;
        EXPECT_TRUE(session.usable());
        EXPECT_EQ(QCoreApplication::instance(), &host);
    }
    EXPECT_EQ(QCoreApplication::instance(), &host);
}

TEST(GuiSession, TellsWhyWidgetsCannotBeShown) {
    const std::string no_display = test::StderrOfChild([] {
        GuiSession session;
        fprintf(stderr, "%d|%s", session.usable(), session.why().c_str());
        // The suffix would break the exact comparison below if a refused session had still left an
        // application behind.
        if (QCoreApplication::instance() != nullptr) fprintf(stderr, "|created");
    });
    EXPECT_EQ(no_display,
              "0|no display: none of DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM is set");

    const char* const hosts[] = {"QCoreApplication", "QGuiApplication"};
    for (const std::string host : hosts) {
        SCOPED_TRACE(host);
        const std::string why = test::StderrOfChild(
            [&host] {
                int argc = 1;
                char name[] = "host";
                char* argv[] = {name, nullptr};
                // Declared after argc and argv, which Qt goes on referring to, and before the
                // session, so that it is destroyed after the session and before the arguments.
                std::unique_ptr<QCoreApplication> app;
                if (host == "QGuiApplication")
                    app = std::make_unique<QGuiApplication>(argc, argv);
                else
                    app = std::make_unique<QCoreApplication>(argc, argv);
                GuiSession session;
                // The leading newline parts the answer from anything Qt has written, and the
                // parent searches for it instead of comparing the whole output.
                fprintf(stderr, "\n%d|%s", session.usable(), session.why().c_str());
            },
            true);
        EXPECT_NE(why.find("\n0|the host's Qt application object cannot show widgets (it is not "
                           "a QApplication)"),
                  std::string::npos)
            << why;
    }
}

// Writes what a session says on a line of its own, apart from whatever Qt writes.
void Report(const GuiSession& session) {
    fprintf(stderr, "\n@%d|%s\n", session.usable(), session.why().c_str());
}

// The reports among a child's standard error, one a line.
std::string Reports(const std::string& said) {
    std::string reports;
    // The count runs from after the marker up to and including the closing newline: in "\n@1|\n"
    // the marker is at 0 and the newline at 4, so three characters, "1|\n", are taken.
    for (size_t at = said.find("\n@"); at != std::string::npos; at = said.find("\n@", at + 1))
        reports += said.substr(at + 2, said.find('\n', at + 1) - at - 1);
    return reports;
}

// What a session says in a child process whose display variables are exactly `env`.
std::string WhyInChild(const std::vector<std::pair<const char*, const char*>>& env) {
    return Reports(test::StderrOfChild([&env] {
        for (auto [name, value] : env)
            setenv(name, value, 1);
        // The temporary session lives until Report returns, and its application is gone before the
        // child exits.
        Report(GuiSession());
    }));
}

TEST(GuiSession, NeverLetsQtAbortOnADisplayThatCannotBeOpened) {
    struct Case {
        std::vector<std::pair<const char*, const char*>> env;
        const char* why;
    };
    const Case cases[] = {
        {{{"DISPLAY", ":97"}}, "0|cannot connect to display :97\n"},
        {{{"QT_QPA_PLATFORM", "nosuchplatform"}},
         "0|cannot connect to display: the Qt platform \"nosuchplatform\" cannot be checked before "
         "it is opened (xcb, wayland, offscreen and minimal can)\n"},
        {{{"QT_QPA_PLATFORM", "xcb"}},
         "0|cannot connect to display: the Qt platform \"xcb\" needs DISPLAY, which is not set\n"},
        {{{"QT_QPA_PLATFORM", "nosuchplatform;xcb"}, {"DISPLAY", ":97"}},
         "0|cannot connect to display: the Qt platform \"nosuchplatform\" cannot be checked before "
         "it is opened (xcb, wayland, offscreen and minimal can); cannot connect to display :97\n"},
        {{{"QT_QPA_PLATFORM", "xcb;offscreen"}, {"DISPLAY", ":97"}}, "1|\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WhyInChild(c.env), c.why);
    // Whether or not Qt's Wayland plug-in is installed, a socket that is not there is refused.
    const std::string wayland =
        WhyInChild({{"WAYLAND_DISPLAY", "wayland-97"}, {"XDG_RUNTIME_DIR", "/nonexistent"}});
    // Searching backwards from position 0 can match only at the start, so this is a prefix test;
    // the rest of the message may vary.
    EXPECT_EQ(wayland.rfind("0|cannot connect to display", 0), 0u) << wayland;
}

// An X server that ends with its last client: the first session must keep it up until Qt has
// connected, and the second finds it gone and says so instead of letting Qt abort the host.
TEST(GuiSession, SaysSoWhenTheXServerWentAwayBetweenTwoSessions) {
    const char* xvfb = "/usr/bin/Xvfb";
    struct stat st;
    if (stat(xvfb, &st) != 0) GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb)";
    // Gives 100 to 499, so that runs side by side seldom share a display: process 12345 takes :445
    // and socket X445.
    const std::string number = std::to_string(100 + getpid() % 400);
    const std::string display = ":" + number;
    const std::string socket = "/tmp/.X11-unix/X" + number;
    char* argv[] = {const_cast<char*>(xvfb),         const_cast<char*>(display.c_str()),
                    const_cast<char*>("-terminate"), const_cast<char*>("-nolisten"),
                    const_cast<char*>("tcp"),        nullptr};
    pid_t server;
    ASSERT_EQ(posix_spawn(&server, xvfb, nullptr, nullptr, argv, environ), 0);
    // Waits up to 500 times 10 ms, about five seconds, for the socket that shows the server is
    // listening.
    for (int i = 0; i < 500 && stat(socket.c_str(), &st) != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(stat(socket.c_str(), &st), 0) << "Xvfb did not start on " << display;

    // Both sessions run in the same child, with DISPLAY alone to choose the platform, since
    // StderrOfChild removed the other variables.
    const std::string said = Reports(test::StderrOfChild([&] {
        setenv("DISPLAY", display.c_str(), 1);
        Report(GuiSession());
        // The server ends once the first session's application has disconnected.
        for (int i = 0; i < 500 && stat(socket.c_str(), &st) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        Report(GuiSession());
    }));
    // The server has normally ended by now, but its process id stays reserved until waitpid
    // collects it, so the signal cannot reach a stranger.
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
    EXPECT_EQ(said, "1|\n0|cannot connect to display " + display + "\n");
}

// A thread that only wants to tell something must not wait behind another thread's dialog.
TEST(GuiSession, ASecondThreadIsToldAtOnceThatAnotherThreadShowsTheWindows) {
    GuiSession outer;
    ASSERT_TRUE(outer.usable()) << outer.why();
    std::string why;
    // The outer session stays open on this thread meanwhile; join makes the other thread's write
    // to why visible before it is read.
    std::thread([&why] {
        GuiSession other;
        why = other.why();
    }).join();
    EXPECT_EQ(why, "another thread of the host is showing the plug-in's windows");
}

}  // namespace
}  // namespace Orvanel
