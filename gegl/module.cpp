// The GEGL module: GEGL opens it at start and calls gegl_module_register, which finds the
// installed point and neighbourhood filters and registers one operation for each. Nothing escapes
// to GEGL: a failure leaves the module without operations and says why on GEGL's log.
#include <dlfcn.h>
#include <gegl-plugin.h>

#include <exception>
#include <filesystem>

#include <bcgfilter/hostkit/plugin_search.h>
#include <bcgfilter/util/library_file.h>
#include "operation.h"

namespace {

// This module's file.
std::filesystem::path ModuleFile() {
    return FilterSpace::LibraryFile(reinterpret_cast<const void*>(&ModuleFile));
}

// The plug-in folder of the installation this module belongs to, from where the module lies.
std::filesystem::path InstalledPluginFolder() {
    return (ModuleFile().parent_path() / BCG_GEGL_TO_PLUGIN_DIR).lexically_normal();
}

// The operations' plug-ins are kept for the process's life, and GEGL closes a module whose
// types it no longer uses: the module stays loaded all the same.
void StayLoaded() {
    dlopen(ModuleFile().c_str(), RTLD_NOW | RTLD_NODELETE);
}

const GeglModuleInfo kModuleInfo = {GEGL_MODULE_ABI_VERSION};

}  // namespace

extern "C" {

G_MODULE_EXPORT const GeglModuleInfo* gegl_module_query(GTypeModule*) {
    return &kModuleInfo;
}

G_MODULE_EXPORT gboolean gegl_module_register(GTypeModule* module) {
    try {
        StayLoaded();
        // GEGL registers the types again each time it loads the module.
        static auto* offeredFilters = new std::vector<std::unique_ptr<geglop::OfferedFilter>>(
            geglop::FindOfferedFilters(InstalledPluginFolder()));
        for (const auto& offered : *offeredFilters)
            geglop::RegisterOperation(module, *offered);
        return TRUE;
    } catch (const std::exception& e) {
        g_warning("bcgfilter-gegl: %s", e.what());
    } catch (...) {
        g_warning("bcgfilter-gegl: an unknown failure");
    }
    return FALSE;
}

}  // extern "C"
