// A third-party neighbourhood filter as the GEGL module finds it: it describes itself with its
// reach ("Radius"), blue first, so GEGL runs it as an area operation. It replaces byte 0 (blue)
// of each pixel by the rounded mean of byte 0 over the square of that radius around it, cut at
// the image's edges; the other bytes are copied.
#include <algorithm>

#include "described_test_filter.h"

namespace {

using FilterSpace::xml_node;

constexpr FilterSpace::Parameter kBoxParameters[] = {
    FilterSpace::IntegerParameter(u"Radius", 0, 8, 2, "Radius", "Pixels averaged each way"),
};
constexpr int32_t kColourCounts[] = {3, 4};
constexpr FilterSpace::FilterTraits kBoxTraits{.kind = FilterSpace::FilterKind::Neighbourhood,
                                               .byteOrder = FilterSpace::ByteOrder::BlueFirst,
                                               .reachKey = u"Radius",
                                               .channelCounts = kColourCounts};

int32_t RadiusOf(const xml_node& tree) {
    int32_t radius = 2;
    tree.XmlGetChildValueByName(u"Radius", radius);
    return radius;
}

bool AverageTile(filtersettings* f, int32_t sx, int32_t sy, int32_t sw, int32_t sh,
                 FilterSpace::Updater*) {
    const auto* radius = static_cast<const int32_t*>(FilterSpace::CurrentRunContext());
    if (!radius || FilterSpace::FindRecordProblem(f, sx, sy, sw, sh)) return false;
    const FilterSpace::Tile tile = FilterSpace::ClampTile(*f, sx, sy, sw, sh);
    const int32_t n = f->inChannelCount, r = *radius;
    const auto in = [&](int32_t x, int32_t y) {
        return f->inData + ptrdiff_t{y} * f->inStride + ptrdiff_t{x} * n;
    };
    for (int32_t j = 0; j < tile.h; ++j) {
        const int32_t y = tile.y0 + j;
        uint8_t* out = f->outData + ptrdiff_t{j} * f->outStride;
        for (int32_t i = 0; i < tile.w; ++i, out += n) {
            const int32_t x = tile.x0 + i;
            int32_t sum = 0, count = 0;
            for (int32_t v = std::max(0, y - r); v <= std::min(f->height - 1, y + r); ++v)
                for (int32_t u = std::max(0, x - r); u <= std::min(f->width - 1, x + r); ++u) {
                    sum += in(u, v)[0];
                    ++count;
                }
            std::copy_n(in(x, y), n, out);
            out[0] = static_cast<uint8_t>((sum + count / 2) / count);
        }
    }
    return true;
}

struct DescribedBoxFilter {
    static constexpr const char* kName = "Described neighbourhood filter";
    static constexpr const auto& kTraits = kBoxTraits;
    static constexpr const auto& kParameters = kBoxParameters;
    static constexpr auto Read = RadiusOf;
    static void Write(xml_node& tree, int32_t radius) {
        tree.XmlSetChildValueByName(u"Radius", radius);
    }
    static constexpr auto Core = AverageTile;
};

}  // namespace

BCG_FILTER_ENTRY_POINTS(DescribedTestFilter<DescribedBoxFilter>);
