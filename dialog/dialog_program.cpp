// bcg-dialog: the plug-in's windows in a process of their own. The plug-in starts it with the
// conversation of dialogwire/dialog_wire.h on descriptor 3; it shows the settings dialog over
// the image in descriptor 4 (the tone filter's own, or the one any described filter gets, for
// which it loads the filter's library to read its description and compute the preview), or a
// message box, and answers with what the user did.
//
// Whatever the display does to this process (it may never answer, or go away and make Qt end
// the process) the host only sees the program go. The program ends with the plug-in's process
// (a parent-death signal) and as soon as the plug-in closes its end of the socket.
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>

#include <QApplication>
#include <QSocketNotifier>
#include <csignal>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <bcgfilter/dialogwire/dialog_image.h>
#include <bcgfilter/dialogwire/dialog_wire.h>
#include "described_form.h"
#include "display_probe.h"
#include "message_box.h"
#include "settings_form.h"

namespace Orvanel {
namespace {

using DialogWire::Head;
using DialogWire::Kind;

void Answer(Kind kind, std::string_view text = {}) {
    DialogWire::Send(DialogWire::kSocketFd, Head{kind}, text);
}

// Tells the plug-in once that a window has been painted, that is, that the display answers.
class ShownReporter : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!reported_ && event->type() == QEvent::Paint) {
            reported_ = true;
            Answer(Kind::shown);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool reported_ = false;
};

// The sealed image of the request, mapped read-only; null when it is not what the head says.
const uint8_t* MapImage(const Head& head) {
    const int64_t bytes = DialogWire::ImageBytes(head) + DialogWire::MaskBytes(head);
    struct stat st {};
    if (bytes <= 0 || fstat(DialogWire::kImageFd, &st) != 0 || st.st_size < bytes) return nullptr;
    void* mapped =
        mmap(nullptr, static_cast<size_t>(bytes), PROT_READ, MAP_PRIVATE, DialogWire::kImageFd, 0);
    return mapped != MAP_FAILED ? static_cast<const uint8_t*>(mapped) : nullptr;
}

int RunSettingsDialog(const Head& head) {
    const uint8_t* image = MapImage(head);
    if (image == nullptr) {
        Answer(Kind::failed, "the settings dialog cannot read the image it was given");
        return 1;
    }
    filtersettings record = DialogWire::ImageRecord(head, image);

    SettingsForm form(record.width, record.height, &record);
    form.RefreshPreview(true);
    form.ShowDialog();
    Head answer{form.FilterCancelled ? Kind::cancelled : Kind::applied};
    answer.brightness = record.brightness;
    answer.contrast = record.contrast;
    answer.gamma = record.gamma;
    answer.selector = record.selector;
    DialogWire::Send(DialogWire::kSocketFd, answer);
    return 0;
}

// The filter's library and its settings from a described dialog's request: the path, then
// "Key=value" lines.
struct DescribedRequest {
    std::string library;
    std::vector<std::pair<std::string, std::string>> settings;
};

DescribedRequest ParseDescribedRequest(const std::string& text) {
    DescribedRequest request;
    std::istringstream lines(text);
    std::getline(lines, request.library);
    for (std::string line; std::getline(lines, line);)
        if (const size_t equals = line.find('='); equals != std::string::npos)
            request.settings.emplace_back(line.substr(0, equals), line.substr(equals + 1));
    return request;
}

// The values of the description's parameters, in its order: the request's, else the defaults.
std::vector<int32_t> StartValues(const hostkit::FilterDescription& description,
                                 const DescribedRequest& request) {
    std::vector<int32_t> values;
    for (const hostkit::ParameterDescription& p : description.parameters) {
        int32_t value = p.defaultValue;
        for (const auto& [key, text] : request.settings)
            if (description.Find(key) == &p) value = std::atoi(text.c_str());
        values.push_back(value);
    }
    return values;
}

int RunDescribedDialog(const Head& head, const std::string& text) {
    const uint8_t* image = MapImage(head);
    if (image == nullptr) {
        Answer(Kind::failed, "the settings dialog cannot read the image it was given");
        return 1;
    }
    const DescribedRequest request = ParseDescribedRequest(text);
    std::unique_ptr<hostkit::Plugin> plugin;
    try {
        plugin = std::make_unique<hostkit::Plugin>(request.library, "bcg-dialog");
    } catch (const hostkit::HostError& e) {
        Answer(Kind::failed, e.what());
        return 1;
    }
    if (!plugin->Description()) {
        Answer(Kind::failed, request.library + " does not describe its settings");
        return 1;
    }
    PreviewSource source{head.width,
                         head.height,
                         head.channelCount,
                         DialogWire::ImageBytes(head) / head.height,
                         image,
                         head.hasMask ? image + DialogWire::ImageBytes(head) : nullptr};
    DescribedForm form(*plugin, source, StartValues(*plugin->Description(), request));
    form.exec();
    if (form.FilterCancelled) {
        Answer(Kind::cancelled);
        return 0;
    }
    std::string chosen;
    for (size_t i = 0; i < form.Values().size(); ++i)
        chosen += plugin->Description()->parameters[i].key + "=" +
                  std::to_string(form.Values()[i]) + "\n";
    Answer(Kind::applied, chosen);
    return 0;
}

int Run(int argc, char** argv) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    std::optional<DialogWire::Message> request;
    try {
        request = DialogWire::Receive(DialogWire::kSocketFd);
    } catch (const DialogWire::WireError& e) {
        Answer(Kind::failed, std::string("the dialog program refused the request: ") + e.what());
        return 2;
    }
    // A plug-in that has already gone leaves nothing to read.
    if (!request) return 2;
    const DisplayProbe probe;
    if (probe.platform().empty()) {
        Answer(Kind::failed, "no display to show the settings dialog on: " + probe.why());
        return 1;
    }
    std::string arguments[] = {argc > 0 ? argv[0] : "bcg-dialog", "-platform", probe.platform()};
    int app_argc = 3;
    char* app_argv[] = {arguments[0].data(), arguments[1].data(), arguments[2].data(), nullptr};
    QApplication app(app_argc, app_argv);
    // The plug-in sends nothing after the request: the socket turns readable when it closes.
    QSocketNotifier plugin_gone(DialogWire::kSocketFd, QSocketNotifier::Read);
    QObject::connect(&plugin_gone, &QSocketNotifier::activated, [] { std::_Exit(3); });
    ShownReporter reporter;
    app.installEventFilter(&reporter);

    if (request->head.kind == Kind::settings_dialog) return RunSettingsDialog(request->head);
    if (request->head.kind == Kind::described_dialog)
        return RunDescribedDialog(request->head, request->text);
    if (request->head.kind != Kind::message_box) {
        Answer(Kind::failed, "the settings dialog was asked for an unknown window");
        return 1;
    }
    ShowMessage(QString::fromStdString(request->text));
    Answer(Kind::closed);
    return 0;
}

}  // namespace
}  // namespace Orvanel

int main(int argc, char** argv) {
    return Orvanel::Run(argc, argv);
}
