// The one wording of a setting outside its range, which filters give when they refuse it and
// hosts that check values before a call give alike: "\"Radius\" 60 is outside 0..50".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace FilterSpace {

// That wording for key and value with the range minimum..maximum.
inline std::string OutOfRangeMessage(std::string_view key, int32_t value, int32_t minimum,
                                     int32_t maximum) {
    return "\"" + std::string(key) + "\" " + std::to_string(value) + " is outside " +
           std::to_string(minimum) + ".." + std::to_string(maximum);
}

}  // namespace FilterSpace
