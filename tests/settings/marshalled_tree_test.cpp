#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <bcgfilter/settings/xml_node.h>

namespace FilterSpace {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Marshal(const xml_node& node) {
    std::unique_ptr<uint8_t[]> buffer(node.XML_Tree_Marshal());
    int32_t size;
    std::memcpy(&size, buffer.get(), 4);
    return Bytes(buffer.get(), buffer.get() + size + 4);
}

void PutInt(Bytes& b, int32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
}

void PutString(Bytes& b, std::u16string_view s) {
    PutInt(b, static_cast<int32_t>(s.size()));
    for (char16_t c : s) {
        b.push_back(static_cast<uint8_t>(c));
        b.push_back(static_cast<uint8_t>(c >> 8));
    }
}

// A buffer whose total size field covers exactly the record bytes given.
Bytes WithTotal(const Bytes& records) {
    Bytes b;
    PutInt(b, static_cast<int32_t>(records.size()));
    b.insert(b.end(), records.begin(), records.end());
    return b;
}

void ExpectSameTree(const xml_node& a, const xml_node& b) {
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.attributes, b.attributes);
    EXPECT_EQ(a.value, b.value);
    ASSERT_EQ(a.children.size(), b.children.size());
    for (size_t i = 0; i < a.children.size(); ++i) {
        EXPECT_EQ(b.children[i]->parent, &b);
        ExpectSameTree(*a.children[i], *b.children[i]);
    }
}

