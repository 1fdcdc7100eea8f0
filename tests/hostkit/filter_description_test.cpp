// A filter's description as hosts read it: what the SDK writes is read back whole, and a
// description that cannot be true is refused, saying why.
#include <bcgfilter/hostkit/filter_description.h>

#include <gtest/gtest.h>

#include <functional>

#include <bcgfilter/sdk/filter_description.h>

namespace hostkit {
namespace {

using FilterSpace::xml_node;

// Each switch is its bit in the parameter's value, the byte of the pixel it stands for, and its
// label. The default 5 below is 4 + 1, so Red and Blue are on and Green is off.
constexpr FilterSpace::ChannelSwitch kSwitches[] = {{4, 2, "Red"}, {2, 1, "Green"}, {1, 0, "Blue"}};
// The order matters: the tests reach these by index 0 to 2, and the expected messages number them
// 1 to 3. Radius has the range 0 to 50, default 1 and step 2.
constexpr FilterSpace::Parameter kParameters[] = {
    FilterSpace::IntegerParameter(u"Radius", 0, 50, 1, "Radius", "Pixels averaged each way", 2),
    FilterSpace::BooleanParameter(u"Dither", true, "Dither", "Adds noise against banding"),
    FilterSpace::ChannelSetParameter(u"Channels", kSwitches, 5, "Channels", "Which to blur"),
};
constexpr int32_t kColourCounts[] = {3, 4};
// The reach key has to name an integer parameter that cannot go below 0. Radius qualifies, and the
// last two refusal cases break one half of that rule each.
constexpr FilterSpace::FilterTraits kTraits{.kind = FilterSpace::FilterKind::Neighbourhood,
                                            .byteOrder = FilterSpace::ByteOrder::RedFirst,
                                            .reachKey = u"Radius",
                                            .channelCounts = kColourCounts};

// Builds a new tree on every call and hands it to the caller, so a test may damage its tree
// without affecting the next one.
std::unique_ptr<xml_node> Tree() {
    return FilterSpace::DescriptionTree(kTraits, kParameters);
}

TEST(FilterDescription, WhatTheSdkWritesIsReadBack) {
    // The tree is a temporary destroyed at the end of this statement, so the checks below also
    // need a description that keeps nothing pointing into it.
    const FilterDescription d = ReadFilterDescription(*Tree());
    EXPECT_EQ(d.kind, FilterKind::neighbourhood);
    EXPECT_EQ(d.reachKey, "Radius");
    EXPECT_FALSE(d.tabulable);
    EXPECT_EQ(d.byteOrder, ByteOrder::redFirst);
    EXPECT_EQ(d.channelCounts, (std::vector<int32_t>{3, 4}));
    EXPECT_FALSE(d.TakesChannelCount(1));
    ASSERT_EQ(d.parameters.size(), 3u);
    const ParameterDescription& radius = d.parameters[0];
    EXPECT_EQ(radius.key, "Radius");
    EXPECT_EQ(radius.type, ParameterType::integer);
    EXPECT_EQ(radius.minimum, 0);
    EXPECT_EQ(radius.maximum, 50);
    EXPECT_EQ(radius.defaultValue, 1);
    EXPECT_EQ(radius.step, 2);
    EXPECT_EQ(radius.label, "Radius");
    EXPECT_EQ(radius.description, "Pixels averaged each way");
    EXPECT_EQ(d.parameters[1].type, ParameterType::boolean);
    EXPECT_EQ(d.parameters[1].defaultValue, 1);
    const ParameterDescription& channels = d.parameters[2];
    EXPECT_EQ(channels.type, ParameterType::channelSet);
    // The maximum is all switches on: 4 + 2 + 1 = 7.
    EXPECT_EQ(channels.maximum, 7);
    ASSERT_EQ(channels.switches.size(), 3u);
    EXPECT_EQ(channels.switches[0].bit, 4);
    EXPECT_EQ(channels.switches[0].byte, 2);
    EXPECT_EQ(channels.switches[0].label, "Red");
    // Keys match as the settings tree matches names.
    EXPECT_EQ(d.Find("rADIUS"), &d.parameters[0]);
    EXPECT_EQ(d.Find("Sigma"), nullptr);
}

// The tree is built by hand without a byte order, channel counts, step or label. Reading fills in
// blue first, counts 1 to 4, a step of 1 and the key as the label.
TEST(FilterDescription, OptionalKeysTakeTheirDefaults) {
    xml_node tree;
    tree.XmlAddTag(u"Kind").value = u"point";
    xml_node& p = tree.XmlAddTag(u"Parameters").XmlAddTag(u"Parameter");
    p.XmlAddTag(u"Key").value = u"Level";
    p.XmlAddTag(u"Type").value = u"Integer";
    p.XmlSetChildValueByName(u"Minimum", 0);
    p.XmlSetChildValueByName(u"Maximum", 9);
    p.XmlSetChildValueByName(u"Default", 3);
    const FilterDescription d = ReadFilterDescription(tree);
    EXPECT_EQ(d.kind, FilterKind::point);
    EXPECT_EQ(d.byteOrder, ByteOrder::blueFirst);
    EXPECT_EQ(d.channelCounts, (std::vector<int32_t>{1, 2, 3, 4}));
    ASSERT_EQ(d.parameters.size(), 1u);
    EXPECT_EQ(d.parameters[0].step, 1);
    EXPECT_EQ(d.parameters[0].label, "Level");
}

TEST(FilterDescription, ImpossibleDescriptionsAreRefusedSayingWhy) {
    // One damage done to an otherwise valid tree, and the exact reason expected after the common
    // prefix of the message.
    struct Case {
        const char* why;
        std::function<void(xml_node&)> damage;
    };
    // The index counts from 0 where the messages count from 1. The return type is spelled out
    // because a deduced one would drop the reference, and the damage would land on a copy.
    const auto parameter = [](xml_node& tree, int index) -> xml_node& {
        return *tree.XmlFindChild(u"Parameters")->children[index];
    };
    // Some cases also fix which check speaks first. With Minimum 51 the default 1 lies outside the
    // range too, yet the message must be the one about Minimum and Maximum. With Minimum -1 the
    // range -1 to 50 is sound in itself and still holds the default, so only the parameter's role
    // as the reach makes it refused.
    const Case cases[] = {
        {"no \"Kind\"", [](xml_node& t) { t.XmlRemoveChildByName(u"Kind"); }},
        {"\"ByteOrder\" \"Backwards\" is none the interface knows",
         [](xml_node& t) { t.XmlFindChild(u"ByteOrder")->value = u"Backwards"; }},
        {"\"ChannelCounts\" holds \"5\", not a count of 1 to 4",
         [](xml_node& t) { t.XmlFindChild(u"ChannelCounts")->XmlAddTag(u"Count").value = u"5"; }},
        {"Parameter 1 \"Radius\": \"Default\" 60 is outside 0..50",
         [&](xml_node& t) { parameter(t, 0).XmlSetChildValueByName(u"Default", 60); }},
        {"Parameter 1 \"Radius\": \"Minimum\" 51 is above \"Maximum\" 50",
         [&](xml_node& t) { parameter(t, 0).XmlSetChildValueByName(u"Minimum", 51); }},
        {"Parameter 1 \"Radius\": \"Step\" 0 is below 1",
         [&](xml_node& t) { parameter(t, 0).XmlSetChildValueByName(u"Step", 0); }},
        {"Parameter 1 \"Radius\": \"Maximum\" \"many\" is not a number",
         [&](xml_node& t) { parameter(t, 0).XmlFindChild(u"Maximum")->value = u"many"; }},
        {"Parameter 2 \"Dither\": no \"Type\"",
         [&](xml_node& t) { parameter(t, 1).XmlRemoveChildByName(u"Type"); }},
        {"Parameter 2 \"Dither\": a Boolean's range is 0..2, not 0..1",
         [&](xml_node& t) { parameter(t, 1).XmlSetChildValueByName(u"Maximum", 2); }},
        {"Parameter 3 \"Channels\": a switch's \"Bit\" 3 is not one bit",
         [&](xml_node& t) {
             // 3 is 2 + 1, two bits at once, so it cannot stand for a single switch.
             parameter(t, 2)
                 .XmlFindChild(u"Switches")
                 ->children[0]
                 ->XmlSetChildValueByName(u"Bit", 3);
         }},
        {"\"RADIUS\" is described twice",
         [&](xml_node& t) { parameter(t, 2).XmlFindChild(u"Key")->value = u"RADIUS"; }},
        {"a neighbourhood filter's \"ReachKey\" \"Dither\" is not one of its integer parameters",
         [](xml_node& t) { t.XmlFindChild(u"ReachKey")->value = u"Dither"; }},
        {"its reach \"Radius\" may be negative (Minimum -1)",
         [&](xml_node& t) { parameter(t, 0).XmlSetChildValueByName(u"Minimum", -1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const auto tree = Tree();
        c.damage(*tree);
        try {
            ReadFilterDescription(*tree);
            // Without this a description that was wrongly accepted would throw nothing, and the
            // case would pass unnoticed.
            ADD_FAILURE() << "read";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(e.what(), "the description is unusable: " + std::string(c.why));
        }
    }
}

}  // namespace
}  // namespace hostkit
