// Where the bridge finds libbcgfilter.so and its own files, and the failure it reports.
#pragma once

#include <filesystem>

#include "hostkit/plugin.h"

namespace bridge {

using FilterSpace::xml_node;

// A failure of the bridge, or of the plug-in it runs; Reason() is the one line GIMP shows.
using BridgeError = hostkit::HostError;

// The folder of the running bridge program.
std::filesystem::path BridgeFolder();

// The plug-in beside the bridge (where make install-gimp puts both), else the build tree's or
// an installation's library folder next to the bridge's own folder, else the installed plug-in
// folders (where the packages put it).
std::filesystem::path DefaultFilterPath();

}  // namespace bridge
