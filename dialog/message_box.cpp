#include "dialog/message_box.h"

#include <QMessageBox>
#include <cstdio>

#include "dialog/gui_session.h"

namespace Orvanel {

void ShowMessage(const std::u16string& text) {
    const QString message = QString::fromStdU16String(text);
    GuiSession session;
    if (!session.usable()) {
        TellWithoutWindow(message.toStdString());
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, QString(), message, QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

void TellWithoutWindow(const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
}

}  // namespace Orvanel
