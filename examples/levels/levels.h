// Levels: each channel of a pixel mapped through its own black point, white point and midtones.
// Byte c of a pixel (0 blue, 1 green, 2 red, 3 alpha in colour images; 0 grey in grey ones)
// takes "Black<c>", "White<c>" and "Midtones<c>": with t = (v - black) / (white - black) held
// to 0..1, the output is round(255 × t^(100 / midtones)), so midtones 100 is a straight line and
// larger values lighten the middle tones. Pixels a mask leaves out are not written.
//
// The nine-plus parameters do not fit the C record: they reach the core as the run's context,
// a table per channel that ExecuteFilter computes once.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>

#include <bcgfilter/contract/core_function.h>
#include <bcgfilter/sdk/image_filter_base.h>

namespace Levels {

inline constexpr int32_t kChannels = 4;
inline constexpr int32_t kMidtonesMin = 10;
inline constexpr int32_t kMidtonesMax = 1000;

struct ChannelLevels {
    int32_t black = 0;
    int32_t white = 255;
    int32_t midtones = 100;
};

using Settings = std::array<ChannelLevels, kChannels>;

// The core's context: the output value of every input value, per channel.
using Tables = std::array<std::array<uint8_t, 256>, kChannels>;

struct FilterError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The parameters of a tree, defaults where it has none; throws FilterError for a value outside
// its range or a black point not below its white point.
Settings ReadSettings(const FilterSpace::xml_node& tree);
Tables MakeTables(const Settings& settings);

// The core function: the tile through the tables of the run's context. It reads only the pixel
// it writes, so the block executor can run it on any tiles.
bool MapLevels(filtersettings* f, int32_t sx, int32_t sy, int32_t sw, int32_t sh,
               FilterSpace::Updater* updater);

// No FilterCore: a host-driven tile would come without the filter's parameters.
class LevelsFilter : public FilterSpace::ImageFilterBase {
public:
    static const char* GetFilterName();
    static const char* GetFilterGroupName();
    static int32_t GetFilterVersion();
    static bool CanLocalize();
    static intptr_t GetSupportedFormats();
    // Silent only. Keeps the tree, adds every parameter with its value, and gives the tree an
    // output pin of the input's geometry at the host's output address.
    static intptr_t CreateFilterSettings(const uint8_t* fs, bool silent);
    static bool ExecuteFilter(const uint8_t* fs);
};

}  // namespace Levels
