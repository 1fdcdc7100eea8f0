#include "host/install_paths.h"

#include <system_error>

namespace bcg {

namespace {

std::filesystem::path ExecutableFolder() {
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::current_path() : self.parent_path();
}

std::filesystem::path FirstExisting(std::initializer_list<std::filesystem::path> candidates) {
    for (const auto& candidate : candidates)
        if (std::filesystem::exists(candidate)) return candidate.lexically_normal();
    return candidates.begin()->lexically_normal();
}

}  // namespace

std::filesystem::path DefaultPluginPath() {
    const auto bin = ExecutableFolder();
    return FirstExisting(
        {bin / ".." / "lib" / "libbcgfilter.so", bin / ".." / BCG_PLUGIN_DIR / "libbcgfilter.so"});
}

std::filesystem::path SamplePath() {
    return (ExecutableFolder() / ".." / BCG_SAMPLE_DIR / "coffee.png").lexically_normal();
}

std::optional<std::filesystem::path> DemoFolder() {
    const auto buildTree = ExecutableFolder() / "..";
    if (std::filesystem::exists(buildTree / "CMakeCache.txt"))
        return (buildTree / "demo").lexically_normal();
    return std::nullopt;
}

}  // namespace bcg
