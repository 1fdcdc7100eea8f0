// The pixels of a drawable's selection box in the layout the plug-in takes, and back.
//
// GIMP keeps colour as R, G, B(, A) and grey as Y(, A); the plug-in adjusts blue, green and red
// at byte positions 0, 1 and 2, keeps a fourth byte as alpha, and takes grey alone. So colour is
// read with red and blue exchanged, and the alpha of a grey drawable stays where the plug-in
// cannot touch it.
#pragma once

#include <libgimp/gimp.h>

#include <cstdint>
#include <vector>

namespace FilterSpace {

struct Box {
    int x = 0, y = 0, width = 0, height = 0;
};

struct PluginPixels {
    Box box;
    const Babl* format = nullptr;    // the drawable's own, so that bytes travel unconverted
    int channels = 0;                // the plug-in's: 1 (grey), 3 (B, G, R) or 4 (B, G, R, A)
    std::vector<uint8_t> pixels;     // box.width x box.height, rows without padding
    std::vector<uint8_t> greyAlpha;  // a grey drawable with alpha: its Y, A bytes; else empty
};

// The drawable's format when the plug-in can adjust it; throws BridgeError naming the cause
// (indexed colour, a precision other than 8-bit integer) otherwise.
const Babl* AdjustableFormat(gint32 image, gint32 drawable);

// The bounding box of the selection on the drawable, or of the whole drawable without one;
// false when the selection leaves the drawable untouched. Throws BridgeError when the box
// holds more pixels than one run of the plug-in takes.
bool SelectionBox(gint32 drawable, Box& box);

PluginPixels ReadPixels(gint32 drawable, const Babl* format, const Box& box);

// Writes adjusted pixels of the plug-in's layout to the drawable's shadow buffer; merging it
// then applies them through the selection. adjusted is consumed (reordered in place).
void WriteShadow(gint32 drawable, PluginPixels& source, std::vector<uint8_t>& adjusted);

}  // namespace FilterSpace
