// The dialog of a described filter as GIMP's own filters have it: a scale entry per integer
// parameter in its range and step, a check button per boolean, a frame of switches per channel
// set, each labelled and explained as the description says; a zoomable, pannable preview of the
// drawable computed by the filter; Help, Reset, Cancel and OK.
#pragma once

#include <libgimp/gimp.h>

#include <functional>
#include <vector>

#include <bcgfilter/hostkit/filter_description.h>
#include "drawable_pixels.h"

namespace bridge {

// Adjusts preview pixels, in the drawable's format, in place with the values given.
using PreviewHook = std::function<void(const PixelView&, const std::vector<int32_t>&)>;

// Shows the dialog on values (in the description's order), which hold what was applied when it
// returns true; false when the user cancelled. A hook's exception closes it and passes on.
bool RunDescribedDialog(gint32 drawable, const char* title, const char* help_id,
                        const hostkit::FilterDescription& description, std::vector<int32_t>& values,
                        const PreviewHook& preview);

}  // namespace bridge
