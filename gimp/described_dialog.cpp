/*
 * Shows a modal GTK dialog built at run time from a filter's description: a zoom preview above one
 * control per parameter. Widget changes run through OnChanged to Read, which gathers every control
 * into the value list and invalidates the preview; the preview's signal then draws through the
 * caller's hook with those values. Show goes the other way, from values to widgets, at the start
 * and on Reset. The value list is a copy that reaches the caller only on OK.
 */
#include "described_dialog.h"

#include <libgimp/gimpui.h>

#include <exception>
#include <string>

#include "zoom_preview.h"

namespace bridge {
namespace {

using hostkit::ParameterType;

constexpr int kScaleWidth = 300;
constexpr int kSpinWidth = 6;
// Positive, because GTK's predefined responses are negative, so Reset can't be mistaken for OK,
// Cancel or a closed window.
enum Response { kResponseReset = 1 };

// Holds references to the description, the values and the hook, so all three must outlive it. The
// values need one entry per parameter, since they are indexed without a check. It can't be copied:
// the signal handlers keep its address, and the destructor destroys the widget.
class Dialog {
public:
    Dialog(gint32 drawable, const char* title, const char* help_id,
           const hostkit::FilterDescription& description, std::vector<int32_t>& values,
           const PreviewHook& preview)
        : description_(description), values_(values), preview_hook_(preview) {
        Build(drawable, title, help_id);
    }
    ~Dialog() { gtk_widget_destroy(dialog_); }
    Dialog(const Dialog&) = delete;
    Dialog& operator=(const Dialog&) = delete;

    bool Run() {
        gtk_widget_show(dialog_);
        for (;;) {
            const gint response = gimp_dialog_run(GIMP_DIALOG(dialog_));
            // Looked at before the response, so a preview that failed ends the dialog with its
            // exception even if the user pressed OK.
            if (failure_) std::rethrow_exception(failure_);
            // Reset alone keeps the loop going; Cancel and closing the window both return false.
            if (response != kResponseReset) return response == GTK_RESPONSE_OK;
            std::vector<int32_t> defaults;
            for (const auto& p : description_.parameters)
                defaults.push_back(p.defaultValue);
            Show(defaults);
        }
    }

private:
    struct Control {
        GtkAdjustment* adjustment = nullptr;
        std::vector<GtkToggleButton*> toggles;  // one, or one per switch
    };

