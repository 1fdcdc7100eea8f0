// Where every host looks for filter plug-ins: first the folders of the environment variable
// BCGFILTER_PLUGIN_PATH (colon-separated, in their order; empty entries are skipped), then the
// folders the host itself names (say, its build tree), then the installed plug-in folder
// <prefix>/lib/bcgfilter, where `cmake --install` puts libbcgfilter.so and other filters go:
// the prefix of the running program (the folder above its own), the prefix this build installs
// to, and /usr, where the packages install.
//
// A plug-in is a file "*.so" directly in one of the folders; a file name found in an earlier
// folder hides the same name in a later one, as PATH does for programs, so that a filter of
// BCGFILTER_PLUGIN_PATH stands in for the installed one of that name. Folders that do not exist
// are skipped; nothing is loaded by the search.
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

namespace hostkit {

inline constexpr char kPluginPathVariable[] = "BCGFILTER_PLUGIN_PATH";
// The brightness, contrast and gamma plug-in, which a host loads when it is named none.
inline constexpr char kToneFilterFile[] = "libbcgfilter.so";

// The folder of the running program, where a host finds what it ships beside itself; the
// working folder when /proc/self/exe cannot be read.
std::filesystem::path ProgramFolder();

// The installed plug-in folders, in the order above.
std::vector<std::filesystem::path> InstalledPluginFolders();

// The folders searched, in order: BCGFILTER_PLUGIN_PATH's, then `hostFolders`, then the
// installed ones, each once.
std::vector<std::filesystem::path> PluginSearchFolders(
    const std::vector<std::filesystem::path>& hostFolders = {});

// The plug-in libraries in `folders`, in folder order and by file name within a folder.
std::vector<std::filesystem::path> FindPlugins(const std::vector<std::filesystem::path>& folders);

// The library `fileName` (say kToneFilterFile) in the first of PluginSearchFolders(hostFolders)
// that holds it. When none does, `fileName` alone: dlopen then looks for it on the loader's path
// (LD_LIBRARY_PATH, the system's folders), and its failure names the file.
std::filesystem::path FindPlugin(std::string_view fileName,
                                 const std::vector<std::filesystem::path>& hostFolders = {});

}  // namespace hostkit
