// Decimal text of the settings tree: signed integers with optional surrounding white space and
// one optional sign, nothing else.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace FilterSpace {

// What a parse found: a number, text that is not one, or a number that does not fit.
enum class NumberParse { ok, malformed, out_of_range };

// Parses text as an int32 into out (left alone unless ok).
NumberParse ParseInt32(std::u16string_view text, int32_t& out);
// Parses text as a pointer-sized integer into out (left alone unless ok).
NumberParse ParseIntPtr(std::u16string_view text, intptr_t& out);

// The decimal text of v.
std::u16string Int32Text(int32_t v);
// The decimal text of the address v.
std::u16string IntPtrText(intptr_t v);

}  // namespace FilterSpace