    void Build(gint32 drawable, const char* title, const char* help_id) {
        dialog_ = gimp_dialog_new(title, help_id, nullptr, GtkDialogFlags(0),
                                  gimp_standard_help_func, help_id, "_Reset", kResponseReset,
                                  "_Cancel", GTK_RESPONSE_CANCEL, "_OK", GTK_RESPONSE_OK, nullptr);
        gtk_dialog_set_alternative_button_order(GTK_DIALOG(dialog_), GTK_RESPONSE_OK,
                                                GTK_RESPONSE_CANCEL, kResponseReset, -1);
        gtk_dialog_set_default_response(GTK_DIALOG(dialog_), GTK_RESPONSE_OK);
        gimp_window_set_transient(GTK_WINDOW(dialog_));
        GtkWidget* box = gtk_vbox_new(FALSE, 12);
        gtk_container_set_border_width(GTK_CONTAINER(box), 12);
        gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog_))), box, TRUE,
                           TRUE, 0);
        // Must exist before Show is called below, because Read ends by invalidating it.
        preview_ = gimp_zoom_preview_new_from_drawable_id(drawable);
        gtk_box_pack_start(GTK_BOX(box), preview_, TRUE, TRUE, 0);
        g_signal_connect(preview_, "invalidated", G_CALLBACK(&Dialog::OnInvalidated), this);
        // Row i belongs to parameter i, but only integer parameters use theirs; check buttons go
        // into the box below, so they follow the sliders whatever the parameters' order.
        GtkWidget* table = gtk_table_new(description_.parameters.size(), 3, FALSE);
        gtk_table_set_col_spacings(GTK_TABLE(table), 6);
        gtk_table_set_row_spacings(GTK_TABLE(table), 6);
        gtk_box_pack_start(GTK_BOX(box), table, FALSE, FALSE, 0);
        // Sized once, before AddControl takes references to its elements.
        controls_.resize(description_.parameters.size());
        for (size_t i = 0; i < controls_.size(); ++i)
            AddControl(GTK_TABLE(table), box, i);
        Show(values_);
        gtk_widget_show_all(box);
        // The keyboard starts in the first value, as in GIMP's own filters.
        if (!controls_.empty() && controls_[0].adjustment)
            gtk_widget_grab_focus(GTK_WIDGET(GIMP_SCALE_ENTRY_SPINBUTTON(controls_[0].adjustment)));
    }

    void AddControl(GtkTable* table, GtkWidget* box, size_t i) {
        const hostkit::ParameterDescription& p = description_.parameters[i];
        Control& c = controls_[i];
        const std::string label = p.label + ":";
        if (p.type == ParameterType::integer) {
            c.adjustment = GTK_ADJUSTMENT(
                gimp_scale_entry_new(table, 0, static_cast<int>(i), label.c_str(), kScaleWidth,
                                     kSpinWidth, values_[i], p.minimum, p.maximum, p.step,
                                     p.step * 10, 0, TRUE, 0, 0, p.description.c_str(), nullptr));
            // Enter in the number field presses the default button, OK.
            gtk_entry_set_activates_default(GTK_ENTRY(GIMP_SCALE_ENTRY_SPINBUTTON(c.adjustment)),
                                            TRUE);
            g_signal_connect(c.adjustment, "value-changed", G_CALLBACK(&Dialog::OnChanged), this);
            return;
        }
        GtkWidget* holder = box;
        if (p.type == ParameterType::channelSet) {
            GtkWidget* frame = gimp_frame_new(p.label.c_str());
            gtk_widget_set_tooltip_text(frame, p.description.c_str());
            holder = gtk_hbox_new(FALSE, 6);
            gtk_container_add(GTK_CONTAINER(frame), holder);
            gtk_box_pack_start(GTK_BOX(box), frame, FALSE, FALSE, 0);
        }
        // A channel set gets a check button for each switch, within its frame; a parameter of
        // another non-integer type gets a single one, directly in the box.
        const size_t toggles = p.type == ParameterType::channelSet ? p.switches.size() : 1;
        for (size_t k = 0; k < toggles; ++k) {
            const std::string& text =
                p.type == ParameterType::channelSet ? p.switches[k].label : p.label;
            GtkWidget* toggle = gtk_check_button_new_with_label(text.c_str());
            gtk_widget_set_tooltip_text(toggle, p.description.c_str());
            gtk_box_pack_start(GTK_BOX(holder), toggle, FALSE, FALSE, 0);
            c.toggles.push_back(GTK_TOGGLE_BUTTON(toggle));
            g_signal_connect(toggle, "toggled", G_CALLBACK(&Dialog::OnChanged), this);
        }
    }

    // Puts values into the widgets; their change handlers then read them back once.
    void Show(const std::vector<int32_t>& values) {
        // Keeps OnChanged from calling Read halfway. Build passes values_ itself, so an early Read
        // would overwrite entries not yet shown with the state of untouched check buttons.
        showing_ = true;
        for (size_t i = 0; i < controls_.size(); ++i) {
            const hostkit::ParameterDescription& p = description_.parameters[i];
            if (controls_[i].adjustment)
                gtk_adjustment_set_value(controls_[i].adjustment, values[i]);
            for (size_t k = 0; k < controls_[i].toggles.size(); ++k) {
                const int32_t bit = p.type == ParameterType::channelSet ? p.switches[k].bit : 1;
                gtk_toggle_button_set_active(controls_[i].toggles[k], (values[i] & bit) != 0);
            }
        }
        showing_ = false;
        // Also brings the stored values in line with the widgets: a number outside the parameter's
        // range comes back clamped by its adjustment.
        Read();
    }

    void Read() {
        for (size_t i = 0; i < controls_.size(); ++i) {
            const hostkit::ParameterDescription& p = description_.parameters[i];
            if (controls_[i].adjustment) {
                values_[i] =
                    static_cast<int32_t>(gtk_adjustment_get_value(controls_[i].adjustment));
                continue;
            }
            // Rebuilt from zero, so a bit that no switch stands for is dropped. With switches of
            // bits 1, 2 and 4, the first and third being on give 1 | 4 = 5.
            values_[i] = 0;
            for (size_t k = 0; k < controls_[i].toggles.size(); ++k)
                if (gtk_toggle_button_get_active(controls_[i].toggles[k]))
                    values_[i] |= p.type == ParameterType::channelSet ? p.switches[k].bit : 1;
        }
        gimp_preview_invalidate(GIMP_PREVIEW(preview_));
    }

    static void OnChanged(GtkWidget*, Dialog* self) {
        if (!self->showing_) self->Read();
    }

    static void OnInvalidated(GimpPreview* preview, Dialog* self) {
        DrawZoomPreview(
            preview, self->dialog_,
            [self](const PixelView& view) { self->preview_hook_(view, self->values_); },
            self->failure_);
    }

    const hostkit::FilterDescription& description_;
    std::vector<int32_t>& values_;
    const PreviewHook& preview_hook_;
    GtkWidget* dialog_ = nullptr;
    GtkWidget* preview_ = nullptr;
    std::vector<Control> controls_;
    bool showing_ = false;
    // Carries an exception past GTK's C code, which it must not unwind through: DrawZoomPreview
    // gets this by reference and Run rethrows it.
    std::exception_ptr failure_;
};

}  // namespace

bool RunDescribedDialog(gint32 drawable, const char* title, const char* help_id,
                        const hostkit::FilterDescription& description, std::vector<int32_t>& values,
                        const PreviewHook& preview) {
    // Initialises GTK, so it has to come before the first widget is made.
    gimp_ui_init("bcg-gimp", TRUE);
    // The dialog edits this copy while the user tries values, so a cancel or an exception leaves
    // the caller's list as it was.
    std::vector<int32_t> edited = values;
    Dialog dialog(drawable, title, help_id, description, edited, preview);
    if (!dialog.Run()) return false;
    values = edited;
    return true;
}

}  // namespace bridge
