// The pixels of a drawable's selection box as GIMP stores them, and the way the plug-in takes
// them.
//
// GIMP keeps colour as R, G, B(, A) and grey as Y(, A), 8 bits a channel; the plug-in adjusts
// the bytes at positions 0, 1 and 2 of a pixel (which it names blue, green and red), keeps a
// fourth byte as alpha, and takes grey alone. Its tables differ between positions only by the
// selector's bits, so colour goes to it in GIMP's own order, unconverted, with the red and blue
// bits of the selector exchanged; only the grey of a grey drawable with alpha is copied out.
#pragma once

#include <libgimp/gimp.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace bridge {

struct Box {
    int x = 0, y = 0, width = 0, height = 0;
};

// Rows of pixels without padding, in a drawable's 8-bit format of 1 to 4 bytes a pixel.
struct PixelView {
    uint8_t* data = nullptr;
    int width = 0, height = 0, bytes = 0;

    size_t Size() const { return static_cast<size_t>(width) * height * bytes; }
};

// The drawable's format when the plug-in can adjust it; throws BridgeError naming the cause
// (indexed colour, a precision other than 8-bit integer) otherwise.
const Babl* AdjustableFormat(gint32 image, gint32 drawable);

// The bounding box of the selection on the drawable, or of the whole drawable without one;
// false when the selection leaves the drawable untouched. Throws BridgeError when the box
// holds more pixels than one run of the plug-in takes.
bool SelectionBox(gint32 drawable, Box& box);

// The selection box of a drawable, read once and written back through its shadow buffer, so
// that merging the shadow applies it through the selection. Both cross to GIMP a row of tiles
// at a time, each followed by a call of progress with the share of rows done.
class DrawablePixels {
public:
    using Progress = std::function<void(double done)>;

    DrawablePixels(
        gint32 drawable, const Babl* format, const Box& box,
        const Progress& progress = [](double) {});

    PixelView View() const { return {pixels_.get(), box_.width, box_.height, bytes_}; }
    void WriteShadow(const Progress& progress) const;

private:
    // Calls band(rectangle, its first row in pixels_) for the part of the box in each row of
    // the drawable's tiles, so that no tile is sent twice. Each band has a GEGL buffer of its
    // own: the tiles GEGL keeps of it go with it, and their memory serves the next band instead
    // of fresh pages (measured a fifth faster than one buffer for the whole box).
    template <typename Band>
    void ForEachBand(const Progress& progress, Band band) const;

    // Whole pages from the system, in huge pages where it has them: tens of megabytes filled
    // once would otherwise stop at a fault every four kilobytes.
    struct Pages {
        size_t size;
        void operator()(uint8_t* pages) const;
    };
    static std::unique_ptr<uint8_t, Pages> MapPages(size_t size);

    gint32 drawable_;
    const Babl* format_;
    Box box_;
    int bytes_;
    std::unique_ptr<uint8_t, Pages> pixels_;
};

// The values of the image's selection over the drawable's box, one byte a pixel (0 outside, 255
// fully selected, values between where it is soft or feathered), in rows of box.width; empty
// when the image has no selection or its values there are all 0 or 255, which GIMP's merge
// through the selection applies exactly.
std::vector<uint8_t> SoftSelection(gint32 drawable, const Box& box);

// The selector the plug-in needs to adjust the channels that selector names, for pixels of
// the given size in GIMP's order: its red and blue bits exchanged for colour, else unchanged.
// The exchange undoes itself.
int32_t PositionSelector(int32_t selector, int bytes);

// Bytes 0 and 2 of each colour pixel exchanged: GIMP's R, G, B as the plug-in's dialog shows
// B, G, R, and back. Grey stays as it is.
void ExchangeRedAndBlue(const PixelView& view);

// The plug-in's single-channel image of a grey drawable with alpha: its grey bytes, which
// PutGrey writes back beside the alpha it leaves alone.
std::vector<uint8_t> TakeGrey(const PixelView& greyAlpha);
void PutGrey(const std::vector<uint8_t>& grey, const PixelView& greyAlpha);

}  // namespace bridge
