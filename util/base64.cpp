/*
 * Converts bytes to Base64 text and back through two 64-symbol tables, the decoding one derived
 * from the encoding one. Both directions pack one group, three bytes or four characters, into the
 * low 24 bits of a word and cut it up again.
 */
#include <bcgfilter/util/base64.h>

#include <cstddef>

namespace FilterSpace {

namespace {

constexpr char Base64Enc[65] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Characters outside the alphabet, '=' among them, keep the value 0.
constexpr std::array<int8_t, 256> MakeDecodingTable() {
    std::array<int8_t, 256> table{};
    for (int8_t index = 0; index < 64; ++index) {
        table[static_cast<unsigned char>(Base64Enc[index])] = index;
    }
    return table;
}

uint32_t DecodedValue(char c) {
    // The cast to uint8_t keeps a negative char from indexing before the table.
    return static_cast<uint32_t>(Base64Dec[static_cast<uint8_t>(c)]);
}

}  // namespace

constinit const std::array<int8_t, 256> Base64Dec = MakeDecodingTable();

std::string base64(const uint8_t* in, int32_t length) {
    std::string out;
    if (length <= 0) return out;
    const size_t size = static_cast<size_t>(length);
    out.reserve((size + 2) / 3 * 4);
    for (size_t pos = 0; pos < size; pos += 3) {
        // A last group of one or two bytes is padded with '='. The single byte 0x4D gives the
        // indices 19 and 16 and so "TQ==".
        const size_t present = size - pos < 3 ? size - pos : 3;
        uint32_t bits = static_cast<uint32_t>(in[pos]) << 16;
        if (present > 1) bits |= static_cast<uint32_t>(in[pos + 1]) << 8;
        if (present > 2) bits |= in[pos + 2];
        out += Base64Enc[(bits >> 18) & 63];
        out += Base64Enc[(bits >> 12) & 63];
        out += present > 1 ? Base64Enc[(bits >> 6) & 63] : '=';
        out += present > 2 ? Base64Enc[bits & 63] : '=';
    }
    return out;
}

void base64(std::string strdata, uint8_t*& data, int32_t& length) {
    const size_t capacity = (3 * strdata.size()) / 4;
    length = static_cast<int32_t>(capacity);
    // With no more than one character there is nothing to decode, and data is left as the caller
    // passed it.
    if (capacity == 0) return;
    // The caller takes over this array and must release it with delete[].
    data = new uint8_t[capacity];
    const size_t groups = capacity / 3;
    for (size_t g = 0; g < groups; ++g) {
        const char* quad = strdata.data() + 4 * g;
        const uint32_t bits = DecodedValue(quad[0]) << 18 | DecodedValue(quad[1]) << 12 |
                              DecodedValue(quad[2]) << 6 | DecodedValue(quad[3]);
        data[3 * g] = static_cast<uint8_t>(bits >> 16);
        data[3 * g + 1] = static_cast<uint8_t>(bits >> 8);
        data[3 * g + 2] = static_cast<uint8_t>(bits);
    }
    length = static_cast<int32_t>(3 * groups);
}

}  // namespace FilterSpace
