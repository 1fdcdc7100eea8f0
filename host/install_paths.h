// Where bcg finds what it needs beside itself, in the build tree or where it is installed.
#pragma once

#include <filesystem>

namespace FilterSpace {

// libbcgfilter.so: <bcg's folder>/../lib, then the installed library folder.
std::filesystem::path DefaultPluginPath();
// The bundled sample photograph: in the source tree, then in the installed data folder.
std::filesystem::path SamplePath();
// Where the demo writes: <build tree>/demo when bcg runs from a build tree, else the current
// folder.
std::filesystem::path DemoFolder();

}  // namespace FilterSpace
