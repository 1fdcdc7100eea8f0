// The marshalled byte form in which trees cross to and from the plug-in: a little-endian 32-bit
// total size, then node records in pre-order (name, attributes, value as UTF-16 code units, each
// after its 32-bit length, then a 32-bit child count and the children).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "host/host_tree.h"

namespace FilterSpace {

std::vector<uint8_t> Marshal(const HostNode& root);
// Reads a buffer of the plug-in; empty when a length or count runs past its total size, so a
// damaged answer is never read beyond its end.
std::optional<HostNode> Unmarshal(const uint8_t* buffer);

}  // namespace FilterSpace
