// The plug-in as every host uses it: bound by PluginBinder, spoken to with settings trees. Every
// tree the plug-in returns is read strictly, so a damaged answer is reported, never read around.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <bcgfilter/hostkit/filter_description.h>
#include <bcgfilter/hostkit/plugin_binder.h>
#include <bcgfilter/settings/xml_node.h>

namespace hostkit {

using FilterSpace::xml_node;

// A library that cannot serve as the plug-in, or a call of it that failed. what() is the line a
// host shows: the library's path, then the reason; Reason() is the plug-in's own words, as its
// C boundary wrote them (the entry point's name first), for hosts that name the library
// elsewhere.
class HostError : public std::runtime_error {
public:
    // message is what(); reason, the plug-in's own words, is message when empty; stopped says
    // that the host's abort flag ended the run.
    explicit HostError(const std::string& message, std::string reason = {}, bool stopped = false)
        : std::runtime_error(message),
          reason_(reason.empty() ? message : std::move(reason)),
          stopped_(stopped) {}

    // The plug-in's own words, or what() where it gave none.
    const std::string& Reason() const { return reason_; }
    // The host's abort flag ended the run.
    bool Stopped() const { return stopped_; }

private:
    std::string reason_;
    bool stopped_;
};

class Plugin {
public:
    // host names the caller in the version message. Throws HostError naming the library when it
    // cannot be loaded, lacks an entry point, speaks another interface version or describes
    // itself with a tree that cannot be read.
    Plugin(const std::string& path, std::string_view host);

    // The library, as it was given.
    const std::string& Path() const { return api_.Path(); }
    // The filter's display name.
    std::string Name() const { return api_.GetFilterName(); }
    // The filter's menu group.
    std::string GroupName() const { return api_.GetFilterGroupName(); }
    // The filter's own version.
    int32_t FilterVersion() const { return api_.GetFilterVersion(); }
    // The interface version the library speaks (BCG_API_VERSION, checked on loading).
    int32_t ApiVersion() const { return api_.GetAPIVersion(); }
    // Whether the filter can give its texts in other languages (CanLocalize).
    bool CanLocalize() const { return api_.CanLocalize(); }
    // The entry points themselves, for callers that pass buffers of their own.
    const PluginBinder& Api() const { return api_; }
    // What the filter says of itself and its settings (read once, when it was loaded); empty
    // for a plug-in without GetFilterDescription or that gives none.
    const std::optional<FilterDescription>& Description() const { return description_; }

    // Each throws HostError with the plug-in's reason when the call fails (Stopped() when the
    // plug-in's GetLastResult says the host's abort flag ended the run); CreateFilterSettings
    // gives null when the user cancelled the plug-in's dialog.
    std::unique_ptr<xml_node> SupportedFormats() const;
    // The settings completed by the plug-in, its dialog shown first unless silent.
    std::unique_ptr<xml_node> CreateFilterSettings(const xml_node& settings, bool silent) const;
    // Safe on any thread: the reason is read on the thread that ran.
    void ExecuteFilter(const xml_node& settings) const;

    // Rebuilds a tree the plug-in returned, refusing a malformed one, and gives the buffer back.
    std::unique_ptr<xml_node> Take(intptr_t buffer, const char* call) const;

private:
    HostError Failure(const char* call) const;
    // The plug-in's BCG_RESULT_ of its last call, or BCG_RESULT_FAILED when it cannot say.
    int32_t LastResult() const;
    std::optional<FilterDescription> ReadDescription() const;

    PluginBinder api_;
    std::optional<FilterDescription> description_;
};

}  // namespace hostkit
