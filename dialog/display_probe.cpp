/*
 * Finds the first Qt platform that can really be opened, before any QApplication exists. The
 * constructor turns environment variables into an ordered list of candidates and hands each to
 * Opens, which checks the name, then that a platform plug-in is installed, then, for xcb and
 * wayland, that the display accepts a connection. The first success sets platform_ and ends the
 * search. Otherwise the reason from each refusal is joined into why_. An X connection that
 * succeeds is kept in x11_ until destruction, while a Wayland one is closed at once.
 */
#include "display_probe.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QPluginLoader>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace Orvanel {
namespace {

// An unset variable and an empty one look the same to callers, so both count as not set.
std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// Empty parts are kept: "a::b" gives "a", "" and "b", and an empty text gives one empty part, so
// callers must cope with them.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    for (std::string::size_type end; (end = text.find(separator, start)) != std::string::npos;
         start = end + 1)
        parts.push_back(text.substr(start, end - start));
    parts.push_back(text.substr(start));
    return parts;
}

// The folders Qt looks for platform plug-ins in.
QStringList PlatformPluginFolders() {
    QStringList folders;
    if (const std::string own = Variable("QT_QPA_PLATFORM_PLUGIN_PATH"); !own.empty())
        folders << QString::fromStdString(own);
    // These entries are plug-in roots, so "/platforms" is appended; the folder from
    // QT_QPA_PLATFORM_PLUGIN_PATH above is used as it stands.
    for (const std::string& path : Split(Variable("QT_PLUGIN_PATH"), ':'))
        if (!path.empty()) folders << QString::fromStdString(path) + "/platforms";
    folders << QLibraryInfo::path(QLibraryInfo::PluginsPath) + "/platforms";
    return folders;
}

// Reads the keys from each plug-in's metadata, which does not load the plug-in.
bool PlatformPluginInstalled(const QString& name) {
    for (const QString& folder : PlatformPluginFolders()) {
        const QDir dir(folder);
        for (const QString& file : dir.entryList(QDir::Files)) {
            // A file that is not a Qt plug-in yields empty metadata, hence no keys, and is passed
            // over.
            const QJsonObject meta = QPluginLoader(dir.filePath(file)).metaData();
            const QJsonArray keys = meta.value("MetaData").toObject().value("Keys").toArray();
            for (const auto& key : keys)
                if (key.toString().compare(name, Qt::CaseInsensitive) == 0) return true;
        }
    }
    return false;
}

bool OpensWayland(std::string& why) {
    std::string socket_name = Variable("WAYLAND_DISPLAY");
    if (socket_name.empty()) socket_name = "wayland-0";
    std::string path = socket_name;
    // An absolute name is the socket path itself. Otherwise "wayland-1" with XDG_RUNTIME_DIR at
    // /run/user/1000 becomes /run/user/1000/wayland-1.
    if (path.front() != '/') {
        const std::string runtime = Variable("XDG_RUNTIME_DIR");
        if (runtime.empty()) {
            why = "cannot connect to display " + socket_name + " (XDG_RUNTIME_DIR is not set)";
            return false;
        }
        path = runtime + "/" + socket_name;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The test is >= because the copy below includes the terminating null, which needs a byte of
    // its own.
    if (path.size() >= sizeof address.sun_path) {
        why = "cannot connect to display " + socket_name + " (the socket path is too long)";
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool connected =
        fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    // Saved before close, which may overwrite errno.
    const int error = errno;
    if (fd >= 0) close(fd);
    if (!connected)
        why = "cannot connect to display " + socket_name + " (" + path + ": " +
              std::strerror(error) + ")";
    return connected;
}

}  // namespace

DisplayProbe::DisplayProbe() {
    std::vector<std::string> candidates;
    // When set, QT_QPA_PLATFORM replaces the display variables altogether, and its order is the
    // order of preference. Without it, X11 is tried before Wayland if both are set.
    if (const std::string chosen = Variable("QT_QPA_PLATFORM"); !chosen.empty()) {
        candidates = Split(chosen, ';');
    } else {
        if (!Variable("DISPLAY").empty()) candidates.push_back("xcb");
        if (!Variable("WAYLAND_DISPLAY").empty()) candidates.push_back("wayland");
    }
    if (candidates.empty()) {
        why_ = "none of DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM is set";
        return;
    }
    std::string reasons;
    for (const std::string& candidate : candidates) {
        std::string why;
        if (Opens(candidate, why)) {
            // The whole candidate is stored, including any arguments after the colon, since it
            // becomes the value of "-platform".
            platform_ = candidate;
            return;
        }
        reasons += (reasons.empty() ? "" : "; ") + why;
    }
    why_ = reasons;
}

DisplayProbe::~DisplayProbe() {
    if (x11_ != nullptr) xcb_disconnect(x11_);
}

// `candidate` is a platform name, optionally followed by ":" and the platform plug-in's own
// arguments.
bool DisplayProbe::Opens(const std::string& candidate, std::string& why) {
    // Without a colon, find returns npos and substr takes the whole text.
    const std::string name = candidate.substr(0, candidate.find(':'));
    // The rfind call is a prefix test, so variants such as "wayland-egl" pass too.
    const bool checkable =
        name == "xcb" || name == "offscreen" || name == "minimal" || name.rfind("wayland", 0) == 0;
    if (!checkable) {
        why = "cannot connect to display: the Qt platform \"" + name +
              "\" cannot be checked before it is opened (xcb, wayland, offscreen and minimal can)";
        return false;
    }
    if ((name == "offscreen" || name == "minimal") && Variable(kAllowUnseen) != "1") {
        why = "the Qt platform \"" + name + "\" shows no window (" + kAllowUnseen + "=1 allows it)";
        return false;
    }
    if (!PlatformPluginInstalled(QString::fromStdString(name))) {
        why =
            "cannot connect to display: the Qt platform plug-in \"" + name + "\" is not installed";
        return false;
    }
    if (name == "xcb") return OpensX11(why);
    if (name.rfind("wayland", 0) == 0) return OpensWayland(why);
    // Only offscreen and minimal get here; they have no display to connect to.
    return true;
}

bool DisplayProbe::OpensX11(std::string& why) {
    const std::string display = Variable("DISPLAY");
    if (display.empty()) {
        why = "cannot connect to display: the Qt platform \"xcb\" needs DISPLAY, which is not set";
        return false;
    }
    // xcb_connect returns an object even when it fails, so the error is asked for separately and
    // the failed connection must still be disconnected.
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection) != 0) {
        xcb_disconnect(connection);
        why = "cannot connect to display " + display;
        return false;
    }
    if (x11_ != nullptr) xcb_disconnect(x11_);
    x11_ = connection;
    return true;
}

}  // namespace Orvanel
