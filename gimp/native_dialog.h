// The procedure's dialog as GIMP's own filters have it: scale entries for brightness, contrast
// and gamma in the procedure's units and ranges, the nine channel switches, a zoomable,
// pannable preview of the drawable with its Preview switch, Help, Reset, Cancel and OK (Escape
// cancels, Enter applies), transient for the image window that started the plug-in, in GIMP's
// theme. A further button opens the plug-in's own dialog instead.
#pragma once

#include <libgimp/gimp.h>

#include <functional>

#include "adjust_drawable.h"

namespace bridge {

struct DialogHooks {
    ToneParams defaults;  // what Reset sets
    // Adjusts pixels of the preview, in the drawable's format, in place.
    std::function<void(const PixelView&, const ToneParams&)> preview;
    // The plug-in's own dialog from the given parameters, which take what the user applied
    // there; stopped when the user cancelled it.
    std::function<Adjusted(ToneParams&)> pluginDialog;
};

enum class DialogAnswer { apply, cancel };

// Shows the dialog on params, which hold what was applied once it answers apply. A hook's
// exception closes the dialog and passes on.
DialogAnswer RunNativeDialog(gint32 drawable, ToneParams& params, const DialogHooks& hooks);

}  // namespace bridge
