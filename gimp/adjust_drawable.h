// One call of plug-in-bcg-adjust on a drawable: the plug-in completes the settings (silently,
// or through its dialog over the drawable's pixels), adjusts the selection box on its worker
// threads while GIMP's progress bar follows its counter, and the result is merged through the
// selection as one undo step.
#pragma once

#include <libgimp/gimp.h>

#include <cstdint>

#include "contract/bcgfilter.h"

namespace FilterSpace {

// The procedure's parameters, also what GIMP stores as the last values.
struct AdjustParams {
    int32_t brightness = BCG_BRIGHTNESS_DEFAULT;
    int32_t contrast = BCG_CONTRAST_DEFAULT;
    int32_t gamma = BCG_GAMMA_DEFAULT;
    int32_t selector = BCG_SELECTOR_DEFAULT;
};

// params holds what the dialog starts from and, once it returns true, what was applied; false
// when the user cancelled the dialog. Throws BridgeError with the reason the adjustment failed.
bool AdjustDrawable(gint32 image, gint32 drawable, AdjustParams& params, bool dialog);

}  // namespace FilterSpace
