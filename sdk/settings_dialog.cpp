#include "sdk/settings_dialog.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "dialogwire/dialog_process.h"
#include "dialogwire/program_trust.h"
#include "settings/utf8.h"

namespace FilterSpace {
namespace {

namespace fs = std::filesystem;
using DialogWire::DialogProcess;
using DialogWire::ErrnoText;
using DialogWire::Fd;
using DialogWire::Head;
using DialogWire::Kind;
using DialogWire::Message;

constexpr auto kShownTimeout = std::chrono::seconds(5);

// The filter library this code was linked into.
fs::path OwnLibrary() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&OwnLibrary), &info) == 0 || !info.dli_fname) return {};
    std::error_code ec;
    return fs::canonical(info.dli_fname, ec);
}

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

// The record's input (and mask), packed top row first, sealed read-only in a memory file.
Fd SealedImage(const filtersettings& f, const Head& head) {
    Fd file(memfd_create("bcgfilter-image", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    const int64_t imageBytes = DialogWire::ImageBytes(head);
    const int64_t rowBytes = imageBytes / head.height;
    const int64_t maskRow = (int64_t{f.width} + 7) / 8;
    if (!file || ftruncate(file.get(), imageBytes + DialogWire::MaskBytes(head)) != 0) return {};
    void* mapped = mmap(nullptr, static_cast<size_t>(imageBytes + DialogWire::MaskBytes(head)),
                        PROT_WRITE, MAP_SHARED, file.get(), 0);
    if (mapped == MAP_FAILED) return {};
    auto* bytes = static_cast<uint8_t*>(mapped);
    for (int32_t y = 0; y < head.height; ++y) {
        std::memcpy(bytes + y * rowBytes, f.inData + ptrdiff_t{y} * f.inStride,
                    static_cast<size_t>(rowBytes));
        if (f.mask)
            std::memcpy(bytes + imageBytes + y * maskRow, f.mask + y * maskRow,
                        static_cast<size_t>(maskRow));
    }
    munmap(mapped, static_cast<size_t>(imageBytes + DialogWire::MaskBytes(head)));
    const int seals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL;
    if (fcntl(file.get(), F_ADD_SEALS, seals) != 0) return {};
    return file;
}

std::string RequestText(const fs::path& library, const SettingValues& values) {
    std::string text = library.string() + "\n";
    for (std::size_t i = 0; i < values.size(); ++i)
        text += ToUtf8(values.Parameters()[i].key) + "=" + std::to_string(values[i]) + "\n";
    return text;
}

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
    const fs::path library = OwnLibrary();
    const fs::path program = DialogProgram(library);
    if (library.empty() || program.empty())
        throw SettingsError(
            "the settings dialog is not installed (no bcgfilter/bcg-dialog beside the filter or "
            "in the installed plug-in folder; package bcgfilter-dialog)");
    struct stat filter {};
    if (stat(library.c_str(), &filter) != 0)
        throw SettingsError(
            ErrnoText(("the settings dialog is not started: " + library.string()).c_str()));
    if (const auto why = DialogWire::UntrustedOnTheWay(program.string(), filter.st_uid))
        throw SettingsError("the settings dialog is not started: " + *why);
    if (!record.inData)
        throw SettingsError("the dialog needs the image: \"InputImage0\" has no Data");
    Head request{Kind::described_dialog};
    request.width = record.width;
    request.height = record.height;
    request.channelCount = record.inChannelCount;
    request.pixelSize = record.inPixelSize;
    request.hasMask = record.mask ? 1 : 0;
    const Fd image = SealedImage(record, request);
    if (!image) throw SettingsError(ErrnoText("the image cannot be handed to the settings dialog"));
    std::optional<DialogProcess> dialog;
    try {
        dialog.emplace(program.string(), image);
    } catch (const std::runtime_error& e) {
        throw SettingsError(e.what());
    }
    dialog->Send(request, RequestText(library, values));
    std::optional<Message> answer = dialog->Next(std::chrono::steady_clock::now() + kShownTimeout);
    if (answer && answer->head.kind == Kind::shown) answer = dialog->Next(std::nullopt);
    if (!answer)
        throw SettingsError("the settings dialog did not show its window within 5 s, or ended");
    if (answer->head.kind == Kind::failed) throw SettingsError(answer->text);
    if (answer->head.kind != Kind::applied) return std::nullopt;
    return AppliedValues(answer->text, values);
}

}  // namespace FilterSpace
