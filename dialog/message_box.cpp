/*
 * Shows a text with a single OK button and blocks until the user closes it.
 */
#include "message_box.h"

#include <QMessageBox>

namespace Orvanel {

void ShowMessage(const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, QString(), text, QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

}  // namespace Orvanel
