// frei0r's values 0 … 1 as the plug-in's integers, and the tone filter's parameters as frei0r
// sees them.
#include "frei0r/parameter_map.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "contract/bcgfilter.h"
#include "contract/tree_keys.h"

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
    for (const Case& c :
         {Case{0.0, -255}, Case{1.0, 255}, Case{0.5, 0}, Case{0.6, 51}, Case{-3.0, -255},
          Case{7.0, 255}, Case{0.5 / 510, -254}, Case{0.4999 / 510, -255}, Case{std::nan(""), 0},
          Case{std::numeric_limits<double>::infinity(), 255}})
        EXPECT_EQ(IntegerOf(brightness, c.v), c.expected) << "v = " << c.v;
    EXPECT_EQ(IntegerOf(NumberOf(-127, 127, 0), 0.55), 13);
    EXPECT_EQ(IntegerOf(NumberOf(10, 1000, 100), 0.0), 10);
}

TEST(Frei0rParameterMap, EveryIntegerComesBackFromItsOwnUnitValue) {
    for (const Frei0rParameter& p :
         {NumberOf(-255, 255, 0), NumberOf(-127, 127, 0), NumberOf(10, 1000, 100)}) {
        for (int32_t n = p.min; n <= p.max; ++n) {
            const double v = (static_cast<double>(n) - p.min) / (p.max - p.min);
            ASSERT_EQ(IntegerOf(p, v), n) << p.min << " … " << p.max;
        }
    }
}

TEST(Frei0rParameterMap, DefaultsAreTheMiddleOfSymmetricRanges) {
    EXPECT_EQ(DefaultValue(NumberOf(-255, 255, 0)), 0.5);
    EXPECT_EQ(DefaultValue(NumberOf(-127, 127, 0)), 0.5);
    EXPECT_DOUBLE_EQ(DefaultValue(NumberOf(10, 1000, 100)), 90.0 / 990.0);
    EXPECT_EQ(DefaultValue(NumberOf(5, 5, 5)), 0.0);
}

TEST(Frei0rParameterMap, ToneParametersAreThreeNumbersAndNineSwitchesInFrameOrder) {
    const ParameterList list = ToneParameters();
    ASSERT_EQ(list.size(), 12u);
    EXPECT_EQ(list[0].name, "Brightness");
    EXPECT_EQ(list[0].min, BCG_BRIGHTNESS_MIN);
    EXPECT_EQ(list[1].max, BCG_CONTRAST_MAX);
    EXPECT_EQ(list[2].key, FilterSpace::keys::kGamma);
    // Byte 0 of a frei0r frame is red: its switches are the plug-in's position-0 (blue) bits.
    EXPECT_EQ(list[3].name, "Brightness red");
    EXPECT_EQ(list[3].bit, BCG_SELECT_BRIGHTNESS_B);
    EXPECT_EQ(list[5].name, "Brightness blue");
    EXPECT_EQ(list[5].bit, BCG_SELECT_BRIGHTNESS_R);
    EXPECT_EQ(list[8].bit, BCG_SELECT_CONTRAST_R);
    EXPECT_EQ(list[9].bit, BCG_SELECT_GAMMA_B);
    for (size_t i = 3; i < list.size(); ++i) {
        EXPECT_EQ(list[i].kind, Frei0rParameter::Kind::toggle);
        EXPECT_EQ(DefaultValue(list[i]), 1.0) << list[i].name;
    }
}

TEST(Frei0rParameterMap, WritesNumbersAndTheSelectorOfTheSwitchesThatAreOn) {
    const ParameterList list = ToneParameters();
    std::vector<double> values(list.size(), 0.0);
    values[0] = 0.6;
    values[1] = 0.55;
    values[2] = 0.5;
    values[3] = 1.0;   // brightness red
    values[11] = 0.5;  // gamma blue: 0.5 is on
    xml_node tree;
    WriteParameters(list, values, tree);
    int32_t brightness = 0, contrast = 0, gamma = 1, selector = 0;
    tree.XmlGetChildValueByName(FilterSpace::keys::kBrightness, brightness);
    tree.XmlGetChildValueByName(FilterSpace::keys::kContrast, contrast);
    tree.XmlGetChildValueByName(FilterSpace::keys::kGamma, gamma);
    tree.XmlGetChildValueByName(FilterSpace::keys::kSelector, selector);
    EXPECT_EQ(brightness, 51);
    EXPECT_EQ(contrast, 13);
    EXPECT_EQ(gamma, 0);
    EXPECT_EQ(selector, BCG_SELECT_BRIGHTNESS_B | BCG_SELECT_GAMMA_R);
}

}  // namespace
}  // namespace bcgfrei0r
