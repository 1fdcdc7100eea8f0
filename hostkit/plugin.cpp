#include "hostkit/plugin.h"

#include "contract/tree_keys.h"
#include "settings/utf8.h"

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

// A pin whose channel bits are not "Channel<n>" children of its "ChannelsBitAllocation" (a
// filter that handed the pin itself to the helper that fills that node): why, or "".
std::string PinProblem(const xml_node& pin) {
    namespace keys = FilterSpace::keys;
    for (const auto& child : pin.children) {
        if (child->name.starts_with(keys::kChannelPrefix) && child->name != keys::kChannelCount &&
            child->name != keys::kChannelsBitAllocation)
            return "has \"" + FilterSpace::ToUtf8(child->name) +
                   "\" outside its \"ChannelsBitAllocation\"";
    }
    const xml_node* bits = pin.XmlFindChild(keys::kChannelsBitAllocation);
    if (!bits) return "has no \"ChannelsBitAllocation\"";
    if (bits->children.empty()) return "has an empty \"ChannelsBitAllocation\"";
    return {};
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
    std::unique_ptr<xml_node> formats = Take(buffer, "GetSupportedFormats");
    for (const auto& pin : formats->children) {
        if (!pin->XmlFindChild(FilterSpace::keys::kPinName)) continue;
        if (const std::string problem = PinProblem(*pin); !problem.empty()) {
            const std::string reason =
                "GetSupportedFormats: \"" + FilterSpace::ToUtf8(pin->name) + "\" " + problem;
            throw HostError(Path() + ": " + reason, reason);
        }
    }
    return formats;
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
