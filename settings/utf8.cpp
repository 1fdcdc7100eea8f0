#include <bcgfilter/settings/utf8.h>

#include <sstream>

#include <bcgfilter/settings/text_stream.h>

namespace FilterSpace {

std::string ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        const bool pair = cp >= 0xD800 && cp < 0xDC00 && i + 1 < text.size() &&
                          text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000;
        // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The increment of i consumes the low
        // surrogate, which would otherwise be encoded again as a lone one.
        if (pair) cp = 0x10000 + ((cp - 0xD800) << 10) + (text[++i] - 0xDC00);
        if (cp >= 0xD800 && cp < 0xE000) cp = 0xFFFD;  // a lone surrogate has no UTF-8 form
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            // U+00E9 becomes C3 A9: the upper bits 0x3 go into the lead and the lower six, 0x29,
            // into the continuation.
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

std::u16string FromUtf8(std::string_view text) {
    std::istringstream bytes{std::string(text)};
    Utf8Reader reader(bytes);
    std::u16string out;
    // `unit` stays an int32_t until it has been compared with kEnd; narrowing it first would make
    // the end look like 0xFFFF.
    for (int32_t unit; (unit = reader.Read()) != TextReader::kEnd;)
        out.push_back(static_cast<char16_t>(unit));
    return out;
}

}  // namespace FilterSpace
