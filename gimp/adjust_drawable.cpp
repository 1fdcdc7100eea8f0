#include "adjust_drawable.h"

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <vector>

#include <bcgfilter/contract/tree_keys.h>
#include <bcgfilter/hostkit/mask_blend.h>
#include <bcgfilter/hostkit/pin_writer.h>
#include <bcgfilter/settings/utf8.h>

namespace keys = FilterSpace::keys;

namespace bridge {

namespace {

using hostkit::SetAddress;

// The plug-in's image: one channel of grey, or three or four bytes of colour.
void AddInputPin(xml_node& root, uint8_t* data, int width, int height, int channels) {
    hostkit::AddPinDescription(root, keys::kInputImage0, width, height,
                               static_cast<int64_t>(width) * channels, channels, data);
}

// What the plug-in completes: the image, the parameters (or none, to be given its defaults),
// and "Run_Local" 1, so that it adjusts in place. The output pin is the plug-in's copy of the
// input pin. The selector is the plug-in's, naming positions 0, 1, 2 blue, green, red.
std::unique_ptr<xml_node> InitialTree(uint8_t* data, int width, int height, int channels,
                                      const ToneParams* params) {
    auto root = std::make_unique<xml_node>();
    AddInputPin(*root, data, width, height, channels);
    if (params) {
        for (const FilterSpace::ToneParameter& p : FilterSpace::kToneParameters)
            root->XmlSetChildValueByName(p.key, params->*p.field);
    }
    root->XmlSetChildValueByName(keys::kRunLocal, 1);
    return root;
}

ToneParams ParamsOf(const xml_node& tree) {
    ToneParams params;
    for (const FilterSpace::ToneParameter& p : FilterSpace::kToneParameters)
        tree.XmlGetChildValueByName(p.key, params.*p.field);
    return params;
}

}  // namespace

// Runs the filter; a run the host's abort flag ended is a stop, GIMP's cancel.
Adjusted Run(const hostkit::Plugin& filter, const xml_node& tree) {
    try {
        filter.ExecuteFilter(tree);
        return Adjusted::done;
    } catch (const BridgeError& e) {
        if (e.Stopped()) return Adjusted::stopped;
        throw;
    }
}

// Runs the filter on a thread of its own so that this one, which alone may talk to GIMP, moves
// the progress bar with the plug-in's counter of pixels done.
Adjusted RunWithProgress(const hostkit::Plugin& filter, xml_node& tree,
                         const DrawablePixels::Progress& progress) {
    int32_t processed = 0, total = 0;
    SetAddress(tree, keys::kProcessingPtr, &processed);
    SetAddress(tree, keys::kProcessingSize, &total);
    std::future<Adjusted> run = std::async(std::launch::async, [&] { return Run(filter, tree); });
    while (run.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
        const int32_t done = std::atomic_ref<int32_t>(processed).load();
        const int32_t all = std::atomic_ref<int32_t>(total).load();
        if (all > 0) progress(static_cast<double>(done) / all);
    }
    return run.get();
}

PluginImage::PluginImage(const PixelView& view)
    : view_(view), grey_(view.bytes == 2 ? TakeGrey(view) : std::vector<uint8_t>()) {}

void PluginImage::WriteBack() const {
    if (!grey_.empty()) PutGrey(grey_, view_);
}

ToneParams Adjuster::Defaults() const {
    uint8_t pixel[3] = {};
    const auto tree = filter_.CreateFilterSettings(*InitialTree(pixel, 1, 1, 3, nullptr), true);
    return ParamsOf(*tree);
}

Adjusted Adjuster::Adjust(const PixelView& view, const ToneParams& params,
                          const DrawablePixels::Progress& progress) const {
    PluginImage image(view);
    ToneParams positional = params;
    positional.selector = PositionSelector(params.selector, image.Channels());
    const auto completed = filter_.CreateFilterSettings(
        *InitialTree(image.Data(), view.width, view.height, image.Channels(), &positional), true);
    xml_node& tree = *completed;
    tree.XmlSetChildValueByName(keys::kVeloxEnabled, 1);
    const Adjusted outcome =
        progress ? RunWithProgress(filter_, tree, progress) : Run(filter_, tree);
    if (outcome == Adjusted::stopped) return Adjusted::stopped;
    image.WriteBack();
    if (progress) progress(1.0);
    return Adjusted::done;
}

Adjusted Adjuster::AskPlugin(const PixelView& view, ToneParams& params) const {
    // The plug-in's dialog shows positions 0, 1, 2 as blue, green, red: in that order its
    // selector names the colours the bridge's does.
    ExchangeRedAndBlue(view);
    PluginImage image(view);
    const auto completed = filter_.CreateFilterSettings(
        *InitialTree(image.Data(), view.width, view.height, image.Channels(), &params), false);
    ExchangeRedAndBlue(view);
    if (!completed) return Adjusted::stopped;
    params = ParamsOf(*completed);
    return Adjusted::done;
}

namespace {

// The adjusted view blended into the original by the selection's values, as every host blends
// a soft mask.
void BlendBySelection(const std::vector<uint8_t>& original, const PixelView& adjusted,
                      const std::vector<uint8_t>& selection) {
    const size_t row = static_cast<size_t>(adjusted.width) * adjusted.bytes;
    for (int y = 0; y < adjusted.height; ++y) {
        uint8_t* pixels = adjusted.data + y * row;
        hostkit::BlendRow(original.data() + y * row, pixels,
                          selection.data() + static_cast<size_t>(y) * adjusted.width, pixels,
                          static_cast<size_t>(adjusted.width), adjusted.bytes);
    }
}

// Merges the shadow buffer over the whole box, already blended, as one undo step: for the
// merge, which would blend a second time, the selection is the box alone, a hard rectangle;
// then it is put back as it was.
void MergeBlended(gint32 drawable, const Box& box) {
    const gint32 image = gimp_item_get_image(drawable);
    const gint32 active = gimp_image_get_active_drawable(image);
    gint x = 0, y = 0;
    gimp_drawable_offsets(drawable, &x, &y);
    gimp_image_undo_group_start(image);
    const gint32 saved = gimp_selection_save(image);
    gimp_context_push();  // a rectangle without the feather or antialiasing a caller set
    gimp_context_set_feather(FALSE);
    gimp_context_set_antialias(FALSE);
    gimp_image_select_rectangle(image, GIMP_CHANNEL_OP_REPLACE, box.x + x, box.y + y, box.width,
                                box.height);
    gimp_context_pop();
    gimp_drawable_merge_shadow(drawable, TRUE);
    gimp_image_select_item(image, GIMP_CHANNEL_OP_REPLACE, saved);
    gimp_image_remove_channel(image, saved);
    gimp_image_undo_group_end(image);
    // Saving the selection made its channel the active drawable.
    if (gimp_item_is_layer(active))
        gimp_image_set_active_layer(image, active);
    else if (gimp_item_is_channel(active))
        gimp_image_set_active_channel(image, active);
}

}  // namespace

Adjusted AdjustDrawable(const Adjuster& adjuster, gint32 drawable, const Babl* format,
                        const Box& box, const ToneParams& params) {
    // Moving the pixels to and from GIMP takes the time; the adjustment itself is quick.
    const auto stretch = [](double from, double to) {
        return [=](double done) { gimp_progress_update(from + done * (to - from)); };
    };
    gimp_progress_init("Brightness-Contrast-Gamma");
    const DrawablePixels pixels(drawable, format, box, stretch(0.0, 0.45));
    // GIMP's own merge blends a soft selection in linear light; the bridge blends by the value
    // itself, as bcg and the Python package blend a grey mask.
    const std::vector<uint8_t> selection = SoftSelection(drawable, box);
    const PixelView view = pixels.View();
    const std::vector<uint8_t> original =
        selection.empty() ? std::vector<uint8_t>()
                          : std::vector<uint8_t>(view.data, view.data + view.Size());
    if (adjuster.Adjust(view, params, stretch(0.45, 0.55)) == Adjusted::stopped)
        return Adjusted::stopped;
    if (!selection.empty()) BlendBySelection(original, view, selection);
    pixels.WriteShadow(stretch(0.55, 1.0));
    if (selection.empty())
        gimp_drawable_merge_shadow(drawable, TRUE);
    else
        MergeBlended(drawable, box);
    gimp_drawable_update(drawable, box.x, box.y, box.width, box.height);
    return Adjusted::done;
}

}  // namespace bridge
