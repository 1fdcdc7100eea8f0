/*
 * Calls a filter plug-in through its bound entry points and turns its answers into owned trees and
 * its failures into HostError. Settings go out as marshalled bytes, and a tree comes back as the
 * address of a buffer that TakeTree reads and releases. A zero or false answer leads to Reason,
 * which asks the plug-in for its last error message before anything else is called.
 */
#include "host/plugin_loader.h"

#include <stdexcept>
#include <string>

#include "settings/utf8.h"

namespace bcg {

namespace {

using Marshalled = std::unique_ptr<const uint8_t[]>;

// The smart pointer owns the marshalled array, so it is freed with delete[] even when the call
// that uses it ends in a throw.
Marshalled Marshal(const xml_node& tree) {
    return Marshalled(tree.XML_Tree_Marshal());
}

// A pin whose channel bits are not "Channel<n>" children of its "ChannelsBitAllocation" (a
// filter that handed the pin itself to the helper that fills that node): why, or "".
std::string PinProblem(const xml_node& pin) {
    for (const auto& child : pin.children) {
        // ChannelCount and ChannelsBitAllocation share the prefix but belong directly under the
        // pin; a "Channel1" found here is in the wrong place.
        if (child->name.starts_with(u"Channel") && child->name != u"ChannelCount" &&
            child->name != u"ChannelsBitAllocation")
            return "has \"" + FilterSpace::ToUtf8(child->name) +
                   "\" outside its \"ChannelsBitAllocation\"";
    }
    const xml_node* bits = pin.XmlFindChild(u"ChannelsBitAllocation");
    if (!bits) return "has no \"ChannelsBitAllocation\"";
    if (bits->children.empty()) return "has an empty \"ChannelsBitAllocation\"";
    return {};
}

}  // namespace

Plugin::Plugin(const std::string& path) : api_(Bind(path)) {}

PluginBinder Plugin::Bind(const std::string& path) {
    try {
        return PluginBinder(path, "bcg");
    } catch (const BindError& e) {
        throw HostError(e.what());
    }
}

std::string Plugin::Reason(const char* call) const {
    const char* message = api_.GetLastErrorMessage();
    if (!message || !*message) return Path() + ": " + call + " failed";
    // A plug-in of this project names the entry point itself; others may not.
    const std::string said = message;
    // For ExecuteFilter, the message "ExecuteFilter: no mask" is kept as it is after the path,
    // while "no mask" becomes "ExecuteFilter failed: no mask".
    if (said.starts_with(std::string(call) + ": ")) return Path() + ": " + said;
    return Path() + ": " + call + " failed: " + said;
}

std::unique_ptr<xml_node> Plugin::TakeTree(intptr_t buffer, const char* call) const {
    std::unique_ptr<xml_node> tree;
    std::string problem;
    try {
        tree = FilterSpace::ReadMarshalledStrictly(reinterpret_cast<const void*>(buffer));
    } catch (const std::runtime_error& e) {
        problem = e.what();
    }
    // The buffer goes back on both paths, which is why a reading error is caught above and thrown
    // only after this call.
    api_.ReleaseBuffer(buffer);
    if (!tree)
        throw HostError(Path() + ": " + call + " returned a damaged settings tree (" + problem +
                        ")");
    return tree;
}

std::unique_ptr<xml_node> Plugin::SupportedFormats() const {
    const intptr_t buffer = api_.GetSupportedFormats();
    if (!buffer) throw HostError(Reason("GetSupportedFormats"));
    std::unique_ptr<xml_node> formats = TakeTree(buffer, "GetSupportedFormats");
    for (const auto& pin : formats->children) {
        // A child without a PinName is not treated as a pin, so the channel check passes over it.
        if (!pin->XmlFindChild(u"PinName")) continue;
        if (const std::string problem = PinProblem(*pin); !problem.empty())
            throw HostError(Path() + ": GetSupportedFormats: \"" + FilterSpace::ToUtf8(pin->name) +
                            "\" " + problem);
    }
    return formats;
}

std::unique_ptr<xml_node> Plugin::CreateFilterSettings(const xml_node& settings,
                                                       bool silent) const {
    const Marshalled bytes = Marshal(settings);
    const intptr_t buffer = api_.CreateFilterSettings(bytes.get(), silent);
    if (buffer) return TakeTree(buffer, "CreateFilterSettings");
    const char* message = api_.GetLastErrorMessage();
    // Only a call that is not silent can return null. With silent set, a zero answer throws even
    // without a message, so ProbeSettings can use its result without a null check.
    if (!silent && (!message || !*message)) return nullptr;
    throw HostError(Reason("CreateFilterSettings"));
}

void Plugin::ExecuteFilter(const xml_node& settings) const {
    const Marshalled bytes = Marshal(settings);
    if (!api_.ExecuteFilter(bytes.get())) throw HostError(Reason("ExecuteFilter"));
}

}  // namespace bcg
