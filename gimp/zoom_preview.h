// What both of the bridge's dialogs do when GIMP's zoom preview asks to be drawn: its source
// pixels adjusted as the dialog's settings stand, then drawn.
#pragma once

#include <libgimp/gimp.h>
#include <libgimp/gimpui.h>

#include <exception>
#include <functional>

#include "drawable_pixels.h"

namespace bridge {

// Exceptions must not cross GTK's C frames: one from `adjust` is kept in failure, and the
// dialog is answered with cancel so that its caller rethrows it. Nothing is done once failure
// holds one.
void DrawZoomPreview(GimpPreview* preview, GtkWidget* dialog,
                     const std::function<void(const PixelView&)>& adjust,
                     std::exception_ptr& failure);

}  // namespace bridge
