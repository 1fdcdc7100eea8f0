// libbcgfilter.so as the bridge uses it: bound by the shared binder, with settings trees
// crossing to it and back.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "host/plugin_binder.h"
#include "settings/xml_node.h"

namespace FilterSpace {

// A failure of the bridge, as one line that GIMP shows the user.
struct BridgeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// How a run of ExecuteFilter ended: stopped means the host's abort flag ended it, which GIMP
// reports as a cancel; failed carries the plug-in's reason.
struct RunOutcome {
    enum class End { done, stopped, failed } end = End::done;
    std::string reason;
};

// The folder of the running bridge program.
std::filesystem::path BridgeFolder();

// The plug-in beside the bridge (where make install-gimp puts both), else the build tree's or
// an installation's library folder next to the bridge's own folder.
std::filesystem::path DefaultFilterPath();

class FilterLibrary {
public:
    // Throws bcg::BindError naming the library when it cannot be loaded, lacks an entry point
    // or speaks another interface version.
    explicit FilterLibrary(const std::filesystem::path& path) : api_(path.string(), "bcg-gimp") {}

    // The completed tree, or nothing when the user cancelled the plug-in's dialog; throws
    // BridgeError with the plug-in's reason.
    std::optional<std::unique_ptr<xml_node>> CreateFilterSettings(const xml_node& tree,
                                                                  bool silent) const;
    // Safe on any thread: the reason is read on the thread that ran.
    RunOutcome ExecuteFilter(const xml_node& tree) const;

private:
    std::string Reason(const char* call) const;

    bcg::PluginBinder api_;
};

}  // namespace FilterSpace
