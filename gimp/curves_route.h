// Applying the plug-in's adjustment through GIMP's own curves procedure, which runs inside
// GIMP on its threads and moves no pixels to the plug-in program: several times faster than
// sending the drawable to the plug-in and back. It serves when the adjustment gives every colour
// channel one and the same table of bytes (the plug-in's own, made by running it on a ramp of
// the 256 byte values) and the image stores its bytes perceptually, the space GIMP's curves
// work in; everything else takes the bridge's pixel route.
#pragma once

#include <libgimp/gimp.h>

#include <functional>

#include "drawable_pixels.h"

namespace bridge {

// Adjusts pixels of the drawable's format in place, as the plug-in would adjust the drawable.
using AdjustPixels = std::function<void(const PixelView&)>;

// True when the adjustment was applied through the curves procedure (through a hard selection or
// none, as one undo step); false, having changed nothing, when the bridge's pixel route must
// apply it: another precision, an indexed image, a soft selection, or channels that do not all
// get the same table. With a selection, GEGL must have been started (its softness is read).
bool ApplyThroughCurves(gint32 image, gint32 drawable, const AdjustPixels& adjust);

}  // namespace bridge
