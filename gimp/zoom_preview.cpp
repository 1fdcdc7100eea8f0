/*
 * Takes the zoom preview's source pixels, has a callback change them in place and draws the same
 * buffer.
 */
#include "zoom_preview.h"

namespace bridge {

void DrawZoomPreview(GimpPreview* preview, GtkWidget* dialog,
                     const std::function<void(const PixelView&)>& adjust,
                     std::exception_ptr& failure) {
    if (failure) return;
    gint width = 0, height = 0, bytes = 0;
    guchar* source =
        gimp_zoom_preview_get_source(GIMP_ZOOM_PREVIEW(preview), &width, &height, &bytes);
    if (!source) return;
    try {
        adjust({source, width, height, bytes});
        // The rows are packed: 200 pixels of 3 bytes give a rowstride of 600.
        gimp_preview_draw_buffer(preview, source, width * bytes);
    } catch (...) {
        failure = std::current_exception();
        gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    }
    // Reached after a caught exception too.
    g_free(source);
}

}  // namespace bridge
