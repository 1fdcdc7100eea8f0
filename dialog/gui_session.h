// Whether the calling thread can show widgets, and the Qt application object that lets it.
//
// The plug-in is loaded by hosts that need not be Qt programs. A session uses the host's
// QApplication when one lives on this thread; when there is none it creates one on this thread,
// on a platform that has been checked to open (see DisplayProbe), and destroys it again with the
// session. It never takes over an application object of the host that cannot show widgets.
//
// Only one thread at a time shows the plug-in's windows. A session on another thread is told so
// at once, without waiting: a thread that only wanted a message box must never block behind a
// dialog that the host's other thread keeps open. A session nested in another on the same
// thread shares the outer one's application.
#pragma once

#include <memory>
#include <string>

class QApplication;

namespace Orvanel {

class GuiSession {
public:
    GuiSession();
    ~GuiSession();
    GuiSession(const GuiSession&) = delete;
    GuiSession& operator=(const GuiSession&) = delete;

    bool usable() const { return why_.empty(); }
    // Why widgets cannot be shown; empty when they can.
    const std::string& why() const { return why_; }

private:
    bool outermost_ = false;
    std::string why_;
    // QApplication keeps references to its argc and argv for its whole life.
    int argc_ = 0;
    std::string arguments_[3];
    char* argv_[4] = {};
    std::unique_ptr<QApplication> owned_;
};

}  // namespace Orvanel
