// A filter plug-in built out of tree, loaded as a host loads it and run through the installed
// bcg: what the tests of the SDK's examples share.
#pragma once

#include <dlfcn.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <bcgfilter.h>
#include "support/test_trees.h"

namespace FilterSpace::test {

struct LoadedPlugin {
    explicit LoadedPlugin(const char* path) : handle(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {}
    void* handle;

    template <typename F>
    F* Resolve(const char* name) const {
        return reinterpret_cast<F*>(dlsym(handle, name));
    }
    decltype(&::GetFilterName) GetFilterName = Resolve<const char*()>("GetFilterName");
    decltype(&::GetAPIVersion) GetAPIVersion = Resolve<int32_t()>("GetAPIVersion");
    decltype(&::GetSupportedFormats) GetSupportedFormats =
        Resolve<intptr_t()>("GetSupportedFormats");
    decltype(&::CreateFilterSettings) CreateFilterSettings =
        Resolve<intptr_t(const uint8_t*, bool)>("CreateFilterSettings");
    decltype(&::FilterCore) FilterCore =
        Resolve<bool(filtersettings*, int32_t, int32_t, int32_t, int32_t)>("FilterCore");
    decltype(&::ExecuteFilter) ExecuteFilter = Resolve<bool(const uint8_t*)>("ExecuteFilter");
    decltype(&::ReleaseBuffer) ReleaseBuffer = Resolve<void(intptr_t)>("ReleaseBuffer");
    decltype(&::GetLastErrorMessage) GetLastErrorMessage =
        Resolve<const char*()>("GetLastErrorMessage");

    std::unique_ptr<xml_node> Take(intptr_t buffer) const {
        if (!buffer) return nullptr;
        auto tree = std::make_unique<xml_node>(reinterpret_cast<const void*>(buffer));
        ReleaseBuffer(buffer);
        return tree;
    }
    std::unique_ptr<xml_node> Create(const xml_node& tree, bool silent = true) const {
        return Take(CreateFilterSettings(Marshalled(tree).get(), silent));
    }
};

inline Image RandomImage(int32_t w, int32_t h, int32_t n, uint32_t seed) {
    Image img(w, h, n, 3);
    std::mt19937 random(seed);
    for (auto& b : img.pixels)
        b = static_cast<uint8_t>(random());
    return img;
}

// A binary PPM (P6) or PGM (P5) file of img.
inline void WritePnm(const std::filesystem::path& path, const Image& img) {
    std::ofstream file(path, std::ios::binary);
    file << (img.channels == 1 ? "P5" : "P6") << "\n"
         << img.width << " " << img.height << "\n255\n";
    const std::vector<uint8_t> pixels = PixelBytes(img, img.pixels);
    file.write(reinterpret_cast<const char*>(pixels.data()),
               static_cast<std::streamsize>(pixels.size()));
}

// The pixel bytes of a binary PNM file, header fields and comments skipped.
inline std::vector<uint8_t> ReadPnmPixels(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::string field;
    for (int fields = 0; fields < 4 && file >> field;) {
        if (field.starts_with('#')) {
            std::getline(file, field);
        } else {
            ++fields;
        }
    }
    file.get();  // the one white-space byte before the pixels
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {});
}

struct Command {
    int status;
    std::string output;
};

// bcg with the plug-in at `plugin` and the arguments, its standard error with its output.
inline Command RunBcgWith(const char* bcg, const char* plugin, const std::string& arguments) {
    const std::string command =
        std::string(bcg) + " --plugin " + plugin + " " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    std::string output;
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe))
        output.append(buffer, n);
    const int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

}  // namespace FilterSpace::test
