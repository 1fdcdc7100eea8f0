/*
 * Checks the flat byte form of a tree in both directions. A buffer opens with a little-endian
 * count of the bytes after it, then the root record: name, attributes and value, each as a length
 * and UTF-16 text, then a child count and the child records. Unmarshal gets just a pointer, so
 * that leading count is its one clue to where the buffer ends.
 */
#include "host/marshal.h"

#include <gtest/gtest.h>

namespace FilterSpace {
namespace {

TEST(MarshalTest, WritesTheWorkedExampleByteForByte) {
    HostNode root;
    root.Add("Width", "640");
    // 0x30 is 48: 16 bytes for the root's four counts, plus 32 for the child (four counts, 10
    // bytes of name, 6 of value).
    const std::vector<uint8_t> expected{0x30, 0, 0,   0,   0,   0,   0,   0,   0, 0, 0, 0,   0,
                                        0,    0, 0,   1,   0,   0,   0,   5,   0, 0, 0, 'W', 0,
                                        'i',  0, 'd', 0,   't', 0,   'h', 0,   0, 0, 0, 0,   3,
                                        0,    0, 0,   '6', 0,   '4', 0,   '0', 0, 0, 0, 0,   0};
    EXPECT_EQ(Marshal(root), expected);
    EXPECT_EQ(Marshal(HostNode{}),
              std::vector<uint8_t>({16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(MarshalTest, RoundTripsThreeLevelsAndNonAsciiText) {
    HostNode root{"", "a  b ", "v", {}};
    HostNode& pin = root.Add("InputImage0");
    pin.Add("ChannelsBitAllocation").Add("Channel0", "8");
    root.Add("Group", "Lineáris szűrők 𝄞");
    const std::vector<uint8_t> bytes = Marshal(root);
    const std::optional<HostNode> back = Unmarshal(bytes.data());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->attributes, "a  b ");
    EXPECT_EQ(back->Find("group")->value, "Lineáris szűrők 𝄞");
    EXPECT_EQ(back->children[0].children[0].children[0].value, "8");
    // Lengths count UTF-16 code units: U+0171 is one, U+1D11E a surrogate pair of two.
    const std::vector<uint8_t> units = Marshal(HostNode{"", "", "ű𝄞", {}});
    EXPECT_EQ(units,
              std::vector<uint8_t>({22, 0, 0, 0,    0,    0,    0,    0,    0,    0, 0, 0, 3,
                                    0,  0, 0, 0x71, 0x01, 0x34, 0xD8, 0x1E, 0xDD, 0, 0, 0, 0}));
}

TEST(MarshalTest, RefusesBuffersWhoseCountsRunPastTheirEnd) {
    HostNode root;
    root.Add("Width", "640");
    std::vector<uint8_t> bytes = Marshal(root);
    std::vector<uint8_t> shortName = bytes;
    // Offset 20 follows the total and the root's four counts; 50 units need 100 bytes, but the
    // whole buffer has 52.
    shortName[20] = 50;  // the child's name claims 50 code units
    EXPECT_FALSE(Unmarshal(shortName.data()));
    std::vector<uint8_t> manyChildren = bytes;
    manyChildren[16] = 9;  // the root claims nine children
    EXPECT_FALSE(Unmarshal(manyChildren.data()));
    std::vector<uint8_t> negativeTotal = bytes;
    // Sets the top bit of the total, which makes it negative as a signed 32-bit number.
    negativeTotal[3] = 0x80;
    EXPECT_FALSE(Unmarshal(negativeTotal.data()));
    EXPECT_FALSE(Unmarshal(nullptr));
}

}  // namespace
}  // namespace FilterSpace
