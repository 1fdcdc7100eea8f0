#include "host/plugin_loader.h"

#include <dlfcn.h>

#include "host/filter_params.h"
#include "host/marshal.h"

namespace FilterSpace {

Plugin::Plugin(const std::string& path) : path_(path) {
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* why = dlerror();
        throw HostError(path + ": cannot load the plug-in: " + (why ? why : "unknown reason"));
    }
    try {
        Bind();
    } catch (...) {
        dlclose(handle_);
        throw;
    }
}

Plugin::~Plugin() {
    dlclose(handle_);
}

void* Plugin::Symbol(const char* name) const {
    void* symbol = dlsym(handle_, name);
    if (!symbol) throw HostError(path_ + ": not a bcgfilter plug-in: it has no " + name);
    return symbol;
}

void Plugin::Bind() {
    api_.GetAPIVersion = reinterpret_cast<decltype(api_.GetAPIVersion)>(Symbol("GetAPIVersion"));
    const int32_t version = api_.GetAPIVersion();
    if (version != BCG_API_VERSION)
        throw HostError(path_ + ": the plug-in speaks interface version " +
                        std::to_string(version) + ", bcg needs " + std::to_string(BCG_API_VERSION));
#define BCG_BIND(name) api_.name = reinterpret_cast<decltype(api_.name)>(Symbol(#name))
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
}

std::string Plugin::Reason(const char* call) const {
    const char* message = api_.GetLastErrorMessage();
    return path_ + ": " + call + " failed" +
           (message && *message ? std::string(": ") + message : std::string());
}

HostNode Plugin::TakeTree(intptr_t buffer, const char* call) const {
    std::optional<HostNode> tree = Unmarshal(reinterpret_cast<const uint8_t*>(buffer));
    api_.ReleaseBuffer(buffer);
    if (!tree) throw HostError(path_ + ": " + call + " returned a damaged settings tree");
    return std::move(*tree);
}

HostNode Plugin::SupportedFormats() const {
    const intptr_t buffer = api_.GetSupportedFormats();
    if (!buffer) throw HostError(Reason("GetSupportedFormats"));
    return TakeTree(buffer, "GetSupportedFormats");
}

std::optional<HostNode> Plugin::CreateFilterSettings(const HostNode& settings, bool silent) const {
    const std::vector<uint8_t> bytes = Marshal(settings);
    const intptr_t buffer = api_.CreateFilterSettings(bytes.data(), silent);
    if (buffer) return TakeTree(buffer, "CreateFilterSettings");
    const char* message = api_.GetLastErrorMessage();
    if (!silent && (!message || !*message)) return std::nullopt;
    throw HostError(Reason("CreateFilterSettings"));
}

void Plugin::ExecuteFilter(const HostNode& settings) const {
    const std::vector<uint8_t> bytes = Marshal(settings);
    if (!api_.ExecuteFilter(bytes.data())) throw HostError(Reason("ExecuteFilter"));
}

}  // namespace FilterSpace
