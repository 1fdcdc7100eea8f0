/*
 * Decides which plug-ins GEGL can offer, by which route, and with which properties.
 * FindOfferedFilters loads each library and hands it to OfferedFilterOf, which picks the route
 * from the plug-in's description, has AddProperties translate the parameters, and lets Finish
 * check the count and take over the plug-in. ValueOf and KeysOf go the other way when pixels are
 * adjusted: they fold property values back into settings keys. Both depend on a property's index
 * being its index in Values, so the list must keep its order once made.
 */
#include "offered_filter.h"

#include <glib.h>

#include <algorithm>
#include <set>

#include <bcgfilter/contract/tree_keys.h>
#include <bcgfilter/hostkit/plugin_search.h>
#include <bcgfilter/settings/utf8.h>

namespace geglop {

namespace {

namespace fs = std::filesystem;
namespace keys = FilterSpace::keys;
using hostkit::ByteOrder;
using hostkit::ChannelSwitch;
using hostkit::FilterDescription;
using hostkit::ParameterDescription;
using hostkit::ParameterType;

// "Brightness: red" -> "brightness-red": lower-case words joined by '-', as GEGL names
// properties and operations.
std::string PropertyName(std::string_view text) {
    std::string name;
    // A run of other characters becomes one '-', and none is put at the front: in "Brightness:
    // red" the colon adds the '-' and the space after it adds nothing.
    for (char c : text) {
        if (g_ascii_isalnum(c))
            name += g_ascii_tolower(c);
        else if (!name.empty() && name.back() != '-')
            name += '-';
    }
    while (!name.empty() && name.back() == '-')
        name.pop_back();
    return name.empty() ? "value" : name;
}

// "libbcgfilter.so" -> "bcgfilter:bcgfilter": the library's file name names its operation.
std::string OpName(const fs::path& library) {
    std::string stem = library.stem().string();
    if (stem.starts_with("lib")) stem.erase(0, 3);
    return "bcgfilter:" + PropertyName(stem);
}

// GEGL hands red first; a filter whose colour bytes differ only by its switches takes them so,
// with each switch of byte 0 exchanged for the switch of byte 2 in the same place among its
// byte's switches (the k-th of one for the k-th of the other).
int32_t BitForRedFirst(const ParameterDescription& set, const ChannelSwitch& s) {
    // Byte 1 is green in both orders, so its switches keep their bit.
    if (s.byte != 0 && s.byte != 2) return s.bit;
    // Counts the switches of the same byte that come before this one. It finds the switch by
    // address, so the argument must be an element of set.switches and not a copy.
    const auto rank = [&](const ChannelSwitch& of) {
        int32_t k = 0;
        for (const ChannelSwitch& t : set.switches) {
            if (&t == &of) return k;
            k += t.byte == of.byte;
        }
        return k;
    };
    const int32_t wanted = rank(s);
    int32_t k = 0;
    // k advances on switches of the opposite byte alone. With bytes 2, 1, 0, 2, 1, 0, the fourth
    // switch has rank 1, so the first byte 0 is passed over and the sixth switch's bit is
    // returned. Without a partner the switch keeps its own bit.
    for (const ChannelSwitch& t : set.switches)
        if (t.byte == 2 - s.byte && k++ == wanted) return t.bit;
    return s.bit;
}

// The record that FilterCore takes carries these parameters and no others.
bool RecordCarries(const FilterDescription& d) {
    constexpr std::u16string_view kRecordKeys[] = {keys::kBrightness, keys::kContrast, keys::kGamma,
                                                   keys::kSelector};
    // A parameter outside these four would not reach FilterCore, since AdjustWithFilterCore copies
    // just these into the record. A filter without parameters passes.
    return std::all_of(d.parameters.begin(), d.parameters.end(), [&](const auto& p) {
        const std::u16string key = FilterSpace::FromUtf8(p.key);
        return std::any_of(std::begin(kRecordKeys), std::end(kRecordKeys),
                           [&](std::u16string_view k) { return k == key; });
    });
}

bool TakesColour(const FilterDescription& d) {
    return d.TakesChannelCount(3) || d.TakesChannelCount(4);
}

void AddProperties(const FilterDescription& d, bool remapSwitches, OfferedFilter& offered) {
    std::set<std::string> names;
    // Keeps property names distinct within one operation. The suffix goes onto the name last
    // tried: a second "red" becomes "red-2", a third "red-2-3".
    const auto unique = [&names](std::string name) {
        for (int n = 2; !names.insert(name).second; ++n)
            name = PropertyName(name + "-" + std::to_string(n));
        return name;
    };
    for (const ParameterDescription& p : d.parameters) {
        const std::u16string key = FilterSpace::FromUtf8(p.key);
        if (p.type != ParameterType::channelSet) {
            const auto kind = p.type == ParameterType::integer ? Property::Kind::integer
                                                               : Property::Kind::boolean;
            offered.properties.push_back({kind, key, unique(PropertyName(p.key)), p.label,
                                          p.description, p.minimum, p.maximum, p.defaultValue});
            continue;
        }
        for (const ChannelSwitch& s : p.switches) {
            // The default is read with the plug-in's own bit, because the label speaks of the
            // colour, even where the bit to set is exchanged for the one of the opposite byte.
            offered.properties.push_back(
                {Property::Kind::channelSwitch, key, unique(PropertyName(s.label)), s.label,
                 p.label + ": " + s.label, 0, 1, (p.defaultValue & s.bit) != 0 ? 1 : 0,
                 remapSwitches ? BitForRedFirst(p, s) : s.bit});
        }
    }
}

// The parts every offered filter has, once its route and properties are set.
std::unique_ptr<OfferedFilter> Finish(std::unique_ptr<OfferedFilter> offered,
                                      std::unique_ptr<hostkit::Plugin> plugin,
                                      const fs::path& library, std::string& reason) {
    const FilterDescription& d = *plugin->Description();
    // Values has a fixed number of slots and ValueOf indexes it by property, so a filter with more
    // properties is refused here.
    if (offered->properties.size() > kMaxProperties) {
        reason = "it has more than " + std::to_string(kMaxProperties) + " properties";
        return nullptr;
    }
    offered->channelCounts = d.channelCounts;
    offered->opName = OpName(library);
    offered->title = plugin->Name();
    offered->description = offered->title + " (" + plugin->GroupName() +
                           "), the bcgfilter plug-in " + library.filename().string();
    // Moved last: the name and group above are read through this pointer, which is null
    // afterwards.
    offered->plugin = std::move(plugin);
    return offered;
}

}  // namespace

int32_t ValueOf(const OfferedFilter& offered, const Values& values, std::u16string_view key) {
    int32_t value = 0;
    for (size_t i = 0; i < offered.properties.size(); ++i) {
        const Property& p = offered.properties[i];
        if (p.key != key) continue;
        // An integer or boolean has one property per key, so the first match is the answer.
        // Switches share their set's key and are gathered over the whole list: bits 4 and 1
        // switched on give 5. A key that no property sets gives 0.
        if (p.kind != Property::Kind::channelSwitch) return values[i];
        if (values[i]) value |= p.bit;
    }
    return value;
}

std::vector<std::u16string> KeysOf(const OfferedFilter& offered) {
    std::vector<std::u16string> keys;
    // The switches of one channel set follow each other under the same key, which is listed once,
    // at its first appearance.
    for (const Property& p : offered.properties)
        if (std::find(keys.begin(), keys.end(), p.key) == keys.end()) keys.push_back(p.key);
    return keys;
}

std::unique_ptr<OfferedFilter> OfferedFilterOf(std::unique_ptr<hostkit::Plugin> plugin,
                                               const fs::path& library, std::string& reason) {
    if (!plugin->Description()) {
        reason = "it does not describe itself";
        return nullptr;
    }
    const FilterDescription& d = *plugin->Description();
    if (d.kind == hostkit::FilterKind::wholeImage) {
        reason = "it is a whole-image filter";
        return nullptr;
    }
    if (!TakesColour(d)) {
        reason = "it takes no colour pixels (3 or 4 bytes)";
        return nullptr;
    }
    auto offered = std::make_unique<OfferedFilter>();
    // Other byte orders keep the default {2, 1, 0}, blue first.
    if (d.byteOrder == ByteOrder::redFirst) offered->byteOfColour = {0, 1, 2};
    if (d.kind == hostkit::FilterKind::neighbourhood) {
        offered->route = Route::region;
        offered->reachKey = FilterSpace::FromUtf8(d.reachKey);
        // The switches keep their bits, since AdjustRegion puts the pixels into the plug-in's byte
        // order before running it.
        AddProperties(d, false, *offered);
        return Finish(std::move(offered), std::move(plugin), library, reason);
    }
    // FilterCore takes GEGL's bytes as they are, with alpha or without, when their order does
    // not matter to the filter but for its switches, which are then exchanged.
    const bool core = plugin->Api().FilterCore && RecordCarries(d) && d.TakesChannelCount(3) &&
                      d.TakesChannelCount(4) &&
                      (d.byteOrder == ByteOrder::any || d.byteOrder == ByteOrder::redFirst);
    if (!core && !d.tabulable) {
        reason = "it is neither tabulable nor run by FilterCore on its parameters";
        return nullptr;
    }
    offered->route = core ? Route::filterCore : Route::table;
    // Bits are exchanged just where FilterCore gets GEGL's bytes unmoved from a filter of any
    // order. A red-first filter already agrees with GEGL, and the table route finds its colours
    // through byteOfColour.
    AddProperties(d, core && d.byteOrder == ByteOrder::any, *offered);
    return Finish(std::move(offered), std::move(plugin), library, reason);
}

std::vector<std::unique_ptr<OfferedFilter>> FindOfferedFilters(const fs::path& moduleFolder) {
    std::vector<std::unique_ptr<OfferedFilter>> offeredFilters;
    std::set<std::string> names;
    for (const fs::path& library :
         hostkit::FindPlugins(hostkit::PluginSearchFolders({moduleFolder}))) {
        // A name is claimed only after a library proves offerable, so a refused or failing one
        // leaves its name free for a later library.
        try {
            std::string reason;
            auto offered = OfferedFilterOf(
                std::make_unique<hostkit::Plugin>(library.string(), "bcgfilter-gegl"), library,
                reason);
            // The first library of a name serves, as the search's order says.
            if (!offered)
                g_debug("bcgfilter-gegl: %s is not offered: %s", library.c_str(), reason.c_str());
            else if (names.insert(offered->opName).second)
                offeredFilters.push_back(std::move(offered));
        } catch (const std::exception& e) {
            g_warning("bcgfilter-gegl: %s", e.what());
        }
    }
    return offeredFilters;
}

}  // namespace geglop