TEST(Marshal, LoneRootIsTwentyBytes) {
    xml_node root;
    EXPECT_EQ(root.DangerousGetSize(), 16);
    EXPECT_EQ(Marshal(root), (Bytes{16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(Marshal, WorkedExampleByteForByte) {
    xml_node root;
    root.XmlAddTag(u"Width").value = u"640";
    const Bytes expected = {0x30, 0, 0, 0,                                  // total size 48
                            0,    0, 0, 0, 0,   0, 0,   0, 0,   0, 0,   0,  // root: empty strings
                            1,    0, 0, 0,                                  // one child
                            5,    0, 0, 0, 'W', 0, 'i', 0, 'd', 0, 't', 0, 'h', 0,  // name
                            0,    0, 0, 0,                                          // attributes
                            3,    0, 0, 0, '6', 0, '4', 0, '0', 0,                  // value
                            0,    0, 0, 0};                                         // no children
    EXPECT_EQ(Marshal(root), expected);

    xml_node back(expected.data());
    EXPECT_EQ(back.parent, nullptr);
    ExpectSameTree(root, back);
}

TEST(Marshal, ThreeLevelsRoundTripWithNonAsciiText) {
    xml_node root(nullptr, u"", u"", u"");
    xml_node& pin = root.XmlAddTag(u"InputImage0");
    pin.attributes = u"a  b ";
    pin.XmlAddTag(u"PinName").value = u"Lineáris szűrők \U0001F600";  // a surrogate pair
    xml_node& bits = pin.XmlAddTag(u"ChannelsBitAllocation");
    bits.XmlAddTag(u"Channel0").value = u"8";
    bits.XmlAddTag(u"Channel1").value = u"8";
    root.XmlAddTag(u"Brightness").value = u"-12";

    const Bytes bytes = Marshal(root);
    xml_node back(bytes.data());
    ExpectSameTree(root, back);
    // The length field counts code units: 16 BMP characters plus two for the emoji.
    EXPECT_EQ(back.children[0]->children[0]->value.size(), 18u);
}

TEST(Marshal, DeMarshalReplacesChildrenAndKeepsParent) {
    xml_node source;
    source.name = u"New";
    source.XmlAddTag(u"Only");
    const Bytes bytes = Marshal(source);

    xml_node root;
    xml_node& target = root.XmlAddTag(u"Old");
    target.XmlAddTag(u"A");
    target.XmlAddTag(u"B");
    target.XML_Tree_DeMarshal(bytes.data());
    EXPECT_EQ(target.parent, &root);
    EXPECT_EQ(target.name, u"New");
    ASSERT_EQ(target.children.size(), 1u);
    EXPECT_EQ(target.children[0]->name, u"Only");
    EXPECT_EQ(target.children[0]->parent, &target);
}

TEST(Marshal, StringRuleReadsBadLengthsAsEmpty) {
    {  // a name longer than the remaining bytes: empty, and nothing else can be read
        Bytes r;
        PutInt(r, 1000);
        PutInt(r, 0);
        PutInt(r, 0);
        PutInt(r, 0);
        xml_node back(WithTotal(r).data());
        EXPECT_EQ(back.name, u"");
        EXPECT_TRUE(back.children.empty());
    }
    {  // negative lengths and a negative child count
        Bytes r;
        PutInt(r, -3);
        PutString(r, u"attr");
        PutInt(r, -1);
        PutInt(r, -7);
        xml_node back(WithTotal(r).data());
        EXPECT_EQ(back.name, u"");
        EXPECT_EQ(back.attributes, u"attr");
        EXPECT_EQ(back.value, u"");
        EXPECT_TRUE(back.children.empty());
    }
}

// A string's length counts UTF-16 units of two bytes each: a name of 8 units needs 16 bytes, and
// the 12 that remain after its length (attributes, value and child count) are not enough.
TEST(Marshal, StringLengthCountsTwoByteUnits) {
    Bytes r;
    PutInt(r, 8);
    for (int i = 0; i < 3; ++i)
        PutInt(r, 0);
    const Bytes buffer = WithTotal(r);
    const xml_node back(buffer.data());
    EXPECT_EQ(back.name, u"");
    EXPECT_TRUE(back.children.empty());
    try {
        ReadMarshalledStrictly(buffer.data());
        ADD_FAILURE() << "a name of 8 units in 12 bytes was accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(),
                     "malformed marshalled tree: a string runs past the end of the buffer");
    }
}

TEST(Marshal, ReaderNeverPassesTheTotalSize) {
    // The total size covers the root's name only; the bytes after it look like a valid record
    // with a value and children, and must not be read.
    Bytes r;
    PutString(r, u"Root");
    Bytes tail;
    PutString(tail, u"attr");
    PutString(tail, u"value");
    PutInt(tail, 1);
    Bytes buffer = WithTotal(r);
    buffer.insert(buffer.end(), tail.begin(), tail.end());
    xml_node back(buffer.data());
    EXPECT_EQ(back.name, u"Root");
    EXPECT_EQ(back.attributes, u"");
    EXPECT_EQ(back.value, u"");
    EXPECT_TRUE(back.children.empty());

    // A negative total size reads nothing at all.
    Bytes negative;
    PutInt(negative, -20);
    PutString(negative, u"X");
    xml_node empty(negative.data());
    EXPECT_EQ(empty.name, u"");
}

TEST(Marshal, OversizedChildCountCreatesOnlyWhatCanBeRead) {
    Bytes r;
    for (int i = 0; i < 3; ++i)
        PutInt(r, 0);
    PutInt(r, 2000000000);
    for (int i = 0; i < 5; ++i) {  // five empty child records
        for (int k = 0; k < 4; ++k)
            PutInt(r, 0);
    }
    xml_node back(WithTotal(r).data());
    EXPECT_EQ(back.children.size(), 5u);
}

// A host reading the plug-in's answer wants to know when it is damaged, not a partial tree.
TEST(Marshal, StrictReaderRefusesWhatTheLenientOneReadsAround) {
    xml_node tree;
    tree.name = u"Root";
    tree.XmlAddTag(u"Brightness").value = u"12";
    const Bytes good = Marshal(tree);
    const auto back = ReadMarshalledStrictly(good.data());
    ExpectSameTree(tree, *back);

    // A record whose name claims `name_length` units but holds at most one.
    auto record = [](int32_t name_length, int32_t children) {
        Bytes r;
        PutInt(r, name_length);
        for (int i = 0; i < 2 * std::clamp(name_length, 0, 1); ++i)
            r.push_back('a');
        PutInt(r, 0);
        PutInt(r, 0);
        PutInt(r, children);
        return r;
    };
    Bytes cut = WithTotal(record(2, 0));
    cut[0] -= 3;  // the total size ends inside the child count
    Bytes left_over = WithTotal(record(1, 0));
    left_over[0] += 2;
    left_over.insert(left_over.end(), {0, 0});
    Bytes negative_total;
    PutInt(negative_total, -20);
    struct Case {
        Bytes buffer;
        const char* problem;
    };
    const Case cases[] = {
        {WithTotal(record(1000, 0)), "a string runs past the end of the buffer"},
        {WithTotal(record(-3, 0)), "a string length is negative"},
        {WithTotal(record(1, -7)), "a child count is negative"},
        {WithTotal(record(1, 2)), "a child count runs past the end of the buffer"},
        {cut, "a field runs past the end of the buffer"},
        {left_over, "bytes are left over after the last node"},
        {negative_total, "the total size is negative"},
    };
    for (const Case& c : cases) {
        try {
            ReadMarshalledStrictly(c.buffer.data());
            ADD_FAILURE() << "accepted; expected " << c.problem;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(e.what(), std::string("malformed marshalled tree: ") + c.problem);
        }
    }
}

TEST(Marshal, MillionLevelsDeepNeitherRecursesNorOverflows) {
    constexpr int kDepth = 1000000;
    auto root = std::make_unique<xml_node>();
    xml_node* node = root.get();
    for (int i = 0; i < kDepth; ++i)
        node = &node->XmlAddTag(u"n");
    node->value = u"leaf";

    EXPECT_EQ(root->DangerousGetSize(), 16 + kDepth * (16 + 2) + 2 * 4);  // + the leaf value
    std::unique_ptr<uint8_t[]> buffer(root->XML_Tree_Marshal());
    auto back = std::make_unique<xml_node>(buffer.get());
    const xml_node* walk = back.get();
    int depth = 0;
    while (!walk->children.empty()) {
        ASSERT_EQ(walk->children.size(), 1u);
        EXPECT_EQ(walk->children[0]->parent, walk);
        walk = walk->children[0].get();
        ++depth;
    }
    EXPECT_EQ(depth, kDepth);
    EXPECT_EQ(walk->value, u"leaf");
    back.reset();
    root.reset();
}

TEST(Marshal, TreeBeyondInt32FailsBeforeWriting) {
    // Three values of 400 million code units each: 2.4 GB of record, too much for int32.
    xml_node root;
    const std::u16string big(400000000, u'x');
    for (int i = 0; i < 3; ++i)
        root.XmlAddTag(u"Big").value = big;
    try {
        root.XML_Tree_Marshal();
        FAIL() << "no exception";
    } catch (const std::length_error& e) {
        EXPECT_STREQ(e.what(), "settings tree too large to marshal: more than 2 GiB");
    }
}

}  // namespace
}  // namespace FilterSpace
