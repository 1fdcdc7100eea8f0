/*
 * Exercises a settings node by building small trees, acting on them and looking at the public
 * fields directly. Names match without regard to case and the first match wins, so lookups often
 * ask in another case than the stored one. Numbers are read through the node's own getters, which
 * return false for bad text, and through the parent's getters by child name, which return false
 * for an absent child but throw for bad text. Parent links and very deep trees are checked apart
 * from that.
 */
#include <bcgfilter/settings/xml_node.h>

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

#include <bcgfilter/settings/number_text.h>
#include <bcgfilter/settings/utf8.h>

namespace FilterSpace {
namespace {

// A root with the children named in order, each with the value "v<index>".
std::unique_ptr<xml_node> RootWith(std::initializer_list<const char16_t*> names) {
    auto root = std::make_unique<xml_node>();
    int i = 0;
    for (const char16_t* name : names) {
        // The value records the position, so a lookup among duplicate names shows which child it
        // found: the three names of the first test get v0, v1 and v2.
        root->XmlAddTag(name).value = u"v" + Int32Text(i++);
    }
    return root;
}

TEST(XmlNode, LookupsIgnoreCaseAndSeeOnlyTheFirstMatch) {
    auto root = RootWith({u"Width", u"wIDTH", u"Height"});
    xml_node* found = nullptr;
    ASSERT_TRUE(root->XmlGetChildByName(found, u"WIDTH"));
    EXPECT_EQ(found, root->children[0].get());
    EXPECT_TRUE(root->XmlIsChildExist(u"height"));
    EXPECT_FALSE(root->XmlIsChildExist(u"Heigh"));
    EXPECT_EQ(root->XmlGetChildStringValueByName(u"width"), u"v0");
    EXPECT_EQ(root->XmlGetChildStringValueByName(u"Depth"), u"");

    root->XmlSetChildValueByName(u"width", u"640", false);
    EXPECT_EQ(root->children[0]->value, u"640");
    EXPECT_EQ(root->children[0]->name, u"Width");  // the name stays as it was created

    root->XmlRemoveChildByName(u"WiDtH");
    ASSERT_EQ(root->children.size(), 2u);
    EXPECT_EQ(root->XmlGetChildStringValueByName(u"width"), u"v1");  // the second is found now
    root->XmlRemoveChildByName(u"Nothing");
    EXPECT_EQ(root->children.size(), 2u);
}

TEST(XmlNode, AbsentChildLeavesOutArgumentsAlone) {
    auto root = RootWith({u"A"});
    // The out arguments start with recognizable contents, so a getter that cleared them before
    // searching would be caught. node starts at the root rather than null for the same reason.
    xml_node* node = root.get();
    std::u16string text = u"keep";
    int32_t number = 77;
    EXPECT_FALSE(root->XmlGetChildByName(node, u"B"));
    EXPECT_FALSE(root->XmlGetChildValueByName(u"B", text));
    EXPECT_FALSE(root->XmlGetChildValueByName(u"B", number));
    EXPECT_EQ(node, root.get());
    EXPECT_EQ(text, u"keep");
    EXPECT_EQ(number, 77);
}

TEST(XmlNode, SetChildValueKeepPreviousSetsADefault) {
    auto root = RootWith({u"Brightness"});
    root->children[0]->value = u"";
    root->XmlSetChildValueByName(u"BRIGHTNESS", 12, true);
    EXPECT_EQ(root->children[0]->value, u"");  // kept, even empty
    root->XmlSetChildValueByName(u"Selector", 511, true);
    ASSERT_EQ(root->children.size(), 2u);
    EXPECT_EQ(root->children[1]->name, u"Selector");
    EXPECT_EQ(root->children[1]->value, u"511");
    EXPECT_EQ(root->children[1]->parent, root.get());
    // Without the third argument the call replaces the value, so 511 becomes -5, and the name in
    // another case finds the existing child instead of adding one.
    root->XmlSetChildValueByName(u"selector", -5);
    EXPECT_EQ(root->children[1]->value, u"-5");
}

TEST(XmlNode, AddTagAndConstructorsKeepParentLinksAsTold) {
    xml_node root;
    root.XmlAddTag(u"X");
    root.XmlAddTag(u"X");
    EXPECT_EQ(root.children.size(), 2u);
    // The constructor records the parent but leaves the parent's list alone; a caller that wants
    // the node in the tree has to push it itself.
    xml_node loose(&root, u"Y", u"a=1", u"v");
    EXPECT_EQ(root.children.size(), 2u);  // not appended
    EXPECT_EQ(loose.parent, &root);
}

TEST(XmlNode, DisposeEmptiesTheListAndKeepsTheNode) {
    xml_node root;
    xml_node& child = root.XmlAddTag(u"Pin");
    child.value = u"v";
    child.XmlAddTag(u"Width").XmlAddTag(u"Deeper");
    child.Dispose();
    EXPECT_TRUE(child.children.empty());
    EXPECT_EQ(child.name, u"Pin");
    EXPECT_EQ(child.value, u"v");
    ASSERT_EQ(root.children.size(), 1u);
    // Dispose releases the descendants only, so the reference stays valid and the node can be
    // filled again.
    child.XmlAddTag(u"Again");
    EXPECT_EQ(child.children.size(), 1u);
}

// value counts only when result is ok; the other rows hold 0 there.
struct NumberCase {
    std::u16string text;
    NumberParse result;
    int32_t value;
};

TEST(XmlNode, CloneCopiesTheSubtreeDeeplyAsANewRoot) {
    auto root = RootWith({u"InputImage0", u"Brightness"});
    xml_node& pin = *root->children[0];
    pin.attributes = u"a=\"1\"";
    pin.XmlAddTag(u"ChannelsBitAllocation").XmlAddTag(u"Channel0").value = u"8";
    const auto copy = pin.Clone();
    EXPECT_EQ(copy->parent, nullptr);
    EXPECT_EQ(copy->name, u"InputImage0");
    EXPECT_EQ(copy->attributes, u"a=\"1\"");
    EXPECT_EQ(copy->value, u"v0");
    const xml_node& bits = *copy->children.at(0);
    EXPECT_EQ(bits.parent, copy.get());
    EXPECT_EQ(bits.children.at(0)->parent, &bits);
    EXPECT_EQ(bits.children.at(0)->value, u"8");
    // Changing the source after the copy shows whether a descendant is shared: the source leaf
    // turns to 4 while the copy must still say 8.
    pin.children[0]->children[0]->value = u"4";
    EXPECT_EQ(bits.children[0]->value, u"8") << "the copy shares nothing";

    // A chain of a million nodes would exhaust a usual call stack if Clone, or the destruction of
    // the two trees at the end of the test, went one call deeper per level.
    xml_node deep;
    xml_node* tip = &deep;
    for (int i = 0; i < 1000000; ++i)
        tip = &tip->XmlAddTag(u"n");
    tip->value = u"bottom";
    const auto deep_copy = deep.Clone();
    const xml_node* node = deep_copy.get();
    while (!node->children.empty())
        node = node->children[0].get();
    EXPECT_EQ(node->value, u"bottom");
}

TEST(XmlNode, Int32TextFollowsTheStrictGrammar) {
    const NumberCase cases[] = {
        {u"42", NumberParse::ok, 42},
        {u" 42 ", NumberParse::ok, 42},
        {u"\t\n-17\r\v\f", NumberParse::ok, -17},
        {u"+7", NumberParse::ok, 7},
        {u"-0", NumberParse::ok, 0},
        {u"007", NumberParse::ok, 7},
        {u"2147483647", NumberParse::ok, 2147483647},
        {u"-2147483648", NumberParse::ok, std::numeric_limits<int32_t>::min()},
        {u"2147483648", NumberParse::out_of_range, 0},
        {u"-2147483649", NumberParse::out_of_range, 0},
        {u"99999999999999999999999", NumberParse::out_of_range, 0},
        {u"", NumberParse::malformed, 0},
        {u"   ", NumberParse::malformed, 0},
        {u"+", NumberParse::malformed, 0},
        {u"4.0", NumberParse::malformed, 0},
        {u"0x10", NumberParse::malformed, 0},
        {u"1,000", NumberParse::malformed, 0},
        {u"+-1", NumberParse::malformed, 0},
        {u"1 2", NumberParse::malformed, 0},
        {u"\uFF11", NumberParse::malformed, 0},  // a full-width digit is not a decimal digit
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8(c.text));
        int32_t parsed = -99;
        EXPECT_EQ(ParseInt32(c.text, parsed), c.result);
        xml_node node(nullptr, u"N", u"", c.text);
        // No row has the value -99, so it marks an untouched variable: for malformed or
        // out-of-range text the getter must return false and leave it as it is.
        int32_t through_node = -99;
        EXPECT_EQ(node.XmlGetIntValue(through_node), c.result == NumberParse::ok);
        EXPECT_EQ(through_node, c.result == NumberParse::ok ? c.value : -99);
    }
}

TEST(XmlNode, Int32GetterRaisesErrorsThatTellMalformedFromOutOfRange) {
    auto root = RootWith({u"Width", u"Height"});
    root->children[0]->value = u"4.0";
    root->children[1]->value = u"2147483648";
    int32_t v = 5;
    try {
        // The message quotes the name as the caller wrote it, width, and not the stored Width,
        // followed by the text that failed.
        root->XmlGetChildValueByName(u"width", v);
        FAIL() << "no exception";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "\"width\": \"4.0\" is not a decimal integer");
    }
    try {
        root->XmlGetChildValueByName(u"Height", v);
        FAIL() << "no exception";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(),
                     "\"Height\": \"2147483648\" is out of range (-2147483648 to 2147483647)");
    }
    EXPECT_EQ(v, 5);
}

