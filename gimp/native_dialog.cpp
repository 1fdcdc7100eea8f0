/*
 * Runs a modal GIMP dialog that edits a private copy of the tone parameters and hands them back
 * only on apply. The widgets hold what the user sees and params_ mirrors it: Show writes values
 * into the widgets, Read collects them all into params_ and invalidates the preview, whose signal
 * makes DrawZoomPreview call the preview hook with params_. Run loops over the dialog's responses
 * until one of them ends it. An exception from the preview hook waits in failure_ until Run
 * rethrows it outside GTK's frames.
 */
#include "native_dialog.h"

#include <libgimp/gimpui.h>

#include <array>
#include <exception>
#include <string>

#include "zoom_preview.h"

namespace bridge {

namespace {

constexpr const char* kHelpId = "plug-in-bcg-adjust";
constexpr int kScaleWidth = 300;
constexpr int kSpinWidth = 6;

// Responses besides GTK's own. Mnemonics differ between labels and buttons (Co_ntrast, _Cancel;
// Plug-in's _Dialog, _Preview), so that Alt and a letter reaches each.
enum Response { kResponseReset = 1, kResponsePluginDialog = 2 };

// One slider row. Build takes the range and the starting value through parameter, and Show and
// Read use its field pointer, so a new entry in kScales needs no further code in Dialog.
struct Scale {
    const char* label;
    const FilterSpace::ToneParameter& parameter;
    const char* tooltip;
};

constexpr Scale kScales[] = {
    {"_Brightness:", FilterSpace::kToneParameters[FilterSpace::kBrightnessParameter],
     "Shifts every tone of the channels switched on by this many levels"},
    {"Co_ntrast:", FilterSpace::kToneParameters[FilterSpace::kContrastParameter],
     "Spreads the tones away from mid-grey (above 0) or draws them towards it (below 0)"},
    {"_Gamma:", FilterSpace::kToneParameters[FilterSpace::kGammaParameter],
     "Brightens the middle tones (above 0) or darkens them (below 0), black and white kept"},
};

// Names the columns of kChannelBits, as kRows names its rows; reordering one without the other
// puts a switch's label on a different bit.
constexpr const char* kColours[] = {"Red", "Green", "Blue"};

// Selector bits by row (brightness, contrast, gamma) and column (red, green, blue).
constexpr int32_t kChannelBits[3][3] = {
    {BCG_SELECT_BRIGHTNESS_R, BCG_SELECT_BRIGHTNESS_G, BCG_SELECT_BRIGHTNESS_B},
    {BCG_SELECT_CONTRAST_R, BCG_SELECT_CONTRAST_G, BCG_SELECT_CONTRAST_B},
    {BCG_SELECT_GAMMA_R, BCG_SELECT_GAMMA_G, BCG_SELECT_GAMMA_B}};

constexpr const char* kRows[] = {"Brightness", "Contrast", "Gamma"};

// Owns the GTK dialog and, through it, the child widgets whose raw pointers it keeps. It is not
// copyable because the signal handlers hold this, and a copy would destroy dialog_ a second time.
class Dialog {
public:
    Dialog(gint32 drawable, ToneParams& params, const DialogHooks& hooks)
        : params_(params), hooks_(hooks) {
        Build(drawable);
    }
    ~Dialog() { gtk_widget_destroy(dialog_); }
    Dialog(const Dialog&) = delete;
    Dialog& operator=(const Dialog&) = delete;

