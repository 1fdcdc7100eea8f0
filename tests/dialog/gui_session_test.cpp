#include "dialog/gui_session.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>

#include "child_process.h"

namespace Orvanel {
namespace {

TEST(GuiSession, CreatesAnApplicationForAHostWithoutOneAndRemovesItAgain) {
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    {
        GuiSession outer;
        ASSERT_TRUE(outer.usable()) << outer.why();
        EXPECT_EQ(outer.why(), "");
        QCoreApplication* app = QCoreApplication::instance();
        ASSERT_NE(qobject_cast<QApplication*>(app), nullptr);
        {
            GuiSession nested;
            EXPECT_TRUE(nested.usable());
            EXPECT_EQ(QCoreApplication::instance(), app);
        }
        EXPECT_EQ(QCoreApplication::instance(), app) << "the nested session keeps the outer's";
    }
    EXPECT_EQ(QCoreApplication::instance(), nullptr);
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
    const std::string no_display = testing::StderrOfChild([] {
        GuiSession session;
        fprintf(stderr, "%d|%s", session.usable(), session.why().c_str());
        if (QCoreApplication::instance() != nullptr) fprintf(stderr, "|created");
    });
    EXPECT_EQ(no_display,
              "0|no display: none of DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM is set");

    const char* const hosts[] = {"QCoreApplication", "QGuiApplication"};
    for (const std::string host : hosts) {
        SCOPED_TRACE(host);
        const std::string why = testing::StderrOfChild(
            [&host] {
                int argc = 1;
                char name[] = "host";
                char* argv[] = {name, nullptr};
                std::unique_ptr<QCoreApplication> app;
                if (host == "QGuiApplication")
                    app = std::make_unique<QGuiApplication>(argc, argv);
                else
                    app = std::make_unique<QCoreApplication>(argc, argv);
                GuiSession session;
                fprintf(stderr, "\n%d|%s", session.usable(), session.why().c_str());
            },
            true);
        EXPECT_NE(why.find("\n0|the host's Qt application object cannot show widgets (it is not "
                           "a QApplication)"),
                  std::string::npos)
            << why;
    }
}

}  // namespace
}  // namespace Orvanel
