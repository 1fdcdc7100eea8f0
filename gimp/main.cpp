// bcg-gimp: the plug-in as a GIMP 2.10 procedure, plug-in-bcg-adjust, under Colors; and every
// other described filter it finds as a procedure of its own (described_procedures.h).
//
// Interactive calls show GIMP's kind of dialog (from which the plug-in's own is one button
// away) and store what was applied; "repeat last" runs silently on the stored values, "re-show
// last" opens the dialog on them; scripts pass the parameters, which are checked against the
// plug-in's ranges. Cancelling, in either dialog, ends the call with GIMP's cancel status and
// no message, as does a run that the plug-in reports stopped.
#include <libgimp/gimp.h>

#include <exception>
#include <string>

#include <bcgfilter/hostkit/plugin_search.h>
#include "adjust_drawable.h"
#include "curves_route.h"
#include "described_procedures.h"
#include "native_dialog.h"
#include "plugin_path.h"

namespace {

using bridge::Adjusted;
using bridge::ToneParams;

constexpr const char* kProcedure = "plug-in-bcg-adjust";
constexpr const char* kHelpDomain = "bcg-gimp";
// GIMP 2.10 lets a plug-in add items only at the end of a menu or of one of its placeholders.
// The tone tools of Colors (Brightness-Contrast, Levels, Curves) are in none; the nearest
// place is the Invert group, right below them after one separator.
constexpr const char* kMenuPath = "<Image>/Colors/Invert";

// The procedure's arguments, in the order of kToneParameters.
constexpr const char* kArgumentNames[] = {"brightness", "contrast", "gamma", "selector"};
constexpr int kFirstArgument = 3;  // after run mode, image and drawable

void Query() {
    static const GimpParamDef params[] = {
        {GIMP_PDB_INT32, const_cast<gchar*>("run-mode"),
         const_cast<gchar*>("The run mode { RUN-INTERACTIVE (0), RUN-NONINTERACTIVE (1) }")},
        {GIMP_PDB_IMAGE, const_cast<gchar*>("image"), const_cast<gchar*>("Input image")},
        {GIMP_PDB_DRAWABLE, const_cast<gchar*>("drawable"),
         const_cast<gchar*>("Drawable to adjust: RGB, RGBA, grey or grey with alpha, 8-bit")},
        {GIMP_PDB_INT32, const_cast<gchar*>("brightness"),
         const_cast<gchar*>("Brightness shift (-255 to 255)")},
        {GIMP_PDB_INT32, const_cast<gchar*>("contrast"),
         const_cast<gchar*>("Contrast around mid-grey (-127 to 127)")},
        {GIMP_PDB_INT32, const_cast<gchar*>("gamma"), const_cast<gchar*>("Gamma (-100 to 100)")},
        {GIMP_PDB_INT32, const_cast<gchar*>("selector"),
         const_cast<gchar*>("Channels each adjustment acts on (0 to 511): brightness red 256, "
                            "green 128, blue 64; contrast 32, 16, 8; gamma 4, 2, 1")},
    };
    gimp_install_procedure(
        kProcedure, "Adjust brightness, contrast and gamma per colour channel",
        "Shifts brightness, spreads or flattens contrast around mid-grey and bends the tones "
        "with gamma, each on the red, green and blue channels the selector names. Works on 8-bit "
        "RGB and grey drawables, with or without alpha (which is kept), through the selection.",
        "bcgfilter developers", "bcgfilter developers", "2024", "Brightness-Contrast-_Gamma...",
        "RGB*, GRAY*", GIMP_PLUGIN, G_N_ELEMENTS(params), 0, params, nullptr);
    gimp_plugin_menu_register(kProcedure, kMenuPath);
    // The dialog's Help button opens the page installed beside the bridge.
    const std::string help = "file://" + (hostkit::ProgramFolder() / "help").string();
    gimp_plugin_help_register(kHelpDomain, help.c_str());
    bridge::InstallDescribedProcedures();
}

// The problem with a script's arguments, or empty when they are sound.
std::string ReadArguments(gint nparams, const GimpParam* param, ToneParams& params) {
    if (nparams != kFirstArgument + static_cast<gint>(std::size(kArgumentNames)))
        return std::string(kProcedure) + " takes 7 arguments, not " + std::to_string(nparams);
    for (size_t i = 0; i < std::size(kArgumentNames); ++i) {
        const FilterSpace::ToneParameter& a = FilterSpace::kToneParameters[i];
        const int32_t value = param[kFirstArgument + i].data.d_int32;
        if (value < a.min || value > a.max)
            return std::string(kArgumentNames[i]) + " " + std::to_string(value) +
                   " is out of range (" + std::to_string(a.min) + " to " + std::to_string(a.max) +
                   ")";
        params.*a.field = value;
    }
    return {};
}

// The bridge uses GEGL for buffers alone, read and written in the drawable's own format. Left to
// itself, GEGL's start would cost every call half a second: it loads all of its operation
// modules, and babl reads the conversion cache of the whole GIMP session (each of its entries
// rebuilt at once). So no module is loaded, and babl keeps a cache of the bridge's own in the
// user's cache folder.
void StartGegl() {
    g_setenv("GEGL_PATH", "", TRUE);
    const std::string cache = std::string(g_get_user_cache_dir()) + "/bcg-gimp";
    g_setenv("XDG_CACHE_HOME", cache.c_str(), TRUE);
    gegl_init(nullptr, nullptr);
}

// One call on the drawable: in interactive mode through the dialog, which may change params.
// Without given params (no stored last values) the plug-in's defaults stand in.
Adjusted Adjust(GimpRunMode mode, gint32 image, gint32 drawable, bool given, ToneParams& params) {
    using namespace bridge;
    const Adjuster adjuster;
    const ToneParams defaults = adjuster.Defaults();
    if (!given) params = defaults;
    const auto adjust = [&](const PixelView& view) { adjuster.Adjust(view, params); };
    // What GIMP's curves apply without a selection needs no pixels here, nor GEGL, which takes
    // a tenth of a call to start (a selection's softness is read through GEGL).
    if (mode != GIMP_RUN_INTERACTIVE && gimp_selection_is_empty(image) &&
        ApplyThroughCurves(image, drawable, adjust))
        return Adjusted::done;
    StartGegl();
    const Babl* format = AdjustableFormat(image, drawable);
    Box box;
    if (!SelectionBox(drawable, box)) return Adjusted::done;
    if (mode != GIMP_RUN_INTERACTIVE && ApplyThroughCurves(image, drawable, adjust))
        return Adjusted::done;
    if (mode == GIMP_RUN_INTERACTIVE) {
        const DialogHooks hooks{
            defaults,
            [&](const PixelView& view, const ToneParams& values) { adjuster.Adjust(view, values); },
            [&](ToneParams& values) {
                const DrawablePixels pixels(drawable, format, box);
                return adjuster.AskPlugin(pixels.View(), values);
            }};
        if (RunNativeDialog(drawable, params, hooks) == DialogAnswer::cancel)
            return Adjusted::stopped;
        if (ApplyThroughCurves(image, drawable, adjust)) return Adjusted::done;
    }
    return AdjustDrawable(adjuster, drawable, format, box, params);
}

void Run(const gchar* name, gint nparams, const GimpParam* param, gint* nreturn_vals,
         GimpParam** return_vals) {
    if (bridge::IsDescribedProcedure(name)) {
        StartGegl();
        return bridge::RunDescribedProcedure(name, nparams, param, nreturn_vals, return_vals);
    }
    static GimpParam values[2];
    static std::string error;
    *return_vals = values;
    *nreturn_vals = 1;
    values[0].type = GIMP_PDB_STATUS;
    values[0].data.d_status = GIMP_PDB_SUCCESS;
    const auto fail = [&](GimpPDBStatusType status, std::string reason) {
        error = std::move(reason);
        values[0].data.d_status = status;
        values[1].type = GIMP_PDB_STRING;
        values[1].data.d_string = error.data();
        *nreturn_vals = 2;
    };

    const auto mode = static_cast<GimpRunMode>(param[0].data.d_int32);
    ToneParams params;
    bool given = true;
    if (mode == GIMP_RUN_NONINTERACTIVE) {
        if (std::string problem = ReadArguments(nparams, param, params); !problem.empty())
            return fail(GIMP_PDB_CALLING_ERROR, std::move(problem));
    } else {
        given = gimp_get_data(kProcedure, &params);
    }

    try {
        const Adjusted adjusted =
            Adjust(mode, param[1].data.d_image, param[2].data.d_drawable, given, params);
        if (adjusted == Adjusted::stopped) {
            values[0].data.d_status = GIMP_PDB_CANCEL;
            return;
        }
        if (mode == GIMP_RUN_INTERACTIVE) gimp_set_data(kProcedure, &params, sizeof params);
        if (mode != GIMP_RUN_NONINTERACTIVE) gimp_displays_flush();
    } catch (const bridge::BridgeError& e) {
        // GIMP shows the reason in its message console, to users and scripts alike.
        fail(GIMP_PDB_EXECUTION_ERROR, e.Reason().c_str());
    } catch (const std::exception& e) {
        fail(GIMP_PDB_EXECUTION_ERROR, e.what());
    }
}

}  // namespace

const GimpPlugInInfo PLUG_IN_INFO = {nullptr, nullptr, Query, Run};

MAIN()
