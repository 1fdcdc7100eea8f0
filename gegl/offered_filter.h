// What one GEGL operation offers of a point or neighbourhood filter: its properties, made from the
// filter's description of itself, and how a chunk of pixels is adjusted. The module makes one
// operation type of each filter it offers at load time.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <bcgfilter/hostkit/plugin.h>

namespace geglop {

// One property of the operation: an integer parameter (a slider in GIMP), a boolean one, or
// one switch of a channel set (a check box).
struct Property {
    enum class Kind { integer, boolean, channelSwitch };
    Kind kind;
    std::u16string key;  // the settings key it sets; a switch, that of its channel set
    std::string name;    // the GEGL property name: lower-case words joined by '-'
    std::string label, blurb;
    int32_t min = 0, max = 1, fallback = 0;
    // A switch: the bit it sets in its channel set, for the bytes as GEGL hands them over.
    int32_t bit = 0;
};

// How the chunks of one operation are adjusted.
enum class Route {
    // The plug-in's FilterCore on the chunk itself: every parameter is one of the record's.
    filterCore,
    // Each output byte a function of the same input byte: tables made once for each setting by
    // running the plug-in on a 256-value ramp, then looked up.
    table,
    // A neighbourhood filter: each region GEGL asks for, with the filter's reach around it
    // inside the image, through ExecuteFilter on the calling thread.
    region,
};

struct OfferedFilter {
    std::unique_ptr<hostkit::Plugin> plugin;
    std::string opName;  // "bcgfilter:NAME", from the library's file name
    std::string title, description;
    std::vector<Property> properties;
    Route route = Route::table;
    // The plug-in byte that holds GEGL's red, green and blue.
    std::array<int, 3> byteOfColour{2, 1, 0};
    // The region route: the integer parameter that gives the filter's reach in pixels.
    std::u16string reachKey;
    // The channel counts the plug-in takes, of 1 to 4.
    std::vector<int32_t> channelCounts;
};

// The value of every property of one operation, in the offered filter's order (booleans as 0 or 1).
constexpr size_t kMaxProperties = 32;
using Values = std::array<int32_t, kMaxProperties>;

// The settings key's value the properties give: an integer or boolean, or the sum of a channel
// set's switches that are on.
int32_t ValueOf(const OfferedFilter& offered, const Values& values, std::u16string_view key);
// The settings keys the properties set, each once, in order.
std::vector<std::u16string> KeysOf(const OfferedFilter& offered);

// The offered filter of a plug-in, or null when GEGL cannot offer it (why in reason): no
// description, a whole-image filter, no colour pixels, or a point filter neither run by FilterCore
// on its parameters nor tabulable.
std::unique_ptr<OfferedFilter> OfferedFilterOf(std::unique_ptr<hostkit::Plugin> plugin,
                                               const std::filesystem::path& library,
                                               std::string& reason);

// The point and neighbourhood filters of every plug-in that hostkit's search finds
// (BCGFILTER_PLUGIN_PATH's folders first, then moduleFolder, then the installed ones). One that
// cannot be loaded is left out with a warning on GEGL's log; one GEGL cannot offer, silently
// (G_MESSAGES_DEBUG=all shows why).
std::vector<std::unique_ptr<OfferedFilter>> FindOfferedFilters(
    const std::filesystem::path& moduleFolder);

}  // namespace geglop
