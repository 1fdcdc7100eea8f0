// frei0r's values 0 … 1 as the plug-in's integers, and the tone filter's parameters as frei0r
// sees them.
#include "parameter_map.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace bcgfrei0r {
namespace {

Frei0rParameter NumberOf(int32_t min, int32_t max, int32_t fallback) {
    return {Frei0rParameter::Kind::number, "n", "", u"N", min, max, fallback, 0};
}

TEST(Frei0rParameterMap, MapsUnitValuesOntoTheRangeRoundingHalvesUp) {
    const Frei0rParameter brightness = NumberOf(-255, 255, 0);
    struct Case {
        double v;
        int32_t expected;
    };
    // The range spans 510 steps, so 0.6 is step 306, and 306 - 255 = 51. Half a step (0.5 / 510)
    // already rounds up to -254, while 0.4999 of a step stays at -255. Values outside 0 … 1,
    // infinity included, are held to the nearer end, and NaN gives 0, the default.
    for (const Case& c :
         {Case{0.0, -255}, Case{1.0, 255}, Case{0.5, 0}, Case{0.6, 51}, Case{-3.0, -255},
          Case{7.0, 255}, Case{0.5 / 510, -254}, Case{0.4999 / 510, -255}, Case{std::nan(""), 0},
          Case{std::numeric_limits<double>::infinity(), 255}})
        EXPECT_EQ(IntegerOf(brightness, c.v), c.expected) << "v = " << c.v;
    // 0.55 * 254 = 139.7 rounds to step 140, and 140 - 127 = 13.
    EXPECT_EQ(IntegerOf(NumberOf(-127, 127, 0), 0.55), 13);
    // The bottom of the range need not be negative or zero, and the default of 100 plays no part
    // in the mapping.
    EXPECT_EQ(IntegerOf(NumberOf(10, 1000, 100), 0.0), 10);
}

TEST(Frei0rParameterMap, EveryIntegerComesBackFromItsOwnUnitValue) {
    for (const Frei0rParameter& p :
         {NumberOf(-255, 255, 0), NumberOf(-127, 127, 0), NumberOf(10, 1000, 100)}) {
        for (int32_t n = p.min; n <= p.max; ++n) {
            // The quotient is often inexact in binary, so scaling it back can land just beside the
            // whole step. Truncating there could lose one; rounding returns n.
            const double v = (static_cast<double>(n) - p.min) / (p.max - p.min);
            ASSERT_EQ(IntegerOf(p, v), n) << p.min << " … " << p.max;
        }
    }
}

TEST(Frei0rParameterMap, DefaultsAreTheMiddleOfSymmetricRanges) {
    EXPECT_EQ(DefaultValue(NumberOf(-255, 255, 0)), 0.5);
    EXPECT_EQ(DefaultValue(NumberOf(-127, 127, 0)), 0.5);
    // (100 - 10) / (1000 - 10); the default need not be in the middle.
    EXPECT_DOUBLE_EQ(DefaultValue(NumberOf(10, 1000, 100)), 90.0 / 990.0);
    // A range of one value has no width to divide by, so the default is 0 instead of 0 / 0.
    EXPECT_EQ(DefaultValue(NumberOf(5, 5, 5)), 0.0);
}

// A filter like the tone filter: two numbers and a channel set of two adjustments' switches.
hostkit::FilterDescription Described(hostkit::ByteOrder order) {
    using hostkit::ParameterType;
    hostkit::FilterDescription d;
    d.tabulable = true;
    d.byteOrder = order;
    d.channelCounts = {1, 3, 4};
    // The first two share a label and the third ends in a punctuation mark, to exercise how names
    // are made. Each switch of "Which" gives its bit, its byte position and a label of adjustment
    // and colour. Its default 1 | 4 | 8 = 13 starts Lift blue, Lift2 red and Lift2 blue switched
    // on.
    d.parameters = {
        {"Lift", ParameterType::integer, -50, 50, 0, 1, "Lift", "Raises every byte", {}},
        {"Lift2", ParameterType::integer, 0, 200, 20, 1, "Lift", "Raises the light bytes", {}},
        {"Soft", ParameterType::boolean, 0, 1, 1, 1, "Soft edges!", "Rounds", {}},
        {"Which",
         ParameterType::channelSet,
         0,
         63,
         1 | 4 | 8,
         1,
         "Channels",
         "Where each applies",
         {{32, 2, "Lift: red"},
          {16, 1, "Lift: green"},
          {8, 0, "Lift: blue"},
          {4, 2, "Lift2: red"},
          {2, 1, "Lift2: green"},
          {1, 0, "Lift2: blue"}}},
    };
    return d;
}

TEST(Frei0rParameterMap, ADescriptionGivesNumbersBooleansAndOneSwitchPerChannel) {
    const FrameMapping mapping = MappingOf(Described(hostkit::ByteOrder::redFirst));
    EXPECT_FALSE(mapping.exchangeRedAndBlue);
    const ParameterList& list = mapping.parameters;
    // Three plain parameters and the six switches "Which" is split into.
    ASSERT_EQ(list.size(), 9u);
    // The same label twice: each gets its key.
    EXPECT_EQ(list[0].name, "Lift Lift");
    EXPECT_EQ(list[1].name, "Lift Lift2");
    EXPECT_EQ(list[1].explanation, "Raises the light bytes (0 … 200 over 0 … 1, default 20)");
    EXPECT_EQ(list[2].name, "Soft edges");
    EXPECT_EQ(list[2].kind, Frei0rParameter::Kind::toggle);
    // A boolean of its own is no part of a set, so it carries no bit.
    EXPECT_EQ(list[2].bit, 0);
    EXPECT_EQ(DefaultValue(list[2]), 1.0);
    EXPECT_EQ(list[3].name, "Lift red");
    // A switch keeps the key of its set; the bit tells it from the others under that key.
    EXPECT_EQ(list[3].key, u"Which");
    const int32_t bits[] = {32, 16, 8, 4, 2, 1};
    const double on[] = {0, 0, 1, 1, 0, 1};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(list[3 + i].bit, bits[i]) << list[3 + i].name;
        EXPECT_EQ(DefaultValue(list[3 + i]), on[i]) << list[3 + i].name;
    }
}

