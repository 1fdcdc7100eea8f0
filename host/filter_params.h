// The four parameters of a run, with the ranges the plug-in's dialog offers, and the failure
// type every part of bcg reports with: its text is one line naming the file and the problem.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace FilterSpace {

struct HostError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct FilterParams {
    int32_t brightness = 0;
    int32_t contrast = 0;
    int32_t gamma = 0;
    int32_t selector = 511;  // all nine channel bits

    bool operator==(const FilterParams&) const = default;
};

struct ParamRange {
    std::string_view key;  // the settings key, e.g. "Brightness"
    int32_t min;
    int32_t max;
    int32_t FilterParams::*field;
};

inline constexpr std::array<ParamRange, 4> kParamRanges{{
    {"Brightness", -255, 255, &FilterParams::brightness},
    {"Contrast", -127, 127, &FilterParams::contrast},
    {"Gamma", -100, 100, &FilterParams::gamma},
    {"Selector", 0, 511, &FilterParams::selector},
}};

// The problem with a value, e.g. "300 is out of range (-255 to 255)", or empty when it is sound.
std::optional<std::string> RangeProblem(const ParamRange& range, std::string_view text,
                                        int32_t& value);

}  // namespace FilterSpace
