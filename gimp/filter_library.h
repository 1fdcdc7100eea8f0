// libbcgfilter.so, loaded at run time: its entry points bound by name after the interface
// version check, and the trees that cross to it as settings trees.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "contract/bcgfilter.h"
#include "settings/xml_node.h"

namespace FilterSpace {

// A failure of the bridge, as one line that GIMP shows the user.
struct BridgeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The plug-in beside the bridge (where make install-gimp puts both), else the build tree's or
// an installation's library folder next to the bridge's own folder.
std::filesystem::path DefaultFilterPath();

class FilterLibrary {
public:
    // Throws BridgeError naming the library when it cannot be loaded, lacks an entry point or
    // speaks another interface version.
    explicit FilterLibrary(const std::filesystem::path& path);
    ~FilterLibrary();
    FilterLibrary(const FilterLibrary&) = delete;
    FilterLibrary& operator=(const FilterLibrary&) = delete;

    // The completed tree, or nothing when the user cancelled the dialog; throws BridgeError with
    // the plug-in's reason.
    std::optional<std::unique_ptr<xml_node>> CreateFilterSettings(const xml_node& tree,
                                                                  bool silent) const;
    // Empty when the run succeeded, else the plug-in's reason. Safe on any thread: the reason is
    // read on the thread that ran.
    std::string ExecuteFilter(const xml_node& tree) const;

private:
    struct Api {
        decltype(&::CreateFilterSettings) CreateFilterSettings;
        decltype(&::ExecuteFilter) ExecuteFilter;
        decltype(&::ReleaseBuffer) ReleaseBuffer;
        decltype(&::GetLastErrorMessage) GetLastErrorMessage;
    };

    void* Symbol(const char* name) const;
    std::string Reason(const char* call) const;

    std::string path_;
    void* handle_ = nullptr;
    Api api_{};
};

}  // namespace FilterSpace
