// Binds a plug-in library the way every host does: dlopen, then each entry point of
// contract/bcgfilter.h resolved by name. Every host shares it, so there is one place where a
// library is accepted or refused.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <bcgfilter.h>

namespace hostkit {

// The entry points of one loaded plug-in; each is callable as the function of the same name.
struct EntryPoints {
    decltype(&::GetAPIVersion) GetAPIVersion = nullptr;
    decltype(&::GetFilterName) GetFilterName = nullptr;
    decltype(&::GetFilterGroupName) GetFilterGroupName = nullptr;
    decltype(&::GetFilterVersion) GetFilterVersion = nullptr;
    decltype(&::CanLocalize) CanLocalize = nullptr;
    decltype(&::GetSupportedFormats) GetSupportedFormats = nullptr;
    decltype(&::CreateFilterSettings) CreateFilterSettings = nullptr;
    decltype(&::ExecuteFilter) ExecuteFilter = nullptr;
    decltype(&::FilterCore) FilterCore = nullptr;  // null when the plug-in has none
    decltype(&::ReleaseBuffer) ReleaseBuffer = nullptr;
    decltype(&::GetLastErrorMessage) GetLastErrorMessage = nullptr;
    // Optional: null when the plug-in has none.
    decltype(&::GetLastResult) GetLastResult = nullptr;
    decltype(&::GetFilterDescription) GetFilterDescription = nullptr;
};

// The library stays loaded as long as the binder lives.
class PluginBinder : public EntryPoints {
public:
    // host names the caller in the version message. The interface version is checked before
    // any other entry point is looked up, so a library of another version is refused as such.
    // Throws HostError (hostkit/plugin.h): "PATH: cannot load the plug-in: REASON", "PATH: not a
    // bcgfilter plug-in: it has no NAME", "PATH: the plug-in speaks interface version N, HOST needs
    // M".
    PluginBinder(const std::string& path, std::string_view host);
    // The entry points would outlive the library in a moved-from binder.
    PluginBinder(PluginBinder&&) = delete;
    PluginBinder& operator=(PluginBinder&&) = delete;

    // The library, as it was given.
    const std::string& Path() const { return path_; }
    // The handle dlopen gave, for entry points a host binds itself.
    void* Handle() const { return handle_.get(); }

private:
    struct Unload {
        void operator()(void* handle) const;
    };

    template <typename Function>
    void Bind(Function& entry, const char* name) const;
    template <typename Function>
    void BindOptional(Function& entry, const char* name) const;

    std::string path_;
    std::unique_ptr<void, Unload> handle_;
};

}  // namespace hostkit
