// Presets: the parameters and channel choices of a run kept as a settings file in the
// plug-in's XML text form; nothing of the image (geometry, addresses), so that a preset fits
// any image.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <bcgfilter/host/filter_params.h>
#include <bcgfilter/settings/xml_node.h>

namespace bcg {

using FilterSpace::xml_node;

// tree in the XML text form of settings files, as UTF-8.
std::string XmlText(const xml_node& tree);
// The text of a preset file: one top element with the values of `keys` in settings (for the
// tone filter its four parameters; the channel choices are the Selector).
std::string PresetText(const xml_node& settings, const std::vector<std::string>& keys);
// Throws HostError naming the file when it cannot be read, is not XML text, holds no filter
// parameters or holds one that is not a whole number in its range. Parameters the file does
// not name keep their defaults.
ToneParams ParsePreset(const std::string& path, std::string_view text);
ToneParams ReadPreset(const std::string& path);
// The values a preset file gives to `keys`, as text in the file's order, for a plug-in other than
// the tone filter (which checks them). Throws HostError naming the file when it cannot be read,
// is not XML text or names none of them.
std::vector<std::pair<std::string, std::string>> ReadPresetSettings(
    const std::string& path, const std::vector<std::string>& keys);

}  // namespace bcg
