// Where bcg finds what it needs beside itself, in the build tree or where it is installed.
#pragma once

#include <filesystem>
#include <optional>

namespace bcg {

// libbcgfilter.so as hostkit's search finds it for bcg: BCGFILTER_PLUGIN_PATH's folders, then
// <bcg's folder>/../lib (the build tree), then the installed plug-in folders.
std::filesystem::path DefaultPluginPath();
// The bundled sample photograph, <bcg's folder>/../share/bcg/samples/coffee.png in the build tree
// and where it is installed; the demo of a build tree adjusts it.
std::filesystem::path SamplePath();
// Where the demo writes: <build tree>/demo when bcg runs from a build tree, else nothing (an
// installed bcg writes no files unasked).
std::optional<std::filesystem::path> DemoFolder();

}  // namespace bcg
