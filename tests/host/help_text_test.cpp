// The numbers --help gives for contrast and gamma are those of the filter's own tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include <bcgfilter/host/cli_options.h>
#include "tone_tables.h"

namespace bcg {
namespace {

// The words after the label on the last help line that starts (after spaces) with label: the
// table comes after the formulas.
std::vector<std::string> Row(const std::string& help, const std::string& label) {
    std::istringstream lines(help);
    std::vector<std::string> row;
    for (std::string line; std::getline(lines, line);) {
        const size_t start = line.find_first_not_of(' ');
        if (start == std::string::npos || line.compare(start, label.size(), label) != 0) continue;
        std::istringstream words(line.substr(start + label.size()));
        row.clear();
        for (std::string word; words >> word;)
            row.push_back(word);
    }
    if (row.empty()) ADD_FAILURE() << "no help line starts with " << label;
    return row;
}

// The filter's table of one adjustment alone, on every channel.
std::array<int, 256> FilterTable(int32_t contrast, int32_t gamma) {
    filtersettings f{};
    f.contrast = contrast;
    f.gamma = gamma;
    f.selector = BCG_SELECTOR_ALL;
    FilterSpace::PixelTables tables{};
    FilterSpace::BuildPixelTables(f, tables);
    std::array<int, 256> t{};
    for (int i = 0; i < 256; ++i)
        t[i] = tables.fused[0][i];
    return t;
}

// The figures have two decimals: each table entry must lie within the range the figure's
// rounding allows, plus the one step that the filter's truncation to a whole value takes.
void ExpectWithin(int entry, double a, double b, int value) {
    EXPECT_GE(entry, std::min(a, b) - 1.0 - 1e-9) << "value " << value;
    EXPECT_LE(entry, std::max(a, b) + 1.0 + 1e-9) << "value " << value;
}

TEST(HelpText, ContrastAndGammaTablesMatchTheFilter) {
    const std::string help = HelpText();
    const auto contrast = Row(help, "contrast N  "), slope = Row(help, "slope  ");
    const auto gamma = Row(help, "gamma N  "), exponent = Row(help, "exponent  ");
    ASSERT_EQ(contrast.size(), slope.size());
    ASSERT_EQ(gamma.size(), exponent.size());
    ASSERT_GE(contrast.size(), 5u);
    ASSERT_GE(gamma.size(), 5u);
    const auto byte = [](double v) { return std::clamp(v, 0.0, 255.0); };
    for (size_t i = 0; i < contrast.size(); ++i) {
        SCOPED_TRACE("contrast " + contrast[i]);
        const auto t = FilterTable(std::stoi(contrast[i]), 0);
        for (int v = 0; v < 256; ++v) {
            if (slope[i] == "threshold") {
                EXPECT_EQ(t[v], v < 127 ? 0 : v > 127 ? 255 : 127) << "value " << v;
                continue;
            }
            const double s = std::stod(slope[i]);
            ExpectWithin(t[v], byte(127 + (v - 127) * (s - 0.005)),
                         byte(127 + (v - 127) * (s + 0.005)), v);
        }
    }
    for (size_t i = 0; i < gamma.size(); ++i) {
        SCOPED_TRACE("gamma " + gamma[i]);
        const auto t = FilterTable(0, std::stoi(gamma[i]));
        const double e = std::stod(exponent[i]);
        for (int v = 0; v < 256; ++v)
            ExpectWithin(t[v], 255 * std::pow(v / 255.0, e - 0.005),
                         255 * std::pow(v / 255.0, e + 0.005), v);
    }
}

}  // namespace
}  // namespace bcg
