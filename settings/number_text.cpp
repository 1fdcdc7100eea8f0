#include <bcgfilter/settings/number_text.h>

#include <charconv>
#include <limits>

namespace FilterSpace {
namespace {

bool IsSpace(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
}

// Strips the white space around the number and checks that what is left is an optional sign
// followed by decimal digits only; std::from_chars then does the range check.
template <typename Int>
NumberParse ParseSigned(std::u16string_view text, Int& out) {
    size_t begin = 0, end = text.size();
    while (begin < end && IsSpace(text[begin]))
        ++begin;
    while (end > begin && IsSpace(text[end - 1]))
        --end;
    bool negative = false;
    if (begin < end && (text[begin] == u'+' || text[begin] == u'-')) {
        negative = text[begin] == u'-';
        ++begin;
    }
    // Empty text, blanks alone and a lone sign all end here.
    if (begin == end) return NumberParse::malformed;
    // std::from_chars reads char and refuses a leading plus, so the digits are copied narrow and
    // only a minus is kept.
    std::string digits;
    digits.reserve(end - begin + 1);
    if (negative) digits.push_back('-');
    for (size_t i = begin; i < end; ++i) {
        if (text[i] < u'0' || text[i] > u'9') return NumberParse::malformed;
        digits.push_back(static_cast<char>(text[i]));
    }
    Int value{};
    auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // For int32_t, "-2147483648" parses but "2147483648" is out of range.
    if (ec == std::errc::result_out_of_range) return NumberParse::out_of_range;
    if (ec != std::errc() || ptr != digits.data() + digits.size()) return NumberParse::malformed;
    // `out` is written only on success, so callers keep their old value after a failure.
    out = value;
    return NumberParse::ok;
}

template <typename Int>
std::u16string SignedText(Int v) {
    // The longest 64-bit value, -9223372036854775808, takes 20 characters, so the buffer always
    // suffices.
    char buffer[32];
    auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
    return std::u16string(buffer, ptr);
}

}  // namespace

NumberParse ParseInt32(std::u16string_view text, int32_t& out) {
    return ParseSigned(text, out);
}
NumberParse ParseIntPtr(std::u16string_view text, intptr_t& out) {
    return ParseSigned(text, out);
}
std::u16string Int32Text(int32_t v) {
    return SignedText(v);
}
std::u16string IntPtrText(intptr_t v) {
    return SignedText(v);
}

}  // namespace FilterSpace
