// Decimal text of the settings tree: signed integers with optional surrounding white space and
// one optional sign, nothing else.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace FilterSpace {

enum class NumberParse { ok, malformed, out_of_range };

NumberParse ParseInt32(std::u16string_view text, int32_t& out);
NumberParse ParseIntPtr(std::u16string_view text, intptr_t& out);

std::u16string Int32Text(int32_t v);
std::u16string IntPtrText(intptr_t v);

}  // namespace FilterSpace
