/*
 * Derives paths from one level above ProgramFolder; DemoFolder takes a CMakeCache.txt there as the
 * sign of a build tree, and lexically_normal folds the ".." out of the sample and demo paths by
 * text alone.
 */
#include "install_paths.h"

#include <bcgfilter/hostkit/plugin_search.h>

namespace bcg {

using hostkit::ProgramFolder;

std::filesystem::path DefaultPluginPath() {
    return hostkit::FindPlugin(hostkit::kToneFilterFile, {ProgramFolder() / ".." / "lib"});
}

std::filesystem::path SamplePath() {
    return (ProgramFolder() / ".." / BCG_SAMPLE_DIR / "coffee.png").lexically_normal();
}

std::optional<std::filesystem::path> DemoFolder() {
    const auto buildTree = ProgramFolder() / "..";
    if (std::filesystem::exists(buildTree / "CMakeCache.txt"))
        return (buildTree / "demo").lexically_normal();
    return std::nullopt;
}

}  // namespace bcg
