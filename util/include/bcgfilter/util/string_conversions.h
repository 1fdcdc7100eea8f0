// Conversions between wide strings (UTF-16 code units) and narrow strings (8-bit characters),
// one character for one character with no encoding conversion: wide to narrow keeps the low
// 8 bits of each code unit.
#pragma once

#include <string>

namespace FilterSpace {

// The low 8 bits of each code unit of s, one byte each.
std::string StringTostring(const std::u16string& s);

// Each byte is taken as a signed 8-bit value and sign-extended: 0x80 to 0xFF become U+FF80 to
// U+FFFF, so that StringTostring gives back exactly the original bytes.
std::u16string stringToString(std::string s);

// A new[] array of s.size() + 1 bytes ending in a zero byte; the caller releases it with
// delete[]. A code unit whose low byte is zero puts a zero byte inside the array.
char* StringToCharstring(const std::u16string& s);

}  // namespace FilterSpace
