#include "host/filter_params.h"

#include "host/host_tree.h"

namespace FilterSpace {

std::optional<std::string> RangeProblem(const ParamRange& range, std::string_view text,
                                        int32_t& value) {
    const std::optional<int64_t> number = ParseInteger(text);
    if (!number) return "\"" + std::string(text) + "\" is not a whole number";
    if (*number < range.min || *number > range.max)
        return std::to_string(*number) + " is out of range (" + std::to_string(range.min) + " to " +
               std::to_string(range.max) + ")";
    value = static_cast<int32_t>(*number);
    return std::nullopt;
}

}  // namespace FilterSpace
