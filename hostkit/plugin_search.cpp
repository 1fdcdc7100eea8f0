/*
 * Turns the search rules into an ordered list of folders and looks for libraries in it.
 * PluginSearchFolders joins the three sources and drops repeats; FindPlugin builds on that list,
 * while FindPlugins takes whatever folders it is given. File system errors while looking into a
 * folder count as nothing found there.
 */
#include <bcgfilter/hostkit/plugin_search.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string_view>
#include <system_error>

namespace hostkit {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> EnvironmentFolders() {
    std::vector<fs::path> folders;
    const char* value = std::getenv(kPluginPathVariable);
    std::string_view rest = value ? value : "";
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        const std::string_view entry = rest.substr(0, colon);
        if (!entry.empty()) folders.emplace_back(entry);
        // The last entry has no colon after it and ends the loop. "/a::/b" gives "/a", an empty
        // entry that is skipped, and "/b".
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }
    return folders;
}

std::vector<fs::path> LibrariesIn(const fs::path& folder) {
    std::vector<fs::path> found;
    std::error_code ec;
    // A folder that cannot be opened sets ec and the loop never starts. The error of a single
    // entry, say a dangling link, is overwritten by increment before the condition is tested, so
    // only a failed step ends the scan.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& path = it->path();
        if (path.extension() == ".so" && it->is_regular_file(ec)) found.push_back(path);
    }
    // Directory order is unspecified; sorting makes the result repeatable.
    std::ranges::sort(found);
    return found;
}

}  // namespace

fs::path ProgramFolder() {
    std::error_code ec;
    const fs::path program = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::current_path() : program.parent_path();
}

std::vector<fs::path> InstalledPluginFolders() {
    return {ProgramFolder() / ".." / BCG_PLUGIN_DIR, fs::path(BCG_INSTALL_PREFIX) / BCG_PLUGIN_DIR,
            fs::path("/usr") / BCG_PLUGIN_DIR};
}

std::vector<fs::path> PluginSearchFolders(const std::vector<fs::path>& hostFolders) {
    std::vector<fs::path> folders = EnvironmentFolders();
    folders.insert(folders.end(), hostFolders.begin(), hostFolders.end());
    for (const fs::path& installed : InstalledPluginFolders())
        folders.push_back(installed);
    std::vector<fs::path> once;
    for (const fs::path& folder : folders) {
        // Compared as text, without touching the disk: for a program in /usr/bin, "/usr/bin/.."
        // folds into "/usr", so that the folder is listed once, at its earliest place.
        const fs::path normal = folder.lexically_normal();
        if (std::ranges::find(once, normal) == once.end()) once.push_back(normal);
    }
    return once;
}

std::vector<fs::path> FindPlugins(const std::vector<fs::path>& folders) {
    std::vector<fs::path> plugins;
    std::set<fs::path> names;
    for (const fs::path& folder : folders)
        for (const fs::path& library : LibrariesIn(folder))
            if (names.insert(library.filename()).second) plugins.push_back(library);
    return plugins;
}

fs::path FindPlugin(std::string_view fileName, const std::vector<fs::path>& hostFolders) {
    for (const fs::path& folder : PluginSearchFolders(hostFolders)) {
        const fs::path library = folder / fileName;
        std::error_code ec;
        if (fs::is_regular_file(library, ec)) return library;
    }
    return fileName;
}

}  // namespace hostkit
