#include "dialog/gui_session.h"

#include <QApplication>
#include <QThread>
#include <atomic>
#include <thread>

#include "dialog/display_probe.h"

namespace Orvanel {
namespace {

// The thread that holds the outermost session, or no thread.
std::atomic<std::thread::id> gui_thread;
// The outermost session open on this thread, or null.
thread_local const GuiSession* outermost_session = nullptr;

// Why the existing application object cannot carry widgets on this thread; empty when it can.
std::string CheckExisting(const QCoreApplication* app) {
    if (qobject_cast<const QApplication*>(app) == nullptr)
        return "the host's Qt application object cannot show widgets (it is not a QApplication)";
    if (app->thread() != QThread::currentThread())
        return "the host's Qt application object belongs to another thread";
    return {};
}

}  // namespace

GuiSession::GuiSession() {
    if (outermost_session != nullptr) {
        why_ = outermost_session->why();
        return;
    }
    std::thread::id none;
    if (!gui_thread.compare_exchange_strong(none, std::this_thread::get_id())) {
        why_ = "another thread of the host is showing the plug-in's windows";
        return;
    }
    outermost_ = true;
    outermost_session = this;
    if (const QCoreApplication* app = QCoreApplication::instance()) {
        why_ = CheckExisting(app);
        return;
    }
    const DisplayProbe probe;
    if (probe.platform().empty()) {
        why_ = probe.why();
        return;
    }
    arguments_[0] = "bcgfilter";
    arguments_[1] = "-platform";
    arguments_[2] = probe.platform();
    for (std::string& argument : arguments_)
        argv_[argc_++] = argument.data();
    owned_ = std::make_unique<QApplication>(argc_, argv_);
}

GuiSession::~GuiSession() {
    if (!outermost_) return;
    owned_.reset();
    outermost_session = nullptr;
    gui_thread.store(std::thread::id{});
}

}  // namespace Orvanel
