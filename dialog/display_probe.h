// Which Qt platform a new QApplication can open here and now.
//
// QApplication aborts the whole process (qFatal) when its platform plug-in is missing or cannot
// reach its display, and the dialog program should rather tell the plug-in why. So before an
// application is made, the platforms Qt would try (QT_QPA_PLATFORM's list, or the display that
// DISPLAY or WAYLAND_DISPLAY names) are checked the way the platform plug-in would open them: a
// real connection to the X display, a connection to the Wayland socket. Offscreen and minimal
// show a window nobody can see, so they open only when BCG_DIALOG_OFFSCREEN is 1 (the project's
// own tests set it); any other platform is refused, since it cannot be checked beforehand.
#pragma once

#include <string>

struct xcb_connection_t;

namespace Orvanel {

// The one variable that lets the dialog open on a platform without a screen.
constexpr const char* kAllowUnseen = "BCG_DIALOG_OFFSCREEN";

class DisplayProbe {
public:
    DisplayProbe();
    ~DisplayProbe();
    DisplayProbe(const DisplayProbe&) = delete;
    DisplayProbe& operator=(const DisplayProbe&) = delete;

    // The platform argument to pass to QApplication as "-platform", or "" when none opens.
    const std::string& platform() const { return platform_; }
    // Why no platform opens; empty when one does.
    const std::string& why() const { return why_; }

private:
    bool Opens(const std::string& candidate, std::string& why);
    bool OpensX11(std::string& why);

    std::string platform_;
    std::string why_;
    // The probe's X connection stays open until the probe goes, so that a server that ends with
    // its last client is still there when the application connects.
    xcb_connection_t* x11_ = nullptr;
};

}  // namespace Orvanel
