// Presets: the parameters and channel choices of a run kept as a settings file in the
// plug-in's XML text form; nothing of the image (geometry, addresses), so that a preset fits
// any image.
#pragma once

#include <string>

#include "host/filter_params.h"
#include "host/host_tree.h"

namespace FilterSpace {

// The top element of the file: the four parameters (the channel choices are the Selector).
HostNode PresetTree(const HostNode& settings);
// Throws HostError naming the file when it cannot be read, is not XML text, holds no filter
// parameters or holds one that is not a whole number in its range. Parameters the file does
// not name keep their defaults.
FilterParams ParsePreset(const std::string& path, std::string_view text);
FilterParams ReadPreset(const std::string& path);
void SavePreset(const std::string& path, const HostNode& settings);

}  // namespace FilterSpace
