// Answers the plug-in's modal message boxes during a test and remembers what they said.
#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <string>
#include <vector>

namespace FilterSpace::test {

class MessageBoxCatcher {
public:
    MessageBoxCatcher() {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                texts.push_back(box->text().toStdString());
                buttons.push_back(static_cast<int>(box->buttons().size()));
                box->accept();
            }
        });
        timer.start(20);
    }

    std::vector<std::string> texts;
    std::vector<int> buttons;

private:
    QTimer timer;
};

}  // namespace FilterSpace::test
