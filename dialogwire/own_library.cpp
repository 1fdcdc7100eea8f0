#include <bcgfilter/dialogwire/own_library.h>

#include <dlfcn.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace DialogWire {

// The dynamic linker keeps the name a host passed to dlopen, which may be relative to a
// working folder left since, or a link elsewhere; the kernel's map of the process names the
// file itself.
std::string OwnLibrary() {
    Dl_info info{};
    const auto self = reinterpret_cast<uintptr_t>(&OwnLibrary);
    if (dladdr(reinterpret_cast<void*>(self), &info) != 0 && info.dli_fname != nullptr &&
        info.dli_fname[0] == '/')
        if (char* resolved = realpath(info.dli_fname, nullptr)) {
            std::string path = resolved;
            std::free(resolved);
            return path;
        }
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        uintptr_t start = 0, end = 0;
        if (std::sscanf(line.c_str(), "%" SCNxPTR "-%" SCNxPTR, &start, &end) != 2) continue;
        const auto path = line.find('/');
        if (start <= self && self < end && path != std::string::npos) return line.substr(path);
    }
    return {};
}

}  // namespace DialogWire
