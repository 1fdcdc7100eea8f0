// Acts on the next modal widget from inside the event loop that shows it, so that a test can
// look at a modal dialog or message box and close it.
#pragma once

#include <QApplication>
#include <QTimer>
#include <functional>

namespace Orvanel::test {

class ModalProbe {
public:
    explicit ModalProbe(std::function<void(QWidget*)> act) : act_(std::move(act)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal == nullptr) return;
            timer_.stop();
            seen = true;
            act_(modal);
        });
        timer_.start(10);
    }

    bool seen = false;

private:
    std::function<void(QWidget*)> act_;
    QTimer timer_;
};

}  // namespace Orvanel::test
