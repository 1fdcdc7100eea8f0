// Levels: each channel of a pixel mapped through its own black point, white point and midtones.
// Byte c of a pixel (0 blue, 1 green, 2 red, 3 alpha in colour images; 0 grey in grey ones)
// takes "Black<c>", "White<c>" and "Midtones<c>": with t = (v - black) / (white - black) held
// to 0..1, the output is round(255 × t^(100 / midtones)), so midtones 100 is a straight line and
// larger values lighten the middle tones. A run computes one table per channel from them.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include <bcgfilter/sdk/described_filter.h>

namespace Levels {

using FilterSpace::IntegerParameter;

// Black, white and midtones of channel c are parameters 3c, 3c + 1 and 3c + 2.
#define LEVELS_CHANNEL(c, name)                                                                  \
    IntegerParameter(u"Black" #c, 0, 254, 0, name " black point", "Input value that becomes 0"), \
        IntegerParameter(u"White" #c, 1, 255, 255, name " white point",                          \
                         "Input value that becomes 255"),                                        \
        IntegerParameter(u"Midtones" #c, 10, 1000, 100, name " midtones",                        \
                         "100 keeps the middle tones, more lightens them, less darkens them")

using Tables = std::array<std::array<uint8_t, 256>, 4>;

struct LevelsFilter : FilterSpace::PointFilter<LevelsFilter> {
    static constexpr const char* kName = "Levels";
    static constexpr const char* kGroup = "Colour";
    static constexpr FilterSpace::FilterTraits kTraits{.tabulable = true};
    static constexpr FilterSpace::Parameter kParameters[] = {
        LEVELS_CHANNEL(0, "Blue"), LEVELS_CHANNEL(1, "Green"), LEVELS_CHANNEL(2, "Red"),
        LEVELS_CHANNEL(3, "Alpha")};

    static void Check(const FilterSpace::SettingValues& v) {
        for (int c = 0; c < 4; ++c)
            if (v[3 * c] >= v[3 * c + 1])
                throw FilterSpace::SettingsError("\"Black" + std::to_string(c) + "\" " +
                                                 std::to_string(v[3 * c]) +
                                                 " is not below \"White" + std::to_string(c) +
                                                 "\" " + std::to_string(v[3 * c + 1]));
    }

    static Tables Prepare(const FilterSpace::SettingValues& v) {
        Tables tables{};
        for (int c = 0; c < 4; ++c) {
            const int black = v[3 * c], white = v[3 * c + 1];
            const double exponent = 100.0 / v[3 * c + 2];
            for (int i = 0; i < 256; ++i) {
                const double t = std::clamp(double(i - black) / (white - black), 0.0, 1.0);
                tables[c][i] = static_cast<uint8_t>(std::lround(255.0 * std::pow(t, exponent)));
            }
        }
        return tables;
    }

    static void Row(const Tables& tables, const uint8_t* in, uint8_t* out, int32_t pixels,
                    int32_t channels) {
        for (int32_t i = 0; i < pixels * channels; ++i)
            out[i] = tables[std::min(i % channels, 3)][in[i]];
    }
};

}  // namespace Levels

BCG_FILTER_ENTRY_POINTS(Levels::LevelsFilter);
