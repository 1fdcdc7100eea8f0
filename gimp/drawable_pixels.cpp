#include "gimp/drawable_pixels.h"

#include <limits>
#include <string>
#include <utility>

#include "gimp/filter_library.h"

namespace FilterSpace {

namespace {

std::string PrecisionName(GimpPrecision precision) {
    const char* description = nullptr;
    if (gimp_enum_get_value(GIMP_TYPE_PRECISION, precision, nullptr, nullptr, &description,
                            nullptr) &&
        description)
        return description;
    return "precision " + std::to_string(precision);
}

// R, G, B(, A) and B, G, R(, A) differ in bytes 0 and 2 of each pixel, both ways alike.
void ExchangeRedAndBlue(std::vector<uint8_t>& pixels, int channels) {
    for (size_t at = 0; at + 2 < pixels.size(); at += channels)
        std::swap(pixels[at], pixels[at + 2]);
}

GeglRectangle Rectangle(const Box& box) {
    return {box.x, box.y, box.width, box.height};
}

}  // namespace

const Babl* AdjustableFormat(gint32 image, gint32 drawable) {
    if (gimp_drawable_is_indexed(drawable))
        throw BridgeError(
            "Indexed images cannot be adjusted: their pixels are palette entries. "
            "Convert the image to RGB first (Image > Mode > RGB).");
    const GimpPrecision precision = gimp_image_get_precision(image);
    if (precision != GIMP_PRECISION_U8_GAMMA && precision != GIMP_PRECISION_U8_LINEAR)
        throw BridgeError("Only 8-bit images can be adjusted; this one is " +
                          PrecisionName(precision) +
                          ". Convert it first (Image > Precision > 8 bit integer).");
    return gimp_drawable_get_format(drawable);
}

bool SelectionBox(gint32 drawable, Box& box) {
    if (!gimp_drawable_mask_intersect(drawable, &box.x, &box.y, &box.width, &box.height))
        return false;
    if (static_cast<int64_t>(box.width) * box.height > std::numeric_limits<int32_t>::max())
        throw BridgeError("The selection is too large: " + std::to_string(box.width) + " x " +
                          std::to_string(box.height) +
                          " pixels are more than one run of the filter takes. Select a "
                          "smaller part of the image.");
    return true;
}

PluginPixels ReadPixels(gint32 drawable, const Babl* format, const Box& box) {
    PluginPixels source{box, format, 0, {}, {}};
    const int bytes = babl_format_get_bytes_per_pixel(format);
    std::vector<uint8_t> stored(static_cast<size_t>(box.width) * box.height * bytes);
    GeglBuffer* buffer = gimp_drawable_get_buffer(drawable);
    const GeglRectangle rectangle = Rectangle(box);
    gegl_buffer_get(buffer, &rectangle, 1.0, format, stored.data(), GEGL_AUTO_ROWSTRIDE,
                    GEGL_ABYSS_NONE);
    g_object_unref(buffer);
    if (bytes == 2) {
        source.channels = 1;
        source.pixels.resize(stored.size() / 2);
        for (size_t i = 0; i < source.pixels.size(); ++i)
            source.pixels[i] = stored[2 * i];
        source.greyAlpha = std::move(stored);
        return source;
    }
    source.channels = bytes;
    if (bytes >= 3) ExchangeRedAndBlue(stored, bytes);
    source.pixels = std::move(stored);
    return source;
}

void WriteShadow(gint32 drawable, PluginPixels& source, std::vector<uint8_t>& adjusted) {
    std::vector<uint8_t>* stored = &adjusted;
    if (!source.greyAlpha.empty()) {
        for (size_t i = 0; i < adjusted.size(); ++i)
            source.greyAlpha[2 * i] = adjusted[i];
        stored = &source.greyAlpha;
    } else if (source.channels >= 3) {
        ExchangeRedAndBlue(adjusted, source.channels);
    }
    GeglBuffer* shadow = gimp_drawable_get_shadow_buffer(drawable);
    const GeglRectangle rectangle = Rectangle(source.box);
    gegl_buffer_set(shadow, &rectangle, 0, source.format, stored->data(), GEGL_AUTO_ROWSTRIDE);
    gegl_buffer_flush(shadow);
    g_object_unref(shadow);
}

}  // namespace FilterSpace
