/*
 * Shows a filter's settings dialog in a separate process and turns its answer into setting values.
 * The program is located first, then the image is put behind a file descriptor and sent with a
 * text of the current values, and the reply is parsed back against the same parameters. Every
 * failure detected here is thrown as a SettingsError, while an answer that applies nothing yields
 * no values.
 */
#include <bcgfilter/sdk/settings_dialog.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>

#include <bcgfilter/dialogwire/dialog_image.h>
#include <bcgfilter/dialogwire/dialog_process.h>
#include <bcgfilter/settings/utf8.h>
#include <bcgfilter/util/library_file.h>

namespace FilterSpace {
namespace {

namespace fs = std::filesystem;
using DialogWire::DialogFailure;
using DialogWire::Kind;

// A non-empty BCGFILTER_DIALOG is binding: if it cannot be executed the call throws instead of
// trying the folders. An empty one counts as unset. When no candidate can be executed the path is
// empty, and the caller reports that.
fs::path DialogProgram(const fs::path& library) {
    if (const char* given = std::getenv("BCGFILTER_DIALOG"); given && *given) {
        if (access(given, X_OK) != 0)
            throw SettingsError(std::string("the settings dialog is not installed: "
                                            "BCGFILTER_DIALOG names ") +
                                given + ", which is no program");
        return given;
    }
    const fs::path candidates[] = {
        library.parent_path() / "bcgfilter" / "bcg-dialog",
        fs::path(BCG_INSTALL_PREFIX) / BCG_PLUGIN_DIR / "bcgfilter" / "bcg-dialog",
        fs::path("/usr") / BCG_PLUGIN_DIR / "bcgfilter" / "bcg-dialog"};
    for (const fs::path& candidate : candidates)
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    return {};
}

// The library's path is the first line, followed by one key=value line per parameter in the
// parameters' order.
std::string RequestText(const fs::path& library, const SettingValues& values) {
    std::string text = library.string() + "\n";
    for (std::size_t i = 0; i < values.size(); ++i)
        text += ToUtf8(values.Parameters()[i].key) + "=" + std::to_string(values[i]) + "\n";
    return text;
}

// The answer goes through a settings tree so that ReadSettingValues, given the same parameters,
// interprets it. Lines without an equals sign are skipped, and a line is split at its first one,
// so a value may contain more.
SettingValues AppliedValues(const std::string& text, const SettingValues& given) {
    xml_node tree;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t equals = line.find('=');
        if (equals != std::string::npos)
            tree.XmlSetChildValueByName(FromUtf8(line.substr(0, equals)),
                                        FromUtf8(line.substr(equals + 1)), false);
    }
    for (std::size_t i = 0; i < given.size(); ++i)
        tree.XmlSetChildValueByName(given.Parameters()[i].key, given[i], true);
    return ReadSettingValues(tree, given.Parameters());
}

}  // namespace

std::optional<SettingValues> RunDescribedDialog(const filtersettings& record,
                                                const SettingValues& values) {
    // The address of this function identifies the library file that contains it. If that file
    // cannot be determined, no program is looked for, not even the one in the environment
    // variable.
    const fs::path library = LibraryFile(reinterpret_cast<const void*>(&RunDescribedDialog));
    const fs::path program = library.empty() ? fs::path() : DialogProgram(library);
    if (program.empty())
        throw SettingsError(
            "the settings dialog is not installed (no bcgfilter/bcg-dialog beside the filter or "
            "in the installed plug-in folder; package bcgfilter-dialog)");
    // Only the input image is required; the output address may still be 0 at this point.
    if (!record.inData)
        throw SettingsError("the dialog needs the image: \"InputImage0\" has no Data");
    const DialogWire::Head request = DialogWire::ImageRequest(Kind::described_dialog, record);
    const DialogWire::Fd image = DialogWire::SealedImage(record, request);
    if (!image)
        throw SettingsError(
            DialogWire::ErrnoText("the image cannot be handed to the settings dialog"));
    DialogWire::Message answer;
    // The process object lives only inside this block, so it is gone before the answer is used.
    // Its failures are rethrown as SettingsError, the type callers expect.
    try {
        DialogWire::DialogProcess dialog(program.string(), library.string(), image);
        answer = DialogWire::Converse(dialog, request, RequestText(library, values),
                                      record.killSignalPtr);
    } catch (const DialogFailure& failure) {
        throw SettingsError(failure.what());
    }
    // Any other kind of answer counts as cancelled, and the caller's values stay as they were.
    if (answer.head.kind != Kind::applied) return std::nullopt;
    return AppliedValues(answer.text, values);
}

}  // namespace FilterSpace
