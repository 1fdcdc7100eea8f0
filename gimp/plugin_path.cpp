/*
 * Hands hostkit's search for the tone filter two folders: the program's own and the lib folder
 * beside it.
 */
#include "plugin_path.h"

#include <bcgfilter/hostkit/plugin_search.h>

namespace bridge {

std::vector<std::filesystem::path> BridgeFolders() {
    const std::filesystem::path folder = hostkit::ProgramFolder();
    return {folder, folder / ".." / "lib"};
}

std::filesystem::path DefaultFilterPath() {
    return hostkit::FindPlugin(hostkit::kToneFilterFile, BridgeFolders());
}

}  // namespace bridge
