#include "curves_route.h"

#include <array>
#include <optional>
#include <vector>

namespace bridge {

namespace {

using Table = std::array<uint8_t, 256>;

// The plug-in's table of the drawable's colour channels, when they all get the same one: the
// adjustment run on a ramp of the 256 values in the drawable's own format (alpha opaque).
std::optional<Table> CommonTable(gint32 drawable, const AdjustPixels& adjust) {
    const int bytes = gimp_drawable_bpp(drawable);
    const int colours = gimp_drawable_is_rgb(drawable) ? 3 : 1;
    std::vector<uint8_t> ramp(256 * static_cast<size_t>(bytes), 255);
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < colours; ++c)
            ramp[static_cast<size_t>(i) * bytes + c] = static_cast<uint8_t>(i);
    adjust(PixelView{ramp.data(), 256, 1, bytes});
    Table table;
    for (int i = 0; i < 256; ++i) {
        const uint8_t* pixel = ramp.data() + static_cast<size_t>(i) * bytes;
        for (int c = 1; c < colours; ++c)
            if (pixel[c] != pixel[0]) return std::nullopt;
        table[i] = pixel[0];
    }
    return table;
}

}  // namespace

bool ApplyThroughCurves(gint32 image, gint32 drawable, const AdjustPixels& adjust) {
    if (gimp_image_get_precision(image) != GIMP_PRECISION_U8_GAMMA ||
        gimp_drawable_is_indexed(drawable))
        return false;
    // GIMP's curves blend a soft selection in linear light; the bridge blends by the selection's
    // value itself, so only a hard selection (or none) goes through the curves.
    Box box;
    if (!gimp_selection_is_empty(image) && SelectionBox(drawable, box) &&
        !SoftSelection(drawable, box).empty())
        return false;
    const std::optional<Table> table = CommonTable(drawable, adjust);
    if (!table) return false;
    // Value i of the curve is where byte i goes, so that byte i comes out as the table says.
    std::array<gdouble, 256> curve;
    for (int i = 0; i < 256; ++i)
        curve[i] = (*table)[i] / 255.0;
    return gimp_drawable_curves_explicit(drawable, GIMP_HISTOGRAM_VALUE, curve.size(),
                                         curve.data());
}

}  // namespace bridge
