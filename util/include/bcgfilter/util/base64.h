// Base64 (standard alphabet of RFC 4648) between byte buffers and narrow strings.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace FilterSpace {

// Index 0 to 63 of each alphabet character by byte value; every other byte, "=" included,
// maps to 0. Constant from program start, so decoders may run on several threads.
extern const std::array<int8_t, 256> Base64Dec;

// One line with "=" padding; a length of zero or less gives the empty string.
std::string base64(const uint8_t* in, int32_t length);

// Lenient decoder: padding is not recognised and nothing is rejected (characters outside the
// alphabet count as 0); characters after the last complete group of four are ignored.
// length becomes 3 per group of four. Unless strdata has fewer than 2 characters (then length
// is 0 and data is untouched), data becomes a new[] array of (3 * size) / 4 bytes, which may be
// up to 2 bytes longer than length; the caller releases it with delete[].
void base64(std::string strdata, uint8_t*& data, int32_t& length);

}  // namespace FilterSpace
