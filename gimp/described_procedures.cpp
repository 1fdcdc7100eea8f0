/*
 * Loads the plug-ins that describe themselves, registers them with GIMP and runs the one a call
 * names. Registration and calls both go through FindDescribed, so a call searches the folders
 * afresh and finds its plug-in by the procedure name alone. The values come from the script or
 * from the last interactive call, and AdjustDescribed lets the dialog change them, reads the
 * pixels, runs Filter and merges the result. Filter also computes the dialog's preview. Errors
 * travel as exceptions up to RunDescribedProcedure, which turns them into a GIMP status and
 * message.
 */
#include "described_procedures.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include <bcgfilter/contract/range_message.h>
#include <bcgfilter/contract/tree_keys.h>
#include <bcgfilter/hostkit/pin_writer.h>
#include <bcgfilter/hostkit/plugin_search.h>
#include <bcgfilter/settings/utf8.h>
#include "adjust_drawable.h"
#include "described_dialog.h"
#include "plugin_path.h"

namespace bridge {
namespace {

namespace fs = std::filesystem;
namespace keys = FilterSpace::keys;
using hostkit::FilterDescription;

constexpr const char* kMenuPath = "<Image>/Filters/bcgfilter";
constexpr int kFirstArgument = 3;  // after run mode, image and drawable

// Only a leading "lib" is dropped, letters are lowered, and each byte that is neither letter nor
// digit becomes a dash: libSoft_Blur2.so gives plug-in-bcg-soft-blur2. Registration and lookup
// must both build the name here, or a call would not find its plug-in.
std::string ProcedureName(const fs::path& library) {
    std::string stem = library.stem().string();
    if (stem.starts_with("lib")) stem.erase(0, 3);
    std::string name = "plug-in-bcg-";
    for (const char c : stem)
        name +=
            std::isalnum(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(c)) : '-';
    return name;
}

// Owns the loaded plug-in. Moving a Found moves the pointer alone, so the Plugin object keeps its
// address and references into it stay good.
struct Found {
    std::string procedure;
    std::unique_ptr<hostkit::Plugin> plugin;
};

// The described plug-ins of the search, without the tone procedure's own and without any that
// cannot be loaded (they are the tone procedure's or no filter's business).
std::vector<Found> FindDescribed() {
    std::error_code ec;
    // Links and relative parts are resolved on both sides of the comparison below, so the tone
    // library is recognised under another spelling of its path. With ec, a failure gives an empty
    // path instead of an exception.
    const fs::path tone = fs::weakly_canonical(DefaultFilterPath(), ec);
    std::vector<Found> found;
    for (const fs::path& library :
         hostkit::FindPlugins(hostkit::PluginSearchFolders(BridgeFolders()))) {
        if (fs::weakly_canonical(library, ec) == tone) continue;
        // The try stands inside the loop so that a library that fails with HostError drops out
        // alone and the search goes on.
        try {
            auto plugin = std::make_unique<hostkit::Plugin>(library.string(), "bcg-gimp");
            if (plugin->Description()) found.push_back({ProcedureName(library), std::move(plugin)});
        } catch (const hostkit::HostError&) {
        }
    }
    return found;
}

void Install(const Found& f) {
    const FilterDescription& d = *f.plugin->Description();
    // These strings own the text that the GimpParamDef entries point to, so they must live until
    // gimp_install_procedure has returned.
    std::vector<std::string> names, blurbs;
    for (const hostkit::ParameterDescription& p : d.parameters) {
        std::string name = p.key;
        // The lowered key serves only as the argument's name in GIMP; Filter sets its values under
        // the key as described. The lambda takes unsigned char because tolower is undefined for
        // negative values.
        std::ranges::transform(name, name.begin(), [](unsigned char c) { return std::tolower(c); });
        names.push_back(name);
        // A label "Radius" with the description "Reach in pixels" and the range 0 to 50 reads
        // "Radius: Reach in pixels (0 to 50)".
        blurbs.push_back(p.label + ": " + p.description + " (" + std::to_string(p.minimum) +
                         " to " + std::to_string(p.maximum) + ")");
    }
    std::vector<GimpParamDef> params = {
        {GIMP_PDB_INT32, const_cast<gchar*>("run-mode"),
         const_cast<gchar*>("The run mode { RUN-INTERACTIVE (0), RUN-NONINTERACTIVE (1) }")},
        {GIMP_PDB_IMAGE, const_cast<gchar*>("image"), const_cast<gchar*>("Input image")},
        {GIMP_PDB_DRAWABLE, const_cast<gchar*>("drawable"),
         const_cast<gchar*>("Drawable to filter: RGB, RGBA, grey or grey with alpha, 8-bit")}};
    // Pointers are taken only now that both vectors have stopped growing. Growth would move the
    // strings, and a short string's characters move with it, leaving earlier pointers dangling.
    for (size_t i = 0; i < names.size(); ++i)
        params.push_back({GIMP_PDB_INT32, names[i].data(), blurbs[i].data()});
    const std::string label = f.plugin->Name() + "...";
    const std::string blurb = f.plugin->Name() + " (" + f.plugin->GroupName() +
                              "), a bcgfilter plug-in: " + f.plugin->Path();
    // The type list leaves out indexed drawables, and the stars admit alpha. The arguments are the
    // three fixed ones and then the parameters in the description's order, which ReadArguments
    // relies on.
    gimp_install_procedure(f.procedure.c_str(), blurb.c_str(), blurb.c_str(),
                           "bcgfilter developers", "bcgfilter developers", "2024", label.c_str(),
                           "RGB*, GRAY*", GIMP_PLUGIN, static_cast<gint>(params.size()), 0,
                           params.data(), nullptr);
    gimp_plugin_menu_register(f.procedure.c_str(), kMenuPath);
}

// The match is moved out before the temporary vector dies, and the other plug-ins are released
// with it. If two libraries yield the same name, the first in search order wins. Nothing is
// returned when the library has gone since GIMP registered it.
std::optional<Found> FindProcedure(const std::string& name) {
    for (Found& f : FindDescribed())
        if (f.procedure == name) return std::move(f);
    return std::nullopt;
}

// A script's values, checked in the filter's own words.
std::vector<int32_t> ReadArguments(const Found& f, gint nparams, const GimpParam* param) {
    const FilterDescription& d = *f.plugin->Description();
    const gint wanted = kFirstArgument + static_cast<gint>(d.parameters.size());
    // The count is checked before the loop indexes param: a filter with two parameters needs
    // exactly 5 arguments, the last of them at index 4.
    if (nparams != wanted)
        throw BridgeError(f.procedure + " takes " + std::to_string(wanted) + " arguments, not " +
                          std::to_string(nparams));
    std::vector<int32_t> values;
    for (size_t i = 0; i < d.parameters.size(); ++i) {
        const hostkit::ParameterDescription& p = d.parameters[i];
        const int32_t value = param[kFirstArgument + i].data.d_int32;
        // A value out of range ends the call; it is not clamped, so a script never gets a result
        // for a value it did not pass.
        if (!p.Accepts(value))
            throw BridgeError(FilterSpace::OutOfRangeMessage(p.key, value, p.minimum, p.maximum));
        values.push_back(value);
    }
    return values;
}

// The values GIMP kept from the last interactive call, or the defaults.
std::vector<int32_t> LastValues(const Found& f) {
    const FilterDescription& d = *f.plugin->Description();
    std::vector<int32_t> values;
    for (const hostkit::ParameterDescription& p : d.parameters)
        values.push_back(p.defaultValue);
    // gimp_get_data copies the whole stored block without being told the room there is, so its
    // size must match first. For three parameters that is 12 bytes; a block of another size, or
    // none, leaves the defaults.
    if (gimp_get_data_size(f.procedure.c_str()) ==
        static_cast<gint>(values.size() * sizeof(int32_t)))
        gimp_get_data(f.procedure.c_str(), values.data());
    // A block of the right size can still hold values that the present ranges refuse. Each such
    // value falls back to its default alone, and the others are kept.
    for (size_t i = 0; i < values.size(); ++i)
        if (!d.parameters[i].Accepts(values[i])) values[i] = d.parameters[i].defaultValue;
    return values;
}

// Runs the filter over pixels of the drawable's format in place. GIMP holds colour red first:
// a filter that wants blue first gets the bytes exchanged and back, one whose colour bytes
// differ only by its switches gets them exchanged in its channel sets.
Adjusted Filter(const hostkit::Plugin& plugin, const PixelView& view,
                const std::vector<int32_t>& values, const DrawablePixels::Progress& progress) {
    const FilterDescription& d = *plugin.Description();
    const bool colour = view.bytes >= 3;
    const bool exchange = colour && d.byteOrder == hostkit::ByteOrder::blueFirst;
    // The exchange comes before PluginImage is built on the view, so that the filter's input
    // already has blue first. Grey has nothing to exchange.
    if (exchange) ExchangeRedAndBlue(view);
    PluginImage image(view);
    // The output starts as the input (what the filter leaves alone stays) and is an image of its
    // own, as a filter reading around its pixels needs.
    const int64_t stride = int64_t{view.width} * image.Channels();
    std::vector<uint8_t> output(image.Data(), image.Data() + stride * view.height);
    xml_node tree;
    // Both pins get their buffers by address, so neither buffer may be resized or freed until the
    // run below has ended.
    hostkit::AddPinDescription(tree, keys::kInputImage0, view.width, view.height, stride,
                               image.Channels(), image.Data());
    hostkit::AddPinDescription(tree, keys::kOutputImage0, view.width, view.height, stride,
                               image.Channels(), output.data());
    // Values and parameters are paired by index, so values must keep the description's order and
    // be no longer than it.
    for (size_t i = 0; i < values.size(); ++i) {
        const std::string& key = d.parameters[i].key;
        tree.XmlSetChildValueByName(FilterSpace::FromUtf8(key),
                                    colour ? d.RedFirstValue(key, values[i]) : values[i]);
    }
    const auto completed = plugin.CreateFilterSettings(tree, true);
    completed->XmlSetChildValueByName(keys::kVeloxEnabled, 1);
    // An empty progress, as the preview passes, tests false and selects the plain run.
    const Adjusted outcome =
        progress ? RunWithProgress(plugin, *completed, progress) : Run(plugin, *completed);
    // Only a finished run reaches the view; a stopped one leaves its pixels as they came.
    if (outcome == Adjusted::done) {
        std::copy(output.begin(), output.end(), image.Data());
        image.WriteBack();
    }
    // Done for a stopped run too, so that the caller gets red first again with either outcome.
    if (exchange) ExchangeRedAndBlue(view);
    return outcome;
}

// The selection box with the pixels the filter reads around it: its reach each way, or the
// whole drawable for a filter of the whole image. Merging the shadow through the selection
// keeps what lies outside it.
Box AreaRead(gint32 drawable, const Box& box, const FilterDescription& d,
             const std::vector<int32_t>& values) {
    const gint width = gimp_drawable_width(drawable), height = gimp_drawable_height(drawable);
    if (d.kind == hostkit::FilterKind::wholeImage) return {0, 0, width, height};
    int reach = 0;
    // The reach is the value of the parameter that the description names as reach key, with
    // negatives taken as 0. Without such a parameter, or for other kinds of filter, it stays 0 and
    // the box is read as it is.
    if (d.kind == hostkit::FilterKind::neighbourhood)
        for (size_t i = 0; i < values.size(); ++i)
            if (&d.parameters[i] == d.Find(d.reachKey)) reach = std::max(values[i], 0);
    // The widened box is cut at the drawable's edges. With a width of 100, a box from 10 to 60 and
    // a reach of 20, the columns would run from -10 to 80 and become 0 to 80.
    const int x0 = std::max(box.x - reach, 0), y0 = std::max(box.y - reach, 0);
    const int x1 = std::min(box.x + box.width + reach, width);
    const int y1 = std::min(box.y + box.height + reach, height);
    return {x0, y0, x1 - x0, y1 - y0};
}

// The format and the selection are checked before the dialog opens, so an unsuitable image is
// refused at once. The dialog's changes go back to the caller through values, to be stored.
Adjusted AdjustDescribed(const Found& f, GimpRunMode mode, gint32 image, gint32 drawable,
                         std::vector<int32_t>& values) {
    const Babl* format = AdjustableFormat(image, drawable);
    Box box;
    if (!SelectionBox(drawable, box)) return Adjusted::done;
    const FilterDescription& d = *f.plugin->Description();
    if (mode == GIMP_RUN_INTERACTIVE) {
        // The hook filters the dialog's own preview pixels with the values it passes, and does not
        // touch the drawable.
        const PreviewHook preview = [&](const PixelView& view, const std::vector<int32_t>& v) {
            Filter(*f.plugin, view, v, {});
        };
        if (!RunDescribedDialog(drawable, f.plugin->Name().c_str(), f.procedure.c_str(), d, values,
                                preview))
            return Adjusted::stopped;
    }
    // Maps the 0 to 1 of one stage onto its share of the bar: halfway through the filter's stage,
    // 0.45 + 0.5 * 0.1 gives 0.5.
    const auto stretch = [](double from, double to) {
        return [=](double done) { gimp_progress_update(from + done * (to - from)); };
    };
    gimp_progress_init(f.plugin->Name().c_str());
    // Read after the dialog, because the area depends on the reach chosen there.
    const DrawablePixels pixels(drawable, format, AreaRead(drawable, box, d, values),
                                stretch(0.0, 0.45));
    // Returning before the shadow is written leaves the drawable unchanged on a stop.
    if (Filter(*f.plugin, pixels.View(), values, stretch(0.45, 0.55)) == Adjusted::stopped)
        return Adjusted::stopped;
    pixels.WriteShadow(stretch(0.55, 1.0));
    // TRUE makes the merge an undo step. The update after it needs the selection's box alone, even
    // if a larger area was written, since the merge changes nothing outside the selection.
    gimp_drawable_merge_shadow(drawable, TRUE);
    gimp_drawable_update(drawable, box.x, box.y, box.width, box.height);
    return Adjusted::done;
}

}  // namespace

void InstallDescribedProcedures() {
    for (const Found& f : FindDescribed())
        Install(f);
}

// Judges by the prefix alone, without a search, so a procedure whose library has gone still
// arrives at RunDescribedProcedure and gets its error there. The tone procedure shares the prefix
// and must be excluded by name.
bool IsDescribedProcedure(const std::string& name) {
    return name.starts_with("plug-in-bcg-") && name != "plug-in-bcg-adjust";
}

void RunDescribedProcedure(const std::string& name, gint nparams, const GimpParam* param,
                           gint* nreturn_vals, GimpParam** return_vals) {
    // Static, because GIMP reads the results after the function has returned; the same holds for
    // the error text, which results[1] only points to.
    static GimpParam results[2];
    static std::string error;
    *return_vals = results;
    *nreturn_vals = 1;
    results[0].type = GIMP_PDB_STATUS;
    results[0].data.d_status = GIMP_PDB_SUCCESS;
    const auto fail = [&](GimpPDBStatusType status, std::string reason) {
        // The text is stored first, as the pointer taken below must be to its final place.
        error = std::move(reason);
        results[0].data.d_status = status;
        results[1].type = GIMP_PDB_STRING;
        results[1].data.d_string = error.data();
        *nreturn_vals = 2;
    };
    const auto mode = static_cast<GimpRunMode>(param[0].data.d_int32);
    try {
        const std::optional<Found> f = FindProcedure(name);
        if (!f) return fail(GIMP_PDB_CALLING_ERROR, name + ": its filter is no longer found");
        std::vector<int32_t> values;
        // This inner try sets bad arguments apart as a calling error; a BridgeError from the work
        // below is an execution error.
        try {
            values = mode == GIMP_RUN_NONINTERACTIVE ? ReadArguments(*f, nparams, param)
                                                     : LastValues(*f);
        } catch (const BridgeError& e) {
            return fail(GIMP_PDB_CALLING_ERROR, e.Reason());
        }
        if (AdjustDescribed(*f, mode, param[1].data.d_image, param[2].data.d_drawable, values) ==
            Adjusted::stopped) {
            // A cancel carries no message, and returning here keeps the values from being stored.
            results[0].data.d_status = GIMP_PDB_CANCEL;
            return;
        }
        // The name is the key under which LastValues looks. Scripts and repeated calls store
        // nothing, so the user's last choice in the dialog stands.
        if (mode == GIMP_RUN_INTERACTIVE)
            gimp_set_data(name.c_str(), values.data(), values.size() * sizeof(int32_t));
        if (mode != GIMP_RUN_NONINTERACTIVE) gimp_displays_flush();
    } catch (const BridgeError& e) {
        fail(GIMP_PDB_EXECUTION_ERROR, e.Reason());
    } catch (const std::exception& e) {
        // Exceptions are turned into a status here because the caller is libgimp's C code, which
        // cannot handle them.
        fail(GIMP_PDB_EXECUTION_ERROR, e.what());
    }
}

}  // namespace bridge