    DialogAnswer Run() {
        gtk_widget_show(dialog_);
        for (;;) {
            const gint response = gimp_dialog_run(GIMP_DIALOG(dialog_));
            // Tested before the response: DrawZoomPreview answers with cancel after a failure,
            // which would otherwise pass for the user's own cancel.
            if (failure_) std::rethrow_exception(failure_);
            if (response == kResponseReset) {
                // The loop goes on after a reset, so Cancel still leaves the caller's values as
                // they were.
                Show(hooks_.defaults);
            } else if (response == kResponsePluginDialog) {
                if (AskPlugin()) return DialogAnswer::apply;
            } else {
                // A response other than OK that gets here, such as the window being closed, counts
                // as cancel.
                return response == GTK_RESPONSE_OK ? DialogAnswer::apply : DialogAnswer::cancel;
            }
        }
    }

private:
    void Build(gint32 drawable) {
        dialog_ =
            gimp_dialog_new("Brightness-Contrast-Gamma", "bcg-adjust", nullptr, GtkDialogFlags(0),
                            gimp_standard_help_func, kHelpId, "Plug-in's _Dialog...",
                            kResponsePluginDialog, "_Reset", kResponseReset, "_Cancel",
                            GTK_RESPONSE_CANCEL, "_OK", GTK_RESPONSE_OK, nullptr);
        gtk_dialog_set_alternative_button_order(GTK_DIALOG(dialog_), GTK_RESPONSE_OK,
                                                GTK_RESPONSE_CANCEL, kResponseReset,
                                                kResponsePluginDialog, -1);
        gtk_dialog_set_default_response(GTK_DIALOG(dialog_), GTK_RESPONSE_OK);
        gimp_window_set_transient(GTK_WINDOW(dialog_));

        GtkWidget* box = gtk_vbox_new(FALSE, 12);
        gtk_container_set_border_width(GTK_CONTAINER(box), 12);
        gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog_))), box, TRUE,
                           TRUE, 0);

        preview_ = gimp_zoom_preview_new_from_drawable_id(drawable);
        gtk_box_pack_start(GTK_BOX(box), preview_, TRUE, TRUE, 0);
        g_signal_connect(preview_, "invalidated", G_CALLBACK(&Dialog::OnInvalidated), this);

        GtkWidget* table = gtk_table_new(std::size(kScales), 3, FALSE);
        gtk_table_set_col_spacings(GTK_TABLE(table), 6);
        gtk_table_set_row_spacings(GTK_TABLE(table), 6);
        gtk_box_pack_start(GTK_BOX(box), table, FALSE, FALSE, 0);
        for (size_t i = 0; i < std::size(kScales); ++i) {
            const Scale& s = kScales[i];
            // Steps of 1 and 10 with no decimals; TRUE constrains the value to min and max, which
            // leaves the two zeros after it unused.
            adjustments_[i] = GTK_ADJUSTMENT(
                gimp_scale_entry_new(GTK_TABLE(table), 0, i, s.label, kScaleWidth, kSpinWidth,
                                     params_.*s.parameter.field, s.parameter.min, s.parameter.max,
                                     1, 10, 0, TRUE, 0, 0, s.tooltip, nullptr));
            // Enter in a value's field applies, as in GIMP's own filters.
            gtk_entry_set_activates_default(GTK_ENTRY(GIMP_SCALE_ENTRY_SPINBUTTON(adjustments_[i])),
                                            TRUE);
            g_signal_connect(adjustments_[i], "value-changed", G_CALLBACK(&Dialog::OnChanged),
                             this);
        }

        GtkWidget* frame = gimp_frame_new("Channels");
        gtk_box_pack_start(GTK_BOX(box), frame, FALSE, FALSE, 0);
        // Four by four holds the colour headings and the row names around the nine switches, with
        // the top left cell empty; hence the + 1 offsets below.
        GtkWidget* grid = gtk_table_new(4, 4, TRUE);
        gtk_table_set_col_spacings(GTK_TABLE(grid), 6);
        gtk_container_add(GTK_CONTAINER(frame), grid);
        for (int column = 0; column < 3; ++column)
            gtk_table_attach_defaults(GTK_TABLE(grid), gtk_label_new(kColours[column]), column + 1,
                                      column + 2, 0, 1);
        for (int row = 0; row < 3; ++row) {
            GtkWidget* name = gtk_label_new(kRows[row]);
            gtk_misc_set_alignment(GTK_MISC(name), 0.0, 0.5);
            gtk_table_attach_defaults(GTK_TABLE(grid), name, 0, 1, row + 1, row + 2);
            for (int column = 0; column < 3; ++column) {
                GtkWidget* toggle = gtk_check_button_new();
                gtk_widget_set_tooltip_text(
                    toggle, (std::string(kRows[row]) + " of " + kColours[column]).c_str());
                GtkWidget* centred = gtk_alignment_new(0.5, 0.5, 0, 0);
                gtk_container_add(GTK_CONTAINER(centred), toggle);
                gtk_table_attach_defaults(GTK_TABLE(grid), centred, column + 1, column + 2, row + 1,
                                          row + 2);
                toggles_[row][column] = GTK_TOGGLE_BUTTON(toggle);
                g_signal_connect(toggle, "toggled", G_CALLBACK(&Dialog::OnChanged), this);
            }
        }
        // Comes after all the widgets are made, since Show sets every adjustment and toggle and
        // its Read invalidates preview_.
        Show(params_);
        gtk_widget_show_all(box);
    }

    // Puts values into the widgets; their change handlers then read them back once.
    void Show(const ToneParams& values) {
        // values may be params_ itself, as in Build's call. The setters below can emit change
        // signals, and an unguarded OnChanged would run Read halfway, overwriting values not yet
        // shown with the state of widgets not yet set.
        showing_ = true;
        for (size_t i = 0; i < std::size(kScales); ++i)
            gtk_adjustment_set_value(adjustments_[i], values.*kScales[i].parameter.field);
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
                gtk_toggle_button_set_active(toggles_[row][column],
                                             (values.selector & kChannelBits[row][column]) != 0);
        showing_ = false;
        // Called directly, so that params_ is filled even if no widget changed, and the preview is
        // invalidated once instead of up to twelve times (three scales, nine switches).
        Read();
    }

    void Read() {
        for (size_t i = 0; i < std::size(kScales); ++i)
            params_.*kScales[i].parameter.field =
                static_cast<int32_t>(gtk_adjustment_get_value(adjustments_[i]));
        // Rebuilt from zero, so that a switch turned off loses its bit; bits outside the nine in
        // kChannelBits are not kept.
        params_.selector = 0;
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
                if (gtk_toggle_button_get_active(toggles_[row][column]))
                    params_.selector |= kChannelBits[row][column];
        gimp_preview_invalidate(GIMP_PREVIEW(preview_));
    }

    // The dialog steps aside while the plug-in's own is open, and comes back if that one is
    // cancelled; what the plug-in's dialog applied is applied.
    bool AskPlugin() {
        gtk_widget_hide(dialog_);
        // The hook works on a copy, so that a cancelled plug-in dialog leaves params_ matching the
        // widgets.
        ToneParams asked = params_;
        const Adjusted answer = hooks_.pluginDialog(asked);
        if (answer == Adjusted::done) {
            // The widgets keep their old values: Run returns apply at once and this dialog is not
            // shown again.
            params_ = asked;
            return true;
        }
        gtk_widget_show(dialog_);
        return false;
    }

    static void OnChanged(GtkWidget*, Dialog* self) {
        if (!self->showing_) self->Read();
    }

    static void OnInvalidated(GimpPreview* preview, Dialog* self) {
        DrawZoomPreview(
            preview, self->dialog_,
            [self](const PixelView& view) { self->hooks_.preview(view, self->params_); },
            self->failure_);
    }

    ToneParams& params_;
    const DialogHooks& hooks_;
    GtkWidget* dialog_ = nullptr;
    GtkWidget* preview_ = nullptr;
    std::array<GtkAdjustment*, std::size(kScales)> adjustments_{};
    GtkToggleButton* toggles_[3][3] = {};
    bool showing_ = false;
    std::exception_ptr failure_;
};

}  // namespace

DialogAnswer RunNativeDialog(gint32 drawable, ToneParams& params, const DialogHooks& hooks) {
    // Initialises GTK, so it has to come before the first widget is made.
    gimp_ui_init("bcg-gimp", TRUE);
    // Dialog writes into edited at each change, so params stay untouched on cancel and when an
    // exception passes through.
    ToneParams edited = params;
    Dialog dialog(drawable, edited, hooks);
    const DialogAnswer answer = dialog.Run();
    if (answer == DialogAnswer::apply) params = edited;
    return answer;
}

}  // namespace bridge
