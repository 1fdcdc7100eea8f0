#include <bcgfilter/settings/text_stream.h>

#include <utility>

#include <bcgfilter/settings/utf8.h>

namespace FilterSpace {

namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kByteOrderMark = 0xFEFF;

}  // namespace

Utf8Reader::Utf8Reader(std::istream& bytes) : bytes_(bytes) {}

int32_t Utf8Reader::Peek() {
    return Fill() ? pending_[pending_pos_] : kEnd;
}

int32_t Utf8Reader::Read() {
    return Fill() ? pending_[pending_pos_++] : kEnd;
}

bool Utf8Reader::Fill() {
    if (pending_pos_ < pending_size_) return true;
    char32_t code_point;
    // The exchange clears at_start_ after the first character, so only a mark at the very start is
    // skipped; a later U+FEFF is passed on as text.
    do {
        const int lead = bytes_.get();
        if (lead == std::char_traits<char>::eof()) return false;
        code_point = DecodeCharacter(static_cast<uint8_t>(lead));
    } while (std::exchange(at_start_, false) && code_point == kByteOrderMark);
    pending_pos_ = 0;
    if (code_point < 0x10000) {
        pending_[0] = static_cast<char16_t>(code_point);
        pending_size_ = 1;
    } else {
        // U+1F600 gives the offset 0xF600, whose upper ten bits 0x3D make 0xD83D and whose lower
        // ten bits 0x200 make 0xDE00.
        const char32_t offset = code_point - 0x10000;
        pending_[0] = static_cast<char16_t>(0xD800 + (offset >> 10));
        pending_[1] = static_cast<char16_t>(0xDC00 + (offset & 0x3FF));
        pending_size_ = 2;
    }
    return true;
}

// The ranges of the second byte exclude overlong forms (after E0 and F0), surrogates (after ED)
// and values above U+10FFFF (after F4); a byte outside its range is not consumed, so it starts
// the next character.
char32_t Utf8Reader::DecodeCharacter(uint8_t lead) {
    if (lead < 0x80) return lead;
    // 80 to BF are continuation bytes without a lead, C0 and C1 could only begin overlong forms,
    // and leads above F4 would pass U+10FFFF.
    if (lead < 0xC2 || lead > 0xF4) return kReplacement;
    int continuations;
    char32_t code_point;
    uint8_t low = 0x80;
    uint8_t high = 0xBF;
    if (lead < 0xE0) {
        continuations = 1;
        code_point = lead & 0x1F;
    } else if (lead < 0xF0) {
        continuations = 2;
        code_point = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else {
        continuations = 3;
        code_point = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    }
    for (int i = 0; i < continuations; ++i) {
        if (!TakeContinuation(low, high, code_point)) return kReplacement;
        // Only the second byte has a narrowed range; later ones take the full 80 to BF.
        low = 0x80;
        high = 0xBF;
    }
    return code_point;
}

bool Utf8Reader::TakeContinuation(uint8_t low, uint8_t high, char32_t& code_point) {
    // The byte is only peeked at until its range is checked, because a refused byte must stay in
    // the stream as the next lead.
    const int next = bytes_.peek();
    if (next == std::char_traits<char>::eof()) return false;
    const auto byte = static_cast<uint8_t>(next);
    if (byte < low || byte > high) return false;
    bytes_.get();
    // For E2 82 AC the value grows from 0x2 to 0x82 and then to 0x20AC.
    code_point = (code_point << 6) | (byte & 0x3F);
    return true;
}

void Utf8Writer::Write(std::u16string_view text) {
    const std::string bytes = ToUtf8(text);
    bytes_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void Utf8Writer::WriteLine(std::u16string_view text) {
    Write(text);
    bytes_.put('\n');
}

int32_t StringReader::Peek() {
    // The unit widens to int32_t, so even 0xFFFF stays positive and cannot be taken for kEnd.
    return pos_ < text_.size() ? text_[pos_] : kEnd;
}

int32_t StringReader::Read() {
    return pos_ < text_.size() ? text_[pos_++] : kEnd;
}

void StringWriter::WriteLine(std::u16string_view text) {
    text_ += text;
    text_ += u'\n';
}

}  // namespace FilterSpace
