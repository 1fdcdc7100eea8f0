#include <bcgfilter/hostkit/plugin_binder.h>

#include <dlfcn.h>
#include <sys/stat.h>

#include <bcgfilter/hostkit/plugin.h>

namespace hostkit {

void PluginBinder::Unload::operator()(void* handle) const {
    dlclose(handle);
}

namespace {

// The loader would wait for ever on a FIFO and read a device without end: a named file must be
// a regular one (a bare name is the loader's to search for).
void* OpenLibrary(const std::string& path) {
    struct stat st {};
    if (path.find('/') != std::string::npos && stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        throw HostError(path + ": cannot load the plug-in: not a regular file");
    return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

}  // namespace

template <typename Function>
void PluginBinder::Bind(Function& entry, const char* name) const {
    void* symbol = dlsym(handle_.get(), name);
    if (!symbol) throw HostError(path_ + ": not a bcgfilter plug-in: it has no " + name);
    entry = reinterpret_cast<Function>(symbol);
}

template <typename Function>
void PluginBinder::BindOptional(Function& entry, const char* name) const {
    entry = reinterpret_cast<Function>(dlsym(handle_.get(), name));
}

PluginBinder::PluginBinder(const std::string& path, std::string_view host)
    : path_(path), handle_(OpenLibrary(path)) {
    if (!handle_) {
        const char* why = dlerror();
        throw HostError(path + ": cannot load the plug-in: " + (why ? why : "unknown reason"));
    }
    Bind(GetAPIVersion, "GetAPIVersion");
    const int32_t version = GetAPIVersion();
    if (version != BCG_API_VERSION)
        throw HostError(path + ": the plug-in speaks interface version " + std::to_string(version) +
                        ", " + std::string(host) + " needs " + std::to_string(BCG_API_VERSION));
#define BCG_BIND(name) Bind(name, #name)
    BCG_BIND(GetFilterName);
    BCG_BIND(GetFilterGroupName);
    BCG_BIND(GetFilterVersion);
    BCG_BIND(CanLocalize);
    BCG_BIND(GetSupportedFormats);
    BCG_BIND(CreateFilterSettings);
    BCG_BIND(ExecuteFilter);
    BCG_BIND(ReleaseBuffer);
    BCG_BIND(GetLastErrorMessage);
#undef BCG_BIND
    // Optional: hosts that tile the image themselves call FilterCore, this project's hosts do
    // not; plug-ins made before the other two run as they always did.
    BindOptional(FilterCore, "FilterCore");
    BindOptional(GetLastResult, "GetLastResult");
    BindOptional(GetFilterDescription, "GetFilterDescription");
}

}  // namespace hostkit