// frei0r's frames are red first: a blue-first filter gets its bytes exchanged, one that takes
// any order the bits of its switches of bytes 0 and 2.
TEST(Frei0rParameterMap, FramesReachEachByteOrderRedFirst) {
    // For a blue-first filter the bytes themselves are exchanged, so the switch bits stay as
    // described: red is still 32.
    EXPECT_TRUE(MappingOf(Described(hostkit::ByteOrder::blueFirst)).exchangeRedAndBlue);
    EXPECT_EQ(MappingOf(Described(hostkit::ByteOrder::blueFirst)).parameters[3].bit, 32);
    const FrameMapping any = MappingOf(Described(hostkit::ByteOrder::any));
    EXPECT_FALSE(any.exchangeRedAndBlue);
    // With any order the frame is passed as it is, so red sits in byte 0 and needs the bit
    // described for position 0. Within each adjustment the outer bits trade places, 32 with 8 and
    // 4 with 1, while green keeps 16 and 2.
    const int32_t exchanged[] = {8, 16, 32, 1, 2, 4};
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(any.parameters[3 + i].bit, exchanged[i]) << any.parameters[3 + i].name;
    // Red (byte 0 of the frame) starts as the filter's red does.
    EXPECT_EQ(DefaultValue(any.parameters[3]), 0.0);
    // Blue now carries bit 32, which is clear in the default 13, yet it starts on: the default is
    // taken from blue's described bit, 8, before the exchange. Red is the mirror case, off
    // although its new bit 8 is set in 13.
    EXPECT_EQ(DefaultValue(any.parameters[5]), 1.0);
}

TEST(Frei0rParameterMap, WritesNumbersBooleansAndTheBitsOfTheSwitchesThatAreOn) {
    const ParameterList list = MappingOf(Described(hostkit::ByteOrder::any)).parameters;
    // Zero is the bottom of a number's range and off for a switch, so the switches not set below
    // must add no bit.
    std::vector<double> values(list.size(), 0.0);
    values[0] = 0.6;
    values[1] = 0.55;
    values[2] = 0.5;  // 0.5 is on
    values[3] = 1.0;  // "Lift red": byte 0's bit
    values[8] = 0.7;  // "Lift2 blue": byte 2's
    xml_node tree;
    WriteParameters(list, values, tree);
    // No expected result is 0, so these starting values cannot pass for written ones.
    int32_t lift = 0, lift2 = 0, soft = 0, which = 0;
    tree.XmlGetChildValueByName(u"Lift", lift);
    tree.XmlGetChildValueByName(u"Lift2", lift2);
    tree.XmlGetChildValueByName(u"Soft", soft);
    tree.XmlGetChildValueByName(u"Which", which);
    // -50 + 0.6 * 100 = 10, and for the next 0 + 0.55 * 200 = 110.
    EXPECT_EQ(lift, 10);
    EXPECT_EQ(lift2, 110);
    EXPECT_EQ(soft, 1);
    // The six switches end in one integer under their shared key: "Lift red" gives 8 and "Lift2
    // blue" gives 4, both exchanged bits. A switch at 0.7 adds its whole bit, not a share of it.
    EXPECT_EQ(which, 8 | 4);
}

}  // namespace
}  // namespace bcgfrei0r