TEST(XmlNode, NumbersAndAddressesAreWrittenAsSignedDecimalText) {
    xml_node node;
    node.XmlSetIntValue(-5);
    EXPECT_EQ(node.value, u"-5");
    node.XmlSetIntValue(0);
    EXPECT_EQ(node.value, u"0");
    // With 64-bit pointers this is 2 to the power 63, which as a signed number is the lowest
    // value; the text must carry the minus sign and read back to the same bits.
    const intptr_t high = static_cast<intptr_t>(std::numeric_limits<uintptr_t>::max() / 2 + 1);
    node.XmlSetIntPtrValue(high);  // the top bit set: a negative number
    EXPECT_EQ(node.value[0], u'-');
    intptr_t back = 0;
    ASSERT_TRUE(node.XmlGetIntPtrValue(back));
    EXPECT_EQ(back, high);

    xml_node root;
    // This number is the lowest an int32_t can hold, so the 32-bit getter accepts the same text,
    // and its bits are those of the address 0x80000000.
    root.XmlAddTag(u"Data").XmlSetIntPtrValue(-2147483648LL);
    int32_t as32 = 0;
    ASSERT_TRUE(root.XmlGetChildValueByName(u"Data", as32));
    EXPECT_EQ(static_cast<uint32_t>(as32), 0x80000000u);
    intptr_t as_ptr = 0;
    ASSERT_TRUE(root.XmlGetChildIntPtrValueByName(u"data", as_ptr));
    EXPECT_EQ(as_ptr, -2147483648LL);
    root.children[0]->value = u"12x";
    EXPECT_THROW(root.XmlGetChildIntPtrValueByName(u"Data", as_ptr), std::invalid_argument);
}

}  // namespace
}  // namespace FilterSpace
