#include "dialog/gui_session.h"

#include <QApplication>
#include <QThread>
#include <cstdlib>

namespace Orvanel {
namespace {

std::recursive_mutex& SessionMutex() {
    static std::recursive_mutex mutex;
    return mutex;
}

bool IsSet(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0';
}

// QApplication calls qFatal, which aborts the process, when it cannot open a platform; so one
// is only made where the environment names a display or a platform.
bool DisplayConfigured() {
    return IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY") || IsSet("QT_QPA_PLATFORM");
}

// Why the existing application object cannot carry widgets on this thread; empty when it can.
std::string CheckExisting(const QCoreApplication* app) {
    if (qobject_cast<const QApplication*>(app) == nullptr)
        return "the host's Qt application object cannot show widgets (it is not a QApplication)";
    if (app->thread() != QThread::currentThread())
        return "the host's Qt application object belongs to another thread";
    return {};
}

}  // namespace

GuiSession::GuiSession() : lock_(SessionMutex()) {
    if (const QCoreApplication* app = QCoreApplication::instance()) {
        why_ = CheckExisting(app);
        return;
    }
    if (!DisplayConfigured()) {
        why_ = "no display: none of DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM is set";
        return;
    }
    // QApplication keeps references to argc and argv for its whole life.
    static int argc = 1;
    static char name[] = "bcgfilter";
    static char* argv[] = {name, nullptr};
    owned_ = std::make_unique<QApplication>(argc, argv);
}

GuiSession::~GuiSession() = default;

}  // namespace Orvanel
