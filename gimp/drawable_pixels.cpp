/*
 * Carries a drawable's pixels between GIMP and one unpadded block of memory, and rearranges bytes
 * and selector bits for the plug-in. A caller checks the format, gets the box, constructs
 * DrawablePixels to read it, changes the bytes through View and calls WriteShadow. The drawable
 * itself changes only when the caller then merges the shadow. Reading and writing share
 * ForEachBand, so both walk the same bands and offsets.
 */
#include "drawable_pixels.h"

#include <sys/mman.h>

#include <algorithm>
#include <limits>
#include <new>
#include <string>
#include <utility>

#include <bcgfilter.h>
#include <bcgfilter/hostkit/mask_blend.h>
#include "plugin_path.h"

namespace bridge {

namespace {

// Falls back on the bare number when GIMP's enum has no description for the value, so that the
// error message still names something.
std::string PrecisionName(GimpPrecision precision) {
    const char* description = nullptr;
    if (gimp_enum_get_value(GIMP_TYPE_PRECISION, precision, nullptr, nullptr, &description,
                            nullptr) &&
        description)
        return description;
    return "precision " + std::to_string(precision);
}

constexpr int32_t kRedBits = BCG_SELECT_BRIGHTNESS_R | BCG_SELECT_CONTRAST_R | BCG_SELECT_GAMMA_R;
constexpr int32_t kBlueBits = BCG_SELECT_BRIGHTNESS_B | BCG_SELECT_CONTRAST_B | BCG_SELECT_GAMMA_B;
// Brightness red 256 becomes blue 64, contrast 32 becomes 8 and gamma 4 becomes 1, each a shift by
// two with green between them.
constexpr int kRedToBlue = 2;  // bit distance between a red bit and the blue bit of its row

}  // namespace

// Indexed drawables are refused first, since their remedy is another one than for a wrong
// precision. The format is returned as GIMP has it, so reading and writing convert nothing.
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
    // The product is taken in 64 bits, as it could overflow an int: 50000 x 50000 is 2500000000
    // pixels, above the limit of 2147483647.
    if (static_cast<int64_t>(box.width) * box.height > std::numeric_limits<int32_t>::max())
        throw BridgeError("The selection is too large: " + std::to_string(box.width) + " x " +
                          std::to_string(box.height) +
                          " pixels are more than one run of the filter takes. Select a "
                          "smaller part of the image.");
    return true;
}

// munmap needs the length of the mapping, so the deleter carries it along with the pointer.
void DrawablePixels::Pages::operator()(uint8_t* pages) const {
    munmap(pages, size);
}

std::unique_ptr<uint8_t, DrawablePixels::Pages> DrawablePixels::MapPages(size_t size) {
    void* pages = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED) throw std::bad_alloc();
    madvise(pages, size, MADV_HUGEPAGE);  // a hint: without huge pages, plain pages serve
    return {static_cast<uint8_t*>(pages), Pages{size}};
}

// The progress is called after every band without a test, so it must hold a function; the
// constructor's default is one that does nothing.
template <typename Band>
void DrawablePixels::ForEachBand(const Progress& progress, Band band) const {
    const int rows = static_cast<int>(gimp_tile_height());
    const int end = box_.y + box_.height;
    for (int y = box_.y; y < end;) {
        // Bands end at tile borders, not at multiples counted from the box. With tiles of 64 rows,
        // a box from row 100 to 200 gives 100 to 128, 128 to 192 and 192 to 200, and progress
        // 0.28, 0.92 and 1.
        const int next = std::min(end, (y / rows + 1) * rows);
        const GeglRectangle rectangle = {box_.x, y, box_.width, next - y};
        band(rectangle, pixels_.get() + static_cast<size_t>(y - box_.y) * box_.width * bytes_);
        y = next;
        progress(static_cast<double>(y - box_.y) / box_.height);
    }
}

