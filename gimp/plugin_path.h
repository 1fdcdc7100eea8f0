// Where the bridge finds libbcgfilter.so and the other plug-ins, and the failure it reports.
#pragma once

#include <filesystem>
#include <vector>

#include <bcgfilter/hostkit/plugin.h>

namespace bridge {

using FilterSpace::xml_node;

// A failure of the bridge, or of the plug-in it runs; Reason() is the one line GIMP shows.
using BridgeError = hostkit::HostError;

// The bridge's own folders for hostkit's search: its folder (where make install-gimp puts the
// plug-in beside it) and the build tree's or an installation's library folder next to it.
std::vector<std::filesystem::path> BridgeFolders();

// libbcgfilter.so as hostkit's search finds it in BCGFILTER_PLUGIN_PATH's folders, the bridge's
// folders and the installed plug-in folders (where the packages put it).
std::filesystem::path DefaultFilterPath();

}  // namespace bridge
