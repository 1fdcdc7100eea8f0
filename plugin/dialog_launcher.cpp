#include "dialog_launcher.h"

#include <unistd.h>

#include <optional>
#include <string>

#include <bcgfilter/contract/tone_parameters.h>
#include <bcgfilter/dialogwire/dialog_image.h>
#include <bcgfilter/dialogwire/dialog_process.h>
#include <bcgfilter/sdk/last_error.h>
#include <bcgfilter/settings/utf8.h>
#include <bcgfilter/util/library_file.h>

namespace FilterSpace {
namespace {

using DialogWire::DialogFailure;
using DialogWire::Head;
using DialogWire::Kind;
using DialogWire::Message;

// The program lies in "bcgfilter/" beside the library that holds this code, wherever that was
// installed or built; neither PATH nor the working folder is looked at.
std::string ProgramPath(const std::string& library) {
    return library.substr(0, library.rfind('/') + 1) + "bcgfilter/bcg-dialog";
}

// The plug-in's library and the program it was installed with; throws DialogFailure when there
// is none to start.
std::pair<std::string, std::string> InstalledProgram() {
    const std::string library = LibraryFile(reinterpret_cast<const void*>(&InstalledProgram));
    if (library.empty())
        throw DialogFailure(
            "the settings dialog is not installed (the plug-in cannot find its own "
            "folder; package bcgfilter-dialog)");
    const std::string program = ProgramPath(library);
    if (access(program.c_str(), X_OK) != 0)
        throw DialogFailure("the settings dialog is not installed (" + program +
                            " is missing; package bcgfilter-dialog)");
    return {library, program};
}

// The final answer of the program to the request; throws DialogFailure with the reason.
Message Converse(const Head& request, std::string_view text, const DialogWire::Fd& image,
                 int32_t* stop) {
    const auto [library, program] = InstalledProgram();
    DialogWire::DialogProcess dialog(program, library, image);
    return DialogWire::Converse(dialog, request, text, stop);
}

// The values of an Apply, each within the range of its parameter, or why not: the program
// is another process, and the host must not be handed settings the plug-in refuses.
std::optional<std::string> OutOfRange(const Head& answer) {
    const ToneParams values{answer.brightness, answer.contrast, answer.gamma, answer.selector};
    for (const ToneParameter& parameter : kToneParameters) {
        const int32_t value = values.*parameter.field;
        if (value < parameter.min || value > parameter.max)
            return "the settings dialog answered " + ToUtf8(parameter.key) + " " +
                   std::to_string(value) + ", outside " + std::to_string(parameter.min) + ".." +
                   std::to_string(parameter.max);
    }
    return std::nullopt;
}

}  // namespace

DialogResult RunSettingsDialog(filtersettings& record) {
    const Head request = DialogWire::ImageRequest(Kind::settings_dialog, record);
    const DialogWire::Fd image = DialogWire::SealedImage(record, request);
    if (!image) {
        SetLastErrorMessage(
            DialogWire::ErrnoText("the image cannot be handed to the settings dialog"));
        return DialogResult::unavailable;
    }
    Message answer;
    try {
        answer = Converse(request, {}, image, record.killSignalPtr);
    } catch (const DialogFailure& failure) {
        SetLastErrorMessage(failure.what());
        return failure.stopped ? DialogResult::stopped : DialogResult::unavailable;
    }
    if (answer.head.kind != Kind::applied) {
        SetLastErrorMessage("the dialog was cancelled");
        return DialogResult::cancelled;
    }
    if (const std::optional<std::string> why = OutOfRange(answer.head)) {
        SetLastErrorMessage(*why);
        return DialogResult::unavailable;
    }
    record.brightness = answer.head.brightness;
    record.contrast = answer.head.contrast;
    record.gamma = answer.head.gamma;
    record.selector = answer.head.selector;
    return DialogResult::applied;
}

void ShowMessageBox(std::string_view text) {
    try {
        Converse(Head{Kind::message_box}, text, DialogWire::Fd(), nullptr);
    } catch (const DialogFailure&) {
        // Where no box can be shown the caller's own message stays the last error.
    }
}

}  // namespace FilterSpace
