// The host's own settings tree: named text nodes as the plug-in exchanges them, held in UTF-8.
//
// Names are looked up among direct children only, first match, ignoring ASCII letter case, as
// the plug-in does; every key the host and the plug-in use is plain ASCII.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace FilterSpace {

struct HostNode {
    std::string name;
    std::string attributes;  // raw attribute text, kept verbatim
    std::string value;
    std::vector<HostNode> children;

    HostNode* Find(std::string_view key);
    const HostNode* Find(std::string_view key) const;
    // Sets the first matching child's value, or appends a new child when none matches.
    HostNode& Set(std::string_view key, std::string value);
    HostNode& Set(std::string_view key, int64_t value);
    HostNode& Add(std::string_view key, std::string value = {});
    void Remove(std::string_view key);  // the first matching child, if any
    // The value of the child as an integer; empty when the child is missing or its text is not
    // a whole number in range.
    std::optional<int64_t> Int(std::string_view key) const;
};

bool SameKey(std::string_view a, std::string_view b);
// Signed decimal integer with optional surrounding white space, nothing else.
std::optional<int64_t> ParseInteger(std::string_view text);
std::string AddressText(const void* address);

}  // namespace FilterSpace
