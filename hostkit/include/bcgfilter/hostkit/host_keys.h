// The keys of a settings tree that the host sets for every run: the pins, the mask and the run
// control (local run, progress counters, every Velox! key). They are not the plug-in's
// settings: a host does not let its user set them, and leaves them out of the settings it shows
// or keeps.
#pragma once

#include <string_view>

namespace hostkit {

// Whether key (UTF-8) is one of them, matched as the settings tree matches names.
bool IsHostKey(std::string_view key);

}  // namespace hostkit
