// A third-party point filter as the GEGL module finds it: it describes itself (tabulable, blue
// first, no FilterCore), so GEGL runs it through tables made on a ramp. Its bytes differ from
// one another: "Shift" is added to byte 0 (blue), "Invert" inverts byte 2 (red), "Square"
// squares byte 1 (green, as v * v / 255); "Channels" switches each byte's change on or off.
// Alpha is copied.
#include <algorithm>

#include "described_test_filter.h"

namespace {

using FilterSpace::xml_node;

constexpr FilterSpace::ChannelSwitch kSwitches[] = {{1, 0, "Blue"}, {2, 1, "Green"}, {4, 2, "Red"}};
constexpr FilterSpace::Parameter kPointParameters[] = {
    FilterSpace::IntegerParameter(u"Shift", -100, 100, 0, "Shift", "Added to blue"),
    FilterSpace::BooleanParameter(u"Invert", false, "Invert", "Red inverted"),
    FilterSpace::BooleanParameter(u"Square", true, "Square", "Green squared"),
    FilterSpace::ChannelSetParameter(u"Channels", kSwitches, 7, "Channels", "The bytes changed"),
};
constexpr int32_t kColourCounts[] = {3, 4};
constexpr FilterSpace::FilterTraits kPointTraits{.kind = FilterSpace::FilterKind::Point,
                                                 .tabulable = true,
                                                 .byteOrder = FilterSpace::ByteOrder::BlueFirst,
                                                 .channelCounts = kColourCounts};

struct Settings {
    int32_t shift = 0, invert = 0, square = 1, channels = 7;
};

Settings ReadSettings(const xml_node& tree) {
    Settings s;
    tree.XmlGetChildValueByName(u"Shift", s.shift);
    tree.XmlGetChildValueByName(u"Invert", s.invert);
    tree.XmlGetChildValueByName(u"Square", s.square);
    tree.XmlGetChildValueByName(u"Channels", s.channels);
    return s;
}

uint8_t Adjusted(const Settings& s, int32_t byte, int32_t v) {
    if (!(s.channels & (1 << byte))) return static_cast<uint8_t>(v);
    if (byte == 0) return static_cast<uint8_t>(std::clamp(v + s.shift, 0, 255));
    if (byte == 1) return static_cast<uint8_t>(s.square ? v * v / 255 : v);
    return static_cast<uint8_t>(s.invert ? 255 - v : v);
}

bool AdjustTile(filtersettings* f, int32_t sx, int32_t sy, int32_t sw, int32_t sh,
                FilterSpace::Updater*) {
    const auto* s = static_cast<const Settings*>(FilterSpace::CurrentRunContext());
    if (!s || FilterSpace::FindRecordProblem(f, sx, sy, sw, sh)) return false;
    const FilterSpace::Tile tile = FilterSpace::ClampTile(*f, sx, sy, sw, sh);
    const int32_t n = f->inChannelCount;
    for (int32_t r = 0; r < tile.h; ++r) {
        const uint8_t* in =
            f->inData + ptrdiff_t{tile.y0 + r} * f->inStride + ptrdiff_t{tile.x0} * n;
        uint8_t* out = f->outData + ptrdiff_t{r} * f->outStride;
        for (int32_t x = 0; x < tile.w * n; ++x)
            out[x] = x % n < 3 ? Adjusted(*s, x % n, in[x]) : in[x];
    }
    return true;
}

struct DescribedPointFilter {
    static constexpr const char* kName = "Described point filter";
    static constexpr const auto& kTraits = kPointTraits;
    static constexpr const auto& kParameters = kPointParameters;
    static constexpr auto Read = ReadSettings;
    static constexpr auto Core = AdjustTile;
    static void Write(xml_node& tree, const Settings& s) {
        tree.XmlSetChildValueByName(u"Shift", s.shift);
        tree.XmlSetChildValueByName(u"Invert", s.invert);
        tree.XmlSetChildValueByName(u"Square", s.square);
        tree.XmlSetChildValueByName(u"Channels", s.channels);
    }
};

}  // namespace

BCG_FILTER_ENTRY_POINTS(DescribedTestFilter<DescribedPointFilter>);
