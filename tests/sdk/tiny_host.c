/* The smallest host: loads a plug-in and prints who it is. */
#include <bcgfilter.h>
#include <dlfcn.h>
#include <stdio.h>

/* Looks up three exports by name in the plug-in given as the only argument, and calls name and
   version only once the API version matches the header's. Exits with 2 for a wrong argument count,
   1 for a failed load or check. */
int main(int argc, char** argv) {
    if (argc != 2) return 2;
    void* plugin = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!plugin) {
        fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    int32_t (*api)(void) = (int32_t(*)(void))dlsym(plugin, "GetAPIVersion");
    const char* (*name)(void) = (const char* (*)(void))dlsym(plugin, "GetFilterName");
    int32_t (*version)(void) = (int32_t(*)(void))dlsym(plugin, "GetFilterVersion");
    if (!api || !name || !version || api() != BCG_API_VERSION) return 1;
    printf("%s: API %d, filter %d\n", name(), (int)api(), (int)version());
    dlclose(plugin);
    return 0;
}
