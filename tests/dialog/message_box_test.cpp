/*
 * Checks the message box from inside its own modal loop: a timer finds the open box, examines it
 * and clicks its one button, and that click is what lets the ShowMessage call return.
 */
#include "message_box.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include "modal_probe.h"

namespace Orvanel {
namespace {

TEST(ShowMessage, ShowsTheTextAloneWithOneOkButtonModally) {
    const QString text = "XmlToMyStruct - 2 - True";
    test::ModalProbe probe([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), text);
        EXPECT_EQ(box->windowTitle(), "");
        EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
        EXPECT_EQ(box->windowModality(), Qt::ApplicationModal);
        EXPECT_EQ(box->buttons().size(), 1);
        EXPECT_EQ(box->standardButton(box->buttons().value(0)), QMessageBox::Ok);
        box->buttons().value(0)->click();
    });
    ShowMessage(text);
    EXPECT_TRUE(probe.seen);
}

}  // namespace
}  // namespace Orvanel

int main(int argc, char** argv) {
    // Has to come before QApplication is constructed, because its constructor picks the platform
    // plug-in.
    qputenv("QT_QPA_PLATFORM", "offscreen");  // also while the test list is discovered
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
