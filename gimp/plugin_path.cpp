#include "gimp/plugin_path.h"

#include <system_error>
#include <vector>

#include "hostkit/plugin_search.h"

namespace bridge {

std::filesystem::path BridgeFolder() {
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::current_path() : self.parent_path();
}

std::filesystem::path DefaultFilterPath() {
    const auto folder = BridgeFolder();
    std::vector<std::filesystem::path> candidates = {
        folder / "libbcgfilter.so", folder / ".." / "lib" / "libbcgfilter.so",
        folder / ".." / BCG_PLUGIN_DIR / "libbcgfilter.so"};
    // Installed from the packages, the bridge lies in GIMP's folder and the plug-in in its own.
    for (const auto& installed : hostkit::InstalledPluginFolders())
        candidates.push_back(installed / "libbcgfilter.so");
    for (const auto& candidate : candidates)
        if (std::filesystem::exists(candidate)) return candidate.lexically_normal();
    return candidates[0];
}

}  // namespace bridge
