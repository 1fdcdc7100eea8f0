#include <bcgfilter/util/string_conversions.h>

#include <algorithm>
#include <cstdint>

namespace FilterSpace {

namespace {

char LowByte(char16_t unit) {
    return static_cast<char>(static_cast<uint8_t>(unit));
}

char16_t SignExtended(char c) {
    // The int8_t step forces a signed reading even where plain char is unsigned: 0xE9 becomes -23,
    // then 0xFFE9, whose low byte is 0xE9 again.
    return static_cast<char16_t>(static_cast<int16_t>(static_cast<int8_t>(c)));
}

}  // namespace

std::string StringTostring(const std::u16string& s) {
    std::string out(s.size(), '\0');
    std::transform(s.begin(), s.end(), out.begin(), LowByte);
    return out;
}

std::u16string stringToString(std::string s) {
    std::u16string out(s.size(), u'\0');
    std::transform(s.begin(), s.end(), out.begin(), SignExtended);
    return out;
}

char* StringToCharstring(const std::u16string& s) {
    char* out = new char[s.size() + 1];
    std::transform(s.begin(), s.end(), out, LowByte);
    out[s.size()] = '\0';
    return out;
}

}  // namespace FilterSpace
