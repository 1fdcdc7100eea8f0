// What a filter says of itself through GetFilterDescription (bcgfilter.h): the kind of filter it
// is and its parameters, each declared once in a constexpr table from which the description
// tree is made.
//
//   inline constexpr FilterSpace::Parameter kParameters[] = {
//       FilterSpace::IntegerParameter(u"Radius", 0, 50, 1, "Radius", "Pixels averaged each way"),
//   };
//   inline constexpr FilterSpace::FilterTraits kTraits{.kind =
//   FilterSpace::FilterKind::Neighbourhood,
//                                                      .reachKey = u"Radius"};
#pragma once

#include <bcgfilter/contract/cxx20_required.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include <bcgfilter/settings/xml_node.h>

namespace FilterSpace {

enum class ParameterType { Integer, Boolean, ChannelSet };

// One bit of a ChannelSet parameter: its value, the byte of the pixel it switches (0 first) and
// its label.
struct ChannelSwitch {
    int32_t bit;
    int32_t byte;
    const char* label;
};

// One setting of a filter: its key in the settings tree, its type, the range it accepts, the
// value a tree that names none gets, a label and a one-line description for a dialog, the step
// of a slider, and for a ChannelSet the switches whose bits it sums.
struct Parameter {
    std::u16string_view key;
    ParameterType type = ParameterType::Integer;
    int32_t minimum = 0;
    int32_t maximum = 0;
    int32_t fallback = 0;
    const char* label = "";
    const char* description = "";
    int32_t step = 1;
    std::span<const ChannelSwitch> switches = {};
};

// An integer setting of that range, default (fallback), label, description and slider step.
constexpr Parameter IntegerParameter(std::u16string_view key, int32_t minimum, int32_t maximum,
                                     int32_t fallback, const char* label, const char* description,
                                     int32_t step = 1) {
    return {key, ParameterType::Integer, minimum, maximum, fallback, label, description, step};
}

// A setting that is on (1) or off (0).
constexpr Parameter BooleanParameter(std::u16string_view key, bool fallback, const char* label,
                                     const char* description) {
    return {key, ParameterType::Boolean, 0, 1, fallback ? 1 : 0, label, description};
}

// Its range is 0 to the sum of the switches' bits.
constexpr Parameter ChannelSetParameter(std::u16string_view key,
                                        std::span<const ChannelSwitch> switches, int32_t fallback,
                                        const char* label, const char* description) {
    int32_t all = 0;
    for (const ChannelSwitch& s : switches)
        all |= s.bit;
    return {key, ParameterType::ChannelSet, 0, all, fallback, label, description, 1, switches};
}

enum class FilterKind {
    Point,          // each output pixel from the input pixel at its place only
    Neighbourhood,  // from the pixels within the reach (the parameter reachKey) around it
    WholeImage,     // from the whole image
};

enum class ByteOrder {
    BlueFirst,  // the interface's order
    RedFirst,
    Any,  // colour bytes alike but for the switches of the ChannelSet parameters
};

inline constexpr int32_t kAnyChannelCount[] = {1, 2, 3, 4};

struct FilterTraits {
    FilterKind kind = FilterKind::Point;
    // Each output byte a function of the input byte at its place in the pixel only.
    bool tabulable = false;
    ByteOrder byteOrder = ByteOrder::BlueFirst;
    std::u16string_view reachKey = {};
    std::span<const int32_t> channelCounts = kAnyChannelCount;
};

// The description tree of a filter, as GetFilterDescription returns it marshalled.
std::unique_ptr<xml_node> DescriptionTree(const FilterTraits& traits,
                                          std::span<const Parameter> parameters);

// A new marshalled description tree, freed with delete[] (the default ReleaseBuffer).
intptr_t MarshalledDescription(const FilterTraits& traits, std::span<const Parameter> parameters);

}  // namespace FilterSpace
