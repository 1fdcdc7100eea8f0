// The marshalled form of a settings tree: a 32-bit little-endian total size, then the node
// records in pre-order (name, attributes, value as 32-bit length plus UTF-16 code units, then
// the child count). Both directions walk the tree with an explicit stack.
#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

#include <bcgfilter/settings/xml_node.h>

namespace FilterSpace {
namespace {

constexpr int64_t kRecordFixedBytes = 16;  // three string lengths and the child count

int64_t RecordBytes(const xml_node& node) {
    return kRecordFixedBytes + 2 * (static_cast<int64_t>(node.name.size()) +
                                    node.attributes.size() + node.value.size());
}

void XML_Tree_MarshalInt(uint8_t*& target, int32_t i) {
    const auto u = static_cast<uint32_t>(i);
    target[0] = static_cast<uint8_t>(u);
    target[1] = static_cast<uint8_t>(u >> 8);
    target[2] = static_cast<uint8_t>(u >> 16);
    target[3] = static_cast<uint8_t>(u >> 24);
    target += 4;
}

void XML_Tree_MarshalString(uint8_t*& target, const std::u16string& s) {
    XML_Tree_MarshalInt(target, static_cast<int32_t>(s.size()));
    for (char16_t c : s) {
        *target++ = static_cast<uint8_t>(c);
        *target++ = static_cast<uint8_t>(c >> 8);
    }
}

void XML_Tree_MarshalHelper(uint8_t*& target, const xml_node& node) {
    XML_Tree_MarshalString(target, node.name);
    XML_Tree_MarshalString(target, node.attributes);
    XML_Tree_MarshalString(target, node.value);
    XML_Tree_MarshalInt(target, static_cast<int32_t>(node.children.size()));
}

// Reads from a buffer without ever passing the bytes its total size covers: a field that does
// not fit in what remains reads as 0 (or empty) and consumes nothing. What a strict reader
// refuses is noted in `problem`, first fault only.
struct Reader {
    const uint8_t* source;
    int32_t size;  // bytes remaining
    std::string problem;

    void Note(const char* fault) {
        if (problem.empty()) problem = fault;
    }

    int32_t XML_Tree_DeMarshalInt() {
        if (size < 4) {
            Note("a field runs past the end of the buffer");
            size = 0;
            return 0;
        }
        const uint32_t u =
            source[0] | source[1] << 8 | source[2] << 16 | static_cast<uint32_t>(source[3]) << 24;
        source += 4;
        size -= 4;
        return static_cast<int32_t>(u);
    }

    std::u16string XML_Tree_DeMarshalString() {
        const int32_t n = XML_Tree_DeMarshalInt();
        if (n < 0) Note("a string length is negative");
        if (size < 2 * static_cast<int64_t>(n)) {
            Note("a string runs past the end of the buffer");
            size = 0;
            return {};
        }
        if (n <= 0) return {};
        std::u16string s(static_cast<size_t>(n), u'\0');
        for (auto& c : s) {
            c = static_cast<char16_t>(source[0] | source[1] << 8);
            source += 2;
        }
        size -= 2 * n;
        return s;
    }

    // Fills node's own fields and returns the number of children its record announces.
    int32_t XML_Tree_DeMarshalHelper(xml_node& node) {
        node.name = XML_Tree_DeMarshalString();
        node.attributes = XML_Tree_DeMarshalString();
        node.value = XML_Tree_DeMarshalString();
        const int32_t count = XML_Tree_DeMarshalInt();
        if (count < 0) Note("a child count is negative");
        return count;
    }

    // A child record takes at least 16 bytes, so a count larger than that is cut short rather
    // than letting a tiny buffer allocate millions of empty nodes.
    bool CanHoldAnotherRecord() const { return size >= kRecordFixedBytes; }
};

struct PendingChildren {
    xml_node* node;
    int32_t remaining;
};

// Returns what a strict reader would refuse, or "".
std::string ReadTree(xml_node& root, const uint8_t* source) {
    Reader reader{source + 4, 0, {}};
    Reader header{source, 4, {}};
    const int32_t total = header.XML_Tree_DeMarshalInt();
    if (total < 0) reader.Note("the total size is negative");
    reader.size = std::max<int32_t>(total, 0);

    std::vector<PendingChildren> stack;
    stack.push_back({&root, reader.XML_Tree_DeMarshalHelper(root)});
    while (!stack.empty()) {
        PendingChildren& top = stack.back();
        if (top.remaining <= 0 || !reader.CanHoldAnotherRecord()) {
            if (top.remaining > 0) reader.Note("a child count runs past the end of the buffer");
            stack.pop_back();
            continue;
        }
        --top.remaining;
        xml_node& child = top.node->XmlAddTag(u"");
        const int32_t count = reader.XML_Tree_DeMarshalHelper(child);
        stack.push_back({&child, count});
    }
    if (reader.size > 0) reader.Note("bytes are left over after the last node");
    return reader.problem;
}

}  // namespace

int32_t xml_node::DangerousGetSize() const {
    int64_t total = 0;
    std::vector<const xml_node*> stack{this};
    while (!stack.empty()) {
        const xml_node* node = stack.back();
        stack.pop_back();
        total += RecordBytes(*node);
        if (total > std::numeric_limits<int32_t>::max() - 4) {
            throw std::length_error("settings tree too large to marshal: more than 2 GiB");
        }
        for (const auto& child : node->children)
            stack.push_back(child.get());
    }
    return static_cast<int32_t>(total);
}

uint8_t* xml_node::XML_Tree_Marshal() const {
    const int32_t size = DangerousGetSize();
    auto* buffer = new uint8_t[static_cast<size_t>(size) + 4];
    uint8_t* target = buffer;
    XML_Tree_MarshalInt(target, size);

    // Pre-order: a node's record, then each child's subtree in list order.
    struct Pending {
        const xml_node* node;
        size_t next_child;
    };
    XML_Tree_MarshalHelper(target, *this);
    std::vector<Pending> stack{{this, 0}};
    while (!stack.empty()) {
        Pending& top = stack.back();
        if (top.next_child == top.node->children.size()) {
            stack.pop_back();
            continue;
        }
        const xml_node& child = *top.node->children[top.next_child++];
        XML_Tree_MarshalHelper(target, child);
        stack.push_back({&child, 0});
    }
    return buffer;
}

void xml_node::XML_Tree_DeMarshal(const uint8_t* source) {
    Dispose();
    ReadTree(*this, source);
}

xml_node::xml_node(const void* marshalled) {
    ReadTree(*this, static_cast<const uint8_t*>(marshalled));
}

std::unique_ptr<xml_node> ReadMarshalledStrictly(const void* marshalled) {
    auto root = std::make_unique<xml_node>();
    const std::string problem = ReadTree(*root, static_cast<const uint8_t*>(marshalled));
    if (!problem.empty()) throw std::runtime_error("malformed marshalled tree: " + problem);
    return root;
}

}  // namespace FilterSpace
