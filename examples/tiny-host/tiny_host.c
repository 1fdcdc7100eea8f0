/* The smallest host: loads a plug-in (the installed one, or the path given) and prints who it
 * is. A host resolves the entry points of <bcgfilter.h> by name and checks the interface
 * version before it calls anything else. */
#include <bcgfilter.h>
#include <dlfcn.h>
#include <stdio.h>

int main(int argc, char** argv) {
    if (argc > 2) {
        fprintf(stderr, "usage: tiny_host [PLUGIN]\n");
        return 2;
    }
    const char* path = argc == 2 ? argv[1] : BCGFILTER_PLUGIN;
    void* plugin = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!plugin) {
        fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    int32_t (*api)(void) = (int32_t(*)(void))dlsym(plugin, "GetAPIVersion");
    const char* (*name)(void) = (const char* (*)(void))dlsym(plugin, "GetFilterName");
    int32_t (*version)(void) = (int32_t(*)(void))dlsym(plugin, "GetFilterVersion");
    if (!api || !name || !version || api() != BCG_API_VERSION) {
        fprintf(stderr, "%s: not a plug-in of interface version %d\n", path, BCG_API_VERSION);
        dlclose(plugin);
        return 1;
    }
    printf("%s: API %d, filter %d\n", name(), (int)api(), (int)version());
    dlclose(plugin);
    return 0;
}
