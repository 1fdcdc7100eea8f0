// Whether the calling thread can show widgets, and the Qt application object that lets it.
//
// The plug-in is loaded by hosts that need not be Qt programs. A session uses the host's
// QApplication when one lives on this thread; when there is none and a display is configured it
// creates one on this thread and destroys it again with the session. It never creates one where
// Qt would abort the host (no display configured), and never takes over an application object of
// the host that cannot show widgets. Sessions on different threads wait for each other; a session
// nested in another on the same thread shares the outer one's application.
#pragma once

#include <memory>
#include <mutex>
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
    std::unique_lock<std::recursive_mutex> lock_;
    std::unique_ptr<QApplication> owned_;
    std::string why_;
};

}  // namespace Orvanel
