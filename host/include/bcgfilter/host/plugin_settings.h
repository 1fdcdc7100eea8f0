// What a loaded plug-in takes, learned from the tree its CreateFilterSettings completes for a
// one-pixel image that does not exist yet (address 0): the parameters it adds with their
// defaults; and from its description, when it gives one, what kind of filter it is, the byte
// order it wants and each parameter's range. bcg offers its --brightness family only to
// plug-ins that take those parameters, streams strips of rows only to described point filters,
// and gives every other plug-in whole images.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <bcgfilter/host/cli_options.h>
#include <bcgfilter/hostkit/host_keys.h>
#include <bcgfilter/hostkit/plugin.h>

namespace bcg {

struct PluginSettings {
    // The plug-in's own keys and their default values, in the order of its tree.
    std::vector<std::pair<std::string, std::string>> parameters;
    bool takesToneParameters = false;  // Brightness, Contrast, Gamma and Selector
    // What the plug-in says of itself, when it does.
    std::optional<hostkit::FilterDescription> description;

    bool Takes(std::string_view key) const;
    // "Radius=1, ..." or "none".
    std::string Text() const;
    // The keys a preset keeps: the described parameters, else every key the plug-in added.
    std::vector<std::string> PresetKeys() const;

    // A point filter by its description: strips of rows may be adjusted on their own. Any
    // other plug-in, and one that does not describe itself, gets whole images.
    bool StreamsRows() const;
    // The pixels may be given red first, as files hold them: the plug-in wants them so, or
    // treats the colour bytes alike but for its channel switches, which are then exchanged.
    bool TakesRedFirst() const;
    // A channel set's value for red-first pixels (FilterDescription::RedFirstValue).
    int32_t RedFirstValue(std::string_view key, int32_t value) const;
};

// The described parameters, one a line, keys in a column: "  Radius  integer 0..50, default 1:
// Radius - Pixels averaged on each side of a pixel", a channel set's switches below it; "" for
// a plug-in that does not describe itself.
std::string ParameterLines(const PluginSettings& taken);

// Throws HostError with the plug-in's reason when it refuses even the probe.
PluginSettings ProbeSettings(const Plugin& plugin);

// Why value cannot be the described parameter key's, in the plug-in's own wording ("\"Radius\"
// 60 is outside 0..50"); nothing when it can or the parameter is not described.
std::optional<std::string> DescribedValueProblem(const PluginSettings& taken, std::string_view key,
                                                 std::string_view value);

// Keys bcg itself sets for every run (pins, mask, run control), which --set may not name.
using hostkit::IsHostKey;

// Throws UsageError when the command line asks a plug-in for a setting it does not have (a
// --set key missing from its completed settings, a tone option it does not take) or a value
// outside a described parameter's range, in the plug-in's own wording.
void CheckOptionsFit(const Options& options, const Plugin& plugin, const PluginSettings& taken);

// The settings that go into the plug-in's tree as text: --set's, and for a plug-in that is not
// the tone filter, the tone options it has keys for (the tone filter gets those as parameters).
std::vector<std::pair<std::string, std::string>> TextSettings(const Options& options,
                                                              const PluginSettings& taken);
// params with the tone filter's keys that --set names (the last one wins). Throws UsageError
// for a value out of its range.
ToneParams WithToneSettings(const Options& options, ToneParams params);

}  // namespace bcg
