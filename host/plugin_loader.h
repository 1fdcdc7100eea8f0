// Loads libbcgfilter.so at run time and binds its entry points by name. After the interface
// version check, everything goes through marshalled trees and these functions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "host/host_tree.h"
#include "contract/bcgfilter.h"

namespace FilterSpace {

class Plugin {
public:
    // Throws HostError naming the library when it cannot be loaded, lacks an entry point or
    // speaks another interface version.
    explicit Plugin(const std::string& path);
    ~Plugin();
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    const std::string& Path() const { return path_; }
    std::string Name() const { return api_.GetFilterName(); }
    std::string GroupName() const { return api_.GetFilterGroupName(); }
    int32_t FilterVersion() const { return api_.GetFilterVersion(); }
    int32_t ApiVersion() const { return api_.GetAPIVersion(); }
    bool CanLocalize() const { return api_.CanLocalize(); }

    // Each throws HostError with the plug-in's reason when the call fails; a null answer of
    // CreateFilterSettings without a reason comes back empty (the user cancelled the dialog).
    HostNode SupportedFormats() const;
    std::optional<HostNode> CreateFilterSettings(const HostNode& settings, bool silent) const;
    void ExecuteFilter(const HostNode& settings) const;

private:
    struct Api {
        decltype(&::GetAPIVersion) GetAPIVersion;
        decltype(&::GetFilterName) GetFilterName;
        decltype(&::GetFilterGroupName) GetFilterGroupName;
        decltype(&::GetFilterVersion) GetFilterVersion;
        decltype(&::CanLocalize) CanLocalize;
        decltype(&::GetSupportedFormats) GetSupportedFormats;
        decltype(&::CreateFilterSettings) CreateFilterSettings;
        decltype(&::ExecuteFilter) ExecuteFilter;
        decltype(&::ReleaseBuffer) ReleaseBuffer;
        decltype(&::GetLastErrorMessage) GetLastErrorMessage;
    };

    void* Symbol(const char* name) const;
    void Bind();
    HostNode TakeTree(intptr_t buffer, const char* call) const;
    std::string Reason(const char* call) const;

    std::string path_;
    void* handle_ = nullptr;
    Api api_{};
};

}  // namespace FilterSpace
