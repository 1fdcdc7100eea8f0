/*
 * Turns a HostNode tree into one flat byte buffer and back, with UTF-8 text in the tree and UTF-16
 * in the buffer. Writing appends depth first to a single vector and fills in the total size last;
 * reading moves one bounds-checked cursor through the same fields. PutNode and Reader::Node must
 * therefore keep the same field order.
 */
#include "host/marshal.h"

#include <glib.h>

#include <cstring>
#include <limits>
#include <stdexcept>

namespace FilterSpace {

namespace {

// Shifts the unsigned value, so the bytes do not depend on the machine's byte order: 258 gives 02
// 01 00 00.
void PutInt(std::vector<uint8_t>& out, int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<uint8_t>(u >> shift));
}

// UTF-8 to UTF-16 and back with GLib; a byte sequence that is not UTF-8, or a lone
// surrogate, becomes U+FFFD.
std::u16string ToUtf16(const std::string& text) {
    // Repaired first because g_utf8_to_utf16 returns null for invalid input, and units is used
    // unchecked.
    gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    glong count = 0;
    gunichar2* units = g_utf8_to_utf16(valid, -1, nullptr, &count, nullptr);
    std::u16string result(reinterpret_cast<const char16_t*>(units), static_cast<size_t>(count));
    g_free(units);
    g_free(valid);
    return result;
}

// Takes its argument by value because lone surrogates are overwritten in place.
std::string ToUtf8(std::u16string units) {
    for (size_t i = 0; i < units.size(); ++i) {
        const bool high = units[i] >= 0xD800 && units[i] < 0xDC00;
        const bool low = units[i] >= 0xDC00 && units[i] < 0xE000;
        const bool pairs =
            high && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000;
        // A valid pair is stepped over whole, or its low half would be taken for a lone one: D83D
        // DE00 stays, DE00 by itself becomes FFFD.
        if (pairs)
            ++i;
        else if (high || low)
            units[i] = 0xFFFD;
    }
    glong count = 0;
    gchar* bytes = g_utf16_to_utf8(reinterpret_cast<const gunichar2*>(units.data()),
                                   static_cast<glong>(units.size()), nullptr, &count, nullptr);
    std::string result(bytes, static_cast<size_t>(count));
    g_free(bytes);
    return result;
}

void PutString(std::vector<uint8_t>& out, const std::string& text) {
    const std::u16string units = ToUtf16(text);
    // Counts UTF-16 units, not characters or bytes: U+1F600 counts as 2 and takes 4 bytes.
    PutInt(out, static_cast<int32_t>(units.size()));
    for (char16_t unit : units) {
        out.push_back(static_cast<uint8_t>(unit & 0xFF));
        out.push_back(static_cast<uint8_t>(unit >> 8));
    }
}

void PutNode(std::vector<uint8_t>& out, const HostNode& node) {
    PutString(out, node.name);
    PutString(out, node.attributes);
    PutString(out, node.value);
    PutInt(out, static_cast<int32_t>(node.children.size()));
    for (const HostNode& child : node.children)
        PutNode(out, child);
}

// Reads within [pos, end); throws std::out_of_range at the first field that does not fit.
class Reader {
public:
    Reader(const uint8_t* begin, const uint8_t* end) : pos_(begin), end_(end) {}

    int32_t Int() {
        Need(4);
        uint32_t u = 0;
        for (int shift = 0; shift < 32; shift += 8)
            u |= static_cast<uint32_t>(*pos_++) << shift;
        return static_cast<int32_t>(u);
    }

    std::string String() {
        const int32_t length = Int();
        // Tested while still signed; a negative length cast to size_t would become huge.
        if (length <= 0) return {};
        // Checked before the string is allocated, so a damaged length cannot ask for more than the
        // buffer holds.
        Need(2 * static_cast<size_t>(length));
        std::u16string units(static_cast<size_t>(length), u'\0');
        for (char16_t& unit : units) {
            unit = static_cast<char16_t>(pos_[0] | (pos_[1] << 8));
            pos_ += 2;
        }
        return ToUtf8(std::move(units));
    }

    void Node(HostNode& node) {
        node.name = String();
        node.attributes = String();
        node.value = String();
        const int32_t count = Int();
        // A negative count gives no children. Each child takes at least 16 bytes (three lengths
        // and a count), so a count that is too large soon runs into Need.
        for (int32_t i = 0; i < count; ++i)
            Node(node.children.emplace_back());
    }

private:
    void Need(size_t bytes) {
        // Compares with the bytes left instead of advancing pos_ first, which could form a pointer
        // beyond the buffer.
        if (static_cast<size_t>(end_ - pos_) < bytes) throw std::out_of_range("marshalled tree");
    }

    const uint8_t* pos_;
    const uint8_t* end_;
};

}  // namespace

std::vector<uint8_t> Marshal(const HostNode& root) {
    // Leaves room for the total, known only once the tree is written. A lone node with empty
    // strings gives a total of 16 in a buffer of 20 bytes.
    std::vector<uint8_t> out(4);
    PutNode(out, root);
    const size_t total = out.size() - 4;
    if (total > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        throw std::length_error("settings tree too large to marshal");
    std::vector<uint8_t> size;
    PutInt(size, static_cast<int32_t>(total));
    std::memcpy(out.data(), size.data(), 4);
    return out;
}

std::optional<HostNode> Unmarshal(const uint8_t* buffer) {
    if (!buffer) return std::nullopt;
    // The caller must supply at least these four bytes, and as many after them as they state; the
    // total does not count itself.
    const int32_t total = Reader(buffer, buffer + 4).Int();
    if (total < 0) return std::nullopt;
    HostNode root;
    try {
        Reader(buffer + 4, buffer + 4 + total).Node(root);
    } catch (const std::out_of_range&) {
        // A partly read root is dropped, so callers get a whole tree or nothing.
        return std::nullopt;
    }
    return root;
}

}  // namespace FilterSpace
