#include <bcgfilter/util/library_file.h>

#include <dlfcn.h>

#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <string>
#include <system_error>

namespace FilterSpace {
namespace {

namespace fs = std::filesystem;

// The kernel's map of the process names each mapped file by its absolute, resolved name.
fs::path MappedFile(uintptr_t address) {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        uintptr_t start = 0, end = 0;
        if (std::sscanf(line.c_str(), "%" SCNxPTR "-%" SCNxPTR, &start, &end) != 2) continue;
        const auto path = line.find('/');
        if (start <= address && address < end && path != std::string::npos)
            return line.substr(path);
    }
    return {};
}

}  // namespace

// The dynamic linker keeps the name a host passed to dlopen, which may be relative to a working
// folder left since, or a link elsewhere (and the program's is its argv[0]); only an absolute
// name is resolved, any other is looked up in the kernel's map.
fs::path LibraryFile(const void* address) {
    Dl_info info{};
    if (dladdr(address, &info) != 0 && info.dli_fname != nullptr && info.dli_fname[0] == '/') {
        std::error_code ec;
        fs::path resolved = fs::canonical(info.dli_fname, ec);
        if (!ec) return resolved;
    }
    return MappedFile(reinterpret_cast<uintptr_t>(address));
}

}  // namespace FilterSpace
