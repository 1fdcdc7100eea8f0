/*
 * Pins down a tree of named text values whose children keep the order they were added in and may
 * share a name. Lookups, writes and removals match names without regard to case and act on the
 * first match. Further checks cover turning text into integers and pointers into text.
 */
#include "host/host_tree.h"

#include <gtest/gtest.h>

namespace FilterSpace {
namespace {

TEST(HostTreeTest, LookupsIgnoreCaseAndSeeTheFirstMatch) {
    HostNode root;
    root.Add("Width", "640");
    root.Add("width", "10");
    EXPECT_EQ(root.Find("WIDTH")->value, "640");
    root.Set("wIdTh", 12);
    EXPECT_EQ(root.children[0].name, "Width");
    EXPECT_EQ(root.children[0].value, "12");
    // Just the first match goes, so the second entry, 10, comes into view.
    root.Remove("WIDTH");
    EXPECT_EQ(root.Find("Width")->value, "10");
    root.Set("Height", "3");
    EXPECT_EQ(root.children.back().name, "Height");
    EXPECT_EQ(root.Find("Missing"), nullptr);
}

TEST(HostTreeTest, ParsesStrictDecimalText) {
    const struct {
        const char* text;
        std::optional<int64_t> value;
    } cases[] = {{" 42 ", 42},
                 {"+7", 7},
                 {"-5", -5},
                 {"\t-140234\n", -140234},
                 {"", std::nullopt},
                 {"+-5", std::nullopt},
                 {"--5", std::nullopt},
                 {"0x10", std::nullopt},
                 {"4.0", std::nullopt},
                 {"1 2", std::nullopt},
                 {"+", std::nullopt}};
    for (const auto& c : cases)
        EXPECT_EQ(ParseInteger(c.text), c.value) << '"' << c.text << '"';
    // Int gives the same empty result for a child whose text is no number and for an absent child.
    HostNode root;
    root.Add("Data", "abc");
    EXPECT_EQ(root.Int("Data"), std::nullopt);
    EXPECT_EQ(root.Int("None"), std::nullopt);
}

TEST(HostTreeTest, AddressesAreSignedDecimalOfThePointer) {
    int probe = 0;
    EXPECT_EQ(ParseInteger(AddressText(&probe)), reinterpret_cast<intptr_t>(&probe));
    EXPECT_EQ(AddressText(nullptr), "0");
}

}  // namespace
}  // namespace FilterSpace
