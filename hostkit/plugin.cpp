#include "hostkit/plugin.h"

namespace hostkit {

namespace {

using Marshalled = std::unique_ptr<const uint8_t[]>;

Marshalled Marshal(const xml_node& tree) {
    return Marshalled(tree.XML_Tree_Marshal());
}

// What this project's plug-in says when the user closed its dialog without applying, and what
// it begins with for a run ended by the host's abort flag; a plug-in that gives no reason for a
// null answer of a dialog call also means a cancel.
constexpr std::string_view kDialogCancelled = "CreateFilterSettings: the dialog was cancelled";
constexpr std::string_view kStoppedByHost = "ExecuteFilter: stopped by the host";

std::string_view MessageOf(const char* message) {
    return message ? std::string_view(message) : std::string_view();
}

}  // namespace

Plugin::Plugin(const std::string& path, std::string_view host) : api_(path, host) {}

HostError Plugin::Failure(const char* call) const {
    const std::string said(MessageOf(api_.GetLastErrorMessage()));
    if (said.empty())
        return HostError(Path() + ": " + call + " failed", std::string(call) + " failed");
    const bool stopped = said.starts_with(kStoppedByHost);
    // A plug-in of this project names the entry point itself; others may not.
    if (said.starts_with(std::string(call) + ": "))
        return HostError(Path() + ": " + said, said, stopped);
    return HostError(Path() + ": " + call + " failed: " + said, said, stopped);
}

std::unique_ptr<xml_node> Plugin::Take(intptr_t buffer, const char* call) const {
    std::unique_ptr<xml_node> tree;
    std::string problem;
    try {
        tree = FilterSpace::ReadMarshalledStrictly(reinterpret_cast<const void*>(buffer));
    } catch (const std::runtime_error& e) {
        problem = e.what();
    }
    api_.ReleaseBuffer(buffer);
    if (!tree) {
        const std::string reason =
            std::string(call) + " returned a damaged settings tree (" + problem + ")";
        throw HostError(Path() + ": " + reason, reason);
    }
    return tree;
}

std::unique_ptr<xml_node> Plugin::SupportedFormats() const {
    const intptr_t buffer = api_.GetSupportedFormats();
    if (!buffer) throw Failure("GetSupportedFormats");
    return Take(buffer, "GetSupportedFormats");
}

std::unique_ptr<xml_node> Plugin::CreateFilterSettings(const xml_node& settings,
                                                       bool silent) const {
    const Marshalled bytes = Marshal(settings);
    const intptr_t buffer = api_.CreateFilterSettings(bytes.get(), silent);
    if (buffer) return Take(buffer, "CreateFilterSettings");
    const std::string_view message = MessageOf(api_.GetLastErrorMessage());
    // Silent calls show no dialog: a plug-in that says it was cancelled has failed.
    if (!silent && (message.empty() || message == kDialogCancelled)) return nullptr;
    throw Failure("CreateFilterSettings");
}

void Plugin::ExecuteFilter(const xml_node& settings) const {
    const Marshalled bytes = Marshal(settings);
    if (!api_.ExecuteFilter(bytes.get())) throw Failure("ExecuteFilter");
}

}  // namespace hostkit
