// What a loaded plug-in takes, learned from the tree its CreateFilterSettings completes for a
// one-pixel image that does not exist yet (address 0): the parameters it adds with their
// defaults. bcg offers its --brightness family only to plug-ins that take those parameters, and
// knows such a plug-in to be its point filter, which reads only the pixel it writes, so that
// strips of rows can be adjusted on their own; any other plug-in gets whole images.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "host/cli_options.h"
#include "hostkit/plugin.h"

namespace bcg {

struct PluginSettings {
    // The plug-in's own keys and their default values, in the order of its tree.
    std::vector<std::pair<std::string, std::string>> parameters;
    bool takesToneParameters = false;  // Brightness, Contrast, Gamma and Selector

    bool Takes(std::string_view key) const;
    // "Radius=1, ..." or "none".
    std::string Text() const;
};

// Throws HostError with the plug-in's reason when it refuses even the probe.
PluginSettings ProbeSettings(const Plugin& plugin);

// Keys bcg itself sets for every run (pins, mask, run control), which --set may not name.
bool IsHostKey(std::string_view key);

// Throws UsageError when the command line asks a plug-in for a setting it does not have: a
// --set key missing from its completed settings, or a tone option or preset it does not take.
void CheckOptionsFit(const Options& options, const Plugin& plugin, const PluginSettings& taken);

// The settings that go into the plug-in's tree as text: --set's, and for a plug-in that is not
// the tone filter, the tone options it has keys for (the tone filter gets those as parameters).
std::vector<std::pair<std::string, std::string>> TextSettings(const Options& options,
                                                              const PluginSettings& taken);
// params with the tone filter's keys that --set names (the last one wins). Throws UsageError
// for a value out of its range.
ToneParams WithToneSettings(const Options& options, ToneParams params);

}  // namespace bcg