// The size of pixels_ uses bytes_, which must therefore stay declared before it in the class. An
// empty box still maps one byte, because mmap refuses a length of zero.
DrawablePixels::DrawablePixels(gint32 drawable, const Babl* format, const Box& box,
                               const Progress& progress)
    : drawable_(drawable),
      format_(format),
      box_(box),
      bytes_(babl_format_get_bytes_per_pixel(format)),
      pixels_(MapPages(std::max<size_t>(static_cast<size_t>(box.width) * box.height * bytes_, 1))) {
    ForEachBand(progress, [&](const GeglRectangle& band, uint8_t* rows) {
        GeglBuffer* buffer = gimp_drawable_get_buffer(drawable_);
        gegl_buffer_get(buffer, &band, 1.0, format_, rows, GEGL_AUTO_ROWSTRIDE, GEGL_ABYSS_NONE);
        g_object_unref(buffer);
    });
}

void DrawablePixels::WriteShadow(const Progress& progress) const {
    // Each band is sent to GIMP before the next, so that the progress bar tells the truth.
    ForEachBand(progress, [&](const GeglRectangle& band, uint8_t* rows) {
        // The shadow is a separate buffer of the drawable, fetched and released for each band as
        // in the constructor.
        GeglBuffer* shadow = gimp_drawable_get_shadow_buffer(drawable_);
        gegl_buffer_set(shadow, &band, 0, format_, rows, GEGL_AUTO_ROWSTRIDE);
        gegl_buffer_flush(shadow);
        g_object_unref(shadow);
    });
}

std::vector<uint8_t> SoftSelection(gint32 drawable, const Box& box) {
    const gint32 image = gimp_item_get_image(drawable);
    if (gimp_selection_is_empty(image)) return {};
    gint x = 0, y = 0;
    gimp_drawable_offsets(drawable, &x, &y);
    // The box counts from the drawable's corner but the selection from the image's: column 10 of a
    // layer offset by 30 is column 40 of the selection.
    const GeglRectangle area = {box.x + x, box.y + y, box.width, box.height};
    std::vector<uint8_t> values(static_cast<size_t>(box.width) * box.height);
    // The selection's own bytes: an 8-bit image's selection is one byte a pixel.
    const gint32 selection = gimp_image_get_selection(image);
    const Babl* format = gimp_drawable_get_format(selection);
    // A selection kept with more bytes a pixel is converted on reading, since values has room for
    // just one.
    if (babl_format_get_bytes_per_pixel(format) != 1) format = babl_format("Y u8");
    GeglBuffer* buffer = gimp_drawable_get_buffer(selection);
    gegl_buffer_get(buffer, &area, 1.0, format, values.data(), GEGL_AUTO_ROWSTRIDE,
                    GEGL_ABYSS_NONE);
    g_object_unref(buffer);
    if (!hostkit::IsSoft(values.data(), values.size())) return {};
    return values;
}

// Selector 258 is red brightness 256 and green gamma 2; for colour it becomes 64 + 2 = 66, and a
// second call turns 66 back into 258.
int32_t PositionSelector(int32_t selector, int bytes) {
    if (bytes < 3) return selector;
    return (selector & ~(kRedBits | kBlueBits)) | ((selector & kRedBits) >> kRedToBlue) |
           ((selector & kBlueBits) << kRedToBlue);
}

void ExchangeRedAndBlue(const PixelView& view) {
    if (view.bytes < 3) return;
    const size_t size = view.Size();
    // Steps by whole pixels, so a fourth byte, the alpha, is passed over.
    for (size_t at = 0; at < size; at += view.bytes)
        std::swap(view.data[at], view.data[at + 2]);
}

// Expects two bytes a pixel: of 6 bytes, those at 0, 2 and 4 are taken.
std::vector<uint8_t> TakeGrey(const PixelView& greyAlpha) {
    std::vector<uint8_t> grey(greyAlpha.Size() / 2);
    for (size_t i = 0; i < grey.size(); ++i)
        grey[i] = greyAlpha.data[2 * i];
    return grey;
}

// The loop runs by the size of grey, so grey must come from a view with at least as many pixels.
void PutGrey(const std::vector<uint8_t>& grey, const PixelView& greyAlpha) {
    for (size_t i = 0; i < grey.size(); ++i)
        greyAlpha.data[2 * i] = grey[i];
}

}  // namespace bridge
