#include "dialog/message_box.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>

#include "child_process.h"
#include "dialog/gui_session.h"
#include "modal_probe.h"

namespace Orvanel {
namespace {

const std::u16string kText = u"XmlToMyStruct - 2 - True";

TEST(ShowMessage, ShowsTheTextAloneWithOneOkButtonModally) {
    for (bool host_application : {true, false}) {
        SCOPED_TRACE(host_application ? "the host's application" : "an application of our own");
        int argc = 1;
        char name[] = "host";
        char* argv[] = {name, nullptr};
        std::unique_ptr<QApplication> host;
        std::unique_ptr<GuiSession> own;
        if (host_application)
            host = std::make_unique<QApplication>(argc, argv);
        else
            own = std::make_unique<GuiSession>();
        test::ModalProbe probe([](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->text().toStdU16String(), kText);
            EXPECT_EQ(box->windowTitle(), "");
            EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
            EXPECT_EQ(box->windowModality(), Qt::ApplicationModal);
            EXPECT_EQ(box->buttons().size(), 1);
            EXPECT_EQ(box->standardButton(box->buttons().value(0)), QMessageBox::Ok);
            box->buttons().value(0)->click();
        });
        ShowMessage(kText);
        EXPECT_TRUE(probe.seen);
    }
}

TEST(ShowMessage, WritesToStandardErrorWhenWidgetsCannotBeShown) {
    EXPECT_EQ(test::StderrOfChild([] { ShowMessage(u"Lineáris szűrők"); }), "Lineáris szűrők\n");
    const std::string core_host = test::StderrOfChild(
        [] {
            int argc = 1;
            char name[] = "host";
            char* argv[] = {name, nullptr};
            QCoreApplication host(argc, argv);
            ShowMessage(kText);
        },
        true);
    EXPECT_NE(core_host.find("XmlToMyStruct - 2 - True\n"), std::string::npos) << core_host;
}

}  // namespace
}  // namespace Orvanel
