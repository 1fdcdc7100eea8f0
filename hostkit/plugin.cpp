/*
 * Wraps the entry points of a loaded plug-in so that callers deal in owned trees and exceptions.
 * Settings go out as a marshalled copy that lives for one call; a buffer that comes back goes
 * through Take, which reads it into a tree and releases it. A null or false answer leads to
 * Failure, which asks the plug-in for its reason, so no other entry point may be called in
 * between.
 */
#include <bcgfilter/hostkit/plugin.h>

#include <bcgfilter/contract/tree_keys.h>
#include <bcgfilter/settings/utf8.h>

namespace hostkit {

namespace {

using Marshalled = std::unique_ptr<const uint8_t[]>;

Marshalled Marshal(const xml_node& tree) {
    return Marshalled(tree.XML_Tree_Marshal());
}

std::string_view MessageOf(const char* message) {
    return message ? std::string_view(message) : std::string_view();
}

// A pin whose channel bits are not "Channel<n>" children of its "ChannelsBitAllocation" (a
// filter that handed the pin itself to the helper that fills that node): why, or "".
std::string PinProblem(const xml_node& pin) {
    namespace keys = FilterSpace::keys;
    // The two exempted keys belong directly under a pin. Any other child with the channel prefix,
    // say "Channel0", is misplaced and is reported before the allocation node itself is looked at.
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

// ReadDescription calls through api_, so api_ has to be initialised first, and that follows the
// order in which the members are declared. A description that cannot be read makes the
// construction fail.
Plugin::Plugin(const std::string& path, std::string_view host)
    : api_(path, host), description_(ReadDescription()) {}

// Without GetLastResult every failure counts as a plain one, so Failure never marks it as stopped.
int32_t Plugin::LastResult() const {
    return api_.GetLastResult ? api_.GetLastResult() : BCG_RESULT_FAILED;
}

std::optional<FilterDescription> Plugin::ReadDescription() const {
    if (!api_.GetFilterDescription) return std::nullopt;
    const intptr_t buffer = api_.GetFilterDescription();
    // Null has two meanings here: without a message the plug-in simply has no description, with
    // one the call failed.
    if (!buffer) {
        if (MessageOf(api_.GetLastErrorMessage()).empty()) return std::nullopt;
        throw Failure("GetFilterDescription");
    }
    // Take stays outside the try block, so an error it throws keeps its own text and gets no
    // second prefix.
    const std::unique_ptr<xml_node> tree = Take(buffer, "GetFilterDescription");
    try {
        return ReadFilterDescription(*tree);
    } catch (const std::runtime_error& e) {
        const std::string reason = std::string("GetFilterDescription: ") + e.what();
        throw HostError(Path() + ": " + reason, reason);
    }
}

// Builds the error from the plug-in's last message. For ExecuteFilter, "ExecuteFilter: no memory"
// is kept as it is behind the path, "no memory" becomes "PATH: ExecuteFilter failed: no memory",
// and an empty message leaves "PATH: ExecuteFilter failed".
HostError Plugin::Failure(const char* call) const {
    // Read first: the message is read by a call of its own.
    const bool stopped = LastResult() == BCG_RESULT_STOPPED;
    const std::string said(MessageOf(api_.GetLastErrorMessage()));
    if (said.empty())
        return HostError(Path() + ": " + call + " failed", std::string(call) + " failed", stopped);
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
    // A read error is kept as text until here, so that the buffer goes back to the plug-in before
    // the throw. The tree must not point into the buffer from now on.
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
        // A child without a pin name is not a pin and is passed over; the first faulty pin refuses
        // the whole answer.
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
    // A plug-in without GetLastResult says a cancel by giving no reason. Silent calls show no
    // dialog: a plug-in that says it was cancelled has failed.
    const bool cancelled = api_.GetLastResult ? api_.GetLastResult() == BCG_RESULT_CANCELLED
                                              : MessageOf(api_.GetLastErrorMessage()).empty();
    if (cancelled && !silent) return nullptr;
    throw Failure("CreateFilterSettings");
}

void Plugin::ExecuteFilter(const xml_node& settings) const {
    // The local owns the bytes for the whole call and frees them on success and on failure alike.
    const Marshalled bytes = Marshal(settings);
    if (!api_.ExecuteFilter(bytes.get())) throw Failure("ExecuteFilter");
}

}  // namespace hostkit
