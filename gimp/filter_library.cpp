/*
 * Locates the filter library near the running program and passes settings trees to it as
 * marshalled bytes. Each call marshals its tree into a temporary buffer, and on a zero result
 * reads the library's last error message to tell a cancel or stop from a failure. A tree the
 * library returns is parsed into nodes, and its buffer is handed back through ReleaseBuffer.
 */
#include "gimp/filter_library.h"

#include <string_view>
#include <system_error>

namespace FilterSpace {

namespace {

// What the plug-in's last error says when the user closed its dialog without applying, and what
// it begins with for a run ended by the host's abort flag. The plug-in names the entry point
// before each reason.
constexpr std::string_view kDialogCancelled = "CreateFilterSettings: the dialog was cancelled";
constexpr std::string_view kStoppedByHost = "ExecuteFilter: stopped by the host";

// Frees the marshalled array on every way out of a call, including a throw. Do not copy it: both
// copies would delete the same array.
struct MarshalledTree {
    uint8_t* bytes;
    ~MarshalledTree() { delete[] bytes; }
};

}  // namespace

std::filesystem::path BridgeFolder() {
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::current_path() : self.parent_path();
}

std::filesystem::path DefaultFilterPath() {
    const auto folder = BridgeFolder();
    const std::filesystem::path candidates[] = {
        folder / "libbcgfilter.so", folder / ".." / "lib" / "libbcgfilter.so",
        folder / ".." / BCG_INSTALL_LIBDIR / "libbcgfilter.so"};
    for (const auto& candidate : candidates)
        if (std::filesystem::exists(candidate)) return candidate.lexically_normal();
    // With no candidate present, the path beside the program is returned anyway, so loading fails
    // on a definite name.
    return candidates[0];
}

std::string FilterLibrary::Reason(const char* call) const {
    const char* message = api_.GetLastErrorMessage();
    return message && *message ? std::string(message) : std::string(call) + " failed";
}

std::optional<std::unique_ptr<xml_node>> FilterLibrary::CreateFilterSettings(const xml_node& tree,
                                                                             bool silent) const {
    const MarshalledTree request{tree.XML_Tree_Marshal()};
    const intptr_t answer = api_.CreateFilterSettings(request.bytes, silent);
    if (!answer) {
        const char* message = api_.GetLastErrorMessage();
        // Only an exact match in a non-silent call counts as a cancel; other messages become a
        // BridgeError.
        if (!silent && message && message == kDialogCancelled) return std::nullopt;
        throw BridgeError(Reason("CreateFilterSettings"));
    }
    try {
        auto completed = ReadMarshalledStrictly(reinterpret_cast<const void*>(answer));
        api_.ReleaseBuffer(answer);
        return completed;
    } catch (const std::exception& e) {
        // A throw from the reader skips the release above, so the buffer is given back here.
        api_.ReleaseBuffer(answer);
        throw BridgeError(std::string("CreateFilterSettings returned a damaged tree: ") + e.what());
    }
}

RunOutcome FilterLibrary::ExecuteFilter(const xml_node& tree) const {
    const MarshalledTree request{tree.XML_Tree_Marshal()};
    if (api_.ExecuteFilter(request.bytes)) return {};
    const char* message = api_.GetLastErrorMessage();
    // Compares only the beginning, so text may follow it; a null message counts as failed.
    const bool stopped = message && std::string_view(message).starts_with(kStoppedByHost);
    return {stopped ? RunOutcome::End::stopped : RunOutcome::End::failed, Reason("ExecuteFilter")};
}

}  // namespace FilterSpace
