#include "gimp/adjust_drawable.h"

#include <atomic>
#include <chrono>
#include <future>
#include <string>

#include "gimp/drawable_pixels.h"
#include "gimp/filter_library.h"
#include "settings/utf8.h"

namespace FilterSpace {

namespace {

struct Parameter {
    const char16_t* key;
    int32_t AdjustParams::*field;
};

constexpr Parameter kParameters[] = {{u"Brightness", &AdjustParams::brightness},
                                     {u"Contrast", &AdjustParams::contrast},
                                     {u"Gamma", &AdjustParams::gamma},
                                     {u"Selector", &AdjustParams::selector}};

void SetAddress(xml_node& tree, std::u16string_view tag, const void* address) {
    xml_node* node = tree.XmlFindChild(tag);
    if (!node) node = &tree.XmlAddTag(tag);
    node->XmlSetIntPtrValue(reinterpret_cast<intptr_t>(address));
}

void AddPin(xml_node& root, const char16_t* pin, const char16_t* pinName,
            const PluginPixels& source) {
    xml_node& node = root.XmlAddTag(pin);
    node.XmlSetChildValueByName(u"PinName", pinName, false);
    node.XmlSetChildValueByName(u"Width", source.box.width);
    node.XmlSetChildValueByName(u"Height", source.box.height);
    node.XmlSetChildValueByName(u"Stride", source.box.width * source.channels);
    node.XmlSetChildValueByName(u"Packed", 1);
    node.XmlSetChildValueByName(u"Interleaved", 1);
    node.XmlSetChildValueByName(u"ChannelCount", source.channels);
    node.XmlSetChildValueByName(u"PixelSize", source.channels * 8);
    SetAddress(node, u"Data", source.pixels.data());
    xml_node& bits = node.XmlAddTag(u"ChannelsBitAllocation");
    for (int channel = 0; channel < source.channels; ++channel)
        bits.XmlSetChildValueByName(u"Channel" + FromUtf8(std::to_string(channel)), 8);
}

// What the plug-in completes: the pixels to adjust (the dialog previews them) and the
// parameters; "Run_Local" 1 leaves the output where the bridge puts it.
std::unique_ptr<xml_node> InitialTree(const PluginPixels& source, const AdjustParams& params) {
    auto root = std::make_unique<xml_node>();
    AddPin(*root, u"InputImage0", u"Input", source);
    for (const Parameter& p : kParameters)
        root->XmlSetChildValueByName(p.key, params.*p.field);
    root->XmlSetChildValueByName(u"Run_Local", 1);
    AddPin(*root, u"OutputImage0", u"Output", source);
    return root;
}

AdjustParams ParamsOf(const xml_node& tree, AdjustParams params) {
    for (const Parameter& p : kParameters)
        tree.XmlGetChildValueByName(p.key, params.*p.field);
    return params;
}

// Runs the filter on a thread of its own so that this one, which alone may talk to GIMP, moves
// the progress bar with the plug-in's counter of pixels done.
void RunWithProgress(const FilterLibrary& filter, xml_node& tree) {
    int32_t processed = 0, total = 0;
    SetAddress(tree, u"Processing_Ptr", &processed);
    SetAddress(tree, u"Processing_Size", &total);
    tree.XmlSetChildValueByName(u"Velox!Enabled", 1);
    std::future<std::string> run =
        std::async(std::launch::async, [&] { return filter.ExecuteFilter(tree); });
    while (run.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
        const int32_t done = std::atomic_ref<int32_t>(processed).load();
        const int32_t all = std::atomic_ref<int32_t>(total).load();
        if (all > 0) gimp_progress_update(static_cast<double>(done) / all);
    }
    if (const std::string reason = run.get(); !reason.empty()) throw BridgeError(reason);
    gimp_progress_update(1.0);
}

}  // namespace

bool AdjustDrawable(gint32 image, gint32 drawable, AdjustParams& params, bool dialog) {
    const Babl* format = AdjustableFormat(image, drawable);
    Box box;
    if (!SelectionBox(drawable, box)) return true;
    const FilterLibrary filter(DefaultFilterPath());
    PluginPixels source = ReadPixels(drawable, format, box);

    std::optional<std::unique_ptr<xml_node>> completed =
        filter.CreateFilterSettings(*InitialTree(source, params), !dialog);
    if (!completed) return false;
    xml_node& tree = **completed;
    params = ParamsOf(tree, params);

    // The plug-in writes colour bytes only: the alpha byte keeps the input's.
    std::vector<uint8_t> adjusted = source.pixels;
    xml_node* output = tree.XmlFindChild(u"OutputImage0");
    if (!output) throw BridgeError("CreateFilterSettings returned no OutputImage0");
    SetAddress(*output, u"Data", adjusted.data());

    gimp_progress_init("Brightness-Contrast-Gamma");
    RunWithProgress(filter, tree);
    WriteShadow(drawable, source, adjusted);
    gimp_drawable_merge_shadow(drawable, TRUE);
    gimp_drawable_update(drawable, box.x, box.y, box.width, box.height);
    return true;
}

}  // namespace FilterSpace
