// A plug-in's description of itself as a host reads it (GetFilterDescription in bcgfilter.h):
// what kind of filter it is, which pixels it takes, and each of its settings with its range, so
// that a host builds its options, checks, presets and dialogs from it rather than from the
// filter's name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <bcgfilter/settings/xml_node.h>

namespace hostkit {

enum class FilterKind {
    point,          // each output pixel from the input pixel at its place only
    neighbourhood,  // from the pixels within the reach around it
    wholeImage,     // from the whole image
};

enum class ByteOrder {
    blueFirst,  // the interface's order
    redFirst,
    any,  // colour bytes alike but for the channel switches: a host may reorder and remap them
};

enum class ParameterType { integer, boolean, channelSet };

struct ChannelSwitch {
    int32_t bit = 0;
    int32_t byte = 0;  // of the pixel, 0 first
    std::string label;
};

struct ParameterDescription {
    std::string key;
    ParameterType type = ParameterType::integer;
    int32_t minimum = 0;
    int32_t maximum = 0;
    int32_t defaultValue = 0;
    int32_t step = 1;
    std::string label;
    std::string description;
    std::vector<ChannelSwitch> switches;  // of a channel set, in the order shown

    // Whether value lies in minimum..maximum.
    bool Accepts(int32_t value) const { return value >= minimum && value <= maximum; }
};

struct FilterDescription {
    FilterKind kind = FilterKind::point;
    std::string reachKey;  // of a neighbourhood filter: the parameter giving its reach
    bool tabulable = false;
    ByteOrder byteOrder = ByteOrder::blueFirst;
    std::vector<int32_t> channelCounts;
    std::vector<ParameterDescription> parameters;

    // The parameter of that key, matched as the settings tree matches names; null when none.
    const ParameterDescription* Find(std::string_view key) const;
    // Whether the filter takes pixels of count channels.
    bool TakesChannelCount(int32_t count) const;
    // The value of parameter key for pixels that hold red first: for a filter of byte order
    // any, a channel set's k-th switch of byte 0 exchanged with its k-th of byte 2 (the same
    // exchange turns it back); every other value as it is.
    int32_t RedFirstValue(std::string_view key, int32_t value) const;
};

// Reads a description tree. Throws std::runtime_error naming what is wrong ("Parameter 2
// \"Radius\": Default 60 is outside 0..50") for an unknown kind, type or byte order, a missing
// key, type or range, a range, default or step that cannot be, a key given twice, a channel count
// outside 1..4, or a neighbourhood filter whose ReachKey is not one of its integer parameters.
FilterDescription ReadFilterDescription(const FilterSpace::xml_node& tree);

}  // namespace hostkit
