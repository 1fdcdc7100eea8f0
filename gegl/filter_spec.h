// What one GEGL operation offers of a point filter: its properties and how a chunk of pixels is
// adjusted. The module makes one operation type of each spec at load time.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "hostkit/plugin.h"

namespace geglop {

// An integer parameter of the filter, a slider in GIMP.
struct IntProperty {
    std::u16string key;  // the settings key
    std::string name;    // the GEGL property name: lower case words joined by '-'
    std::string label, blurb;
    int32_t min, max, fallback;
};

// One bit of a channel-set parameter, a check box in GIMP.
struct SwitchProperty {
    std::string name, label, blurb;
    int32_t bit;  // the bit the switch sets, naming channels by colour
    bool fallback;
};

// How the chunks of one operation are adjusted.
enum class Route {
    // The plug-in's FilterCore on the chunk itself: its record carries exactly these parameters.
    filterCore,
    // Each output byte a function of the same input byte: tables made once for each setting by
    // running the plug-in on a 256-value ramp, then looked up.
    table,
};

struct FilterSpec {
    std::unique_ptr<hostkit::Plugin> plugin;
    std::string opName;  // "bcgfilter:NAME", from the library's file name
    std::string title, description;
    std::vector<IntProperty> ints;
    std::u16string selectorKey;  // the channel-set parameter the switches make, or empty
    std::vector<SwitchProperty> switches;
    // The plug-in's byte positions 0, 1, 2 are blue, green, red.
    bool blueFirst = true;
    Route route = Route::table;
};

// The value of every property of one operation, in the spec's order: the integers, then the
// switches as 0 or 1.
constexpr size_t kMaxProperties = 32;
using Values = std::array<int32_t, kMaxProperties>;

// The selector of the switches that are on, by colour.
int32_t SelectorOf(const FilterSpec& spec, const Values& values);

// The point filters installed: the plug-ins in the folders of BCGFILTER_PLUGIN_PATH
// (colon-separated), then those in installedFolder. A library that cannot be loaded, or that
// describes no point filter, is left out with a warning on GEGL's log.
std::vector<std::unique_ptr<FilterSpec>> FindFilterSpecs(const std::string& installedFolder);

}  // namespace geglop
