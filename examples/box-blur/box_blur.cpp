// Who the filter is, the settings it completes for a host, and its runs.
#include "box_blur.h"

#include <utility>

#include "core/record_check.h"
#include "plugin/run_contract.h"
#include "settings/utf8.h"

namespace BoxBlur {
namespace {

using FilterSpace::xml_node;

// Throws FilterError with the problem of a record, when it has one.
void Check(const std::string& problem) {
    if (!problem.empty()) throw FilterError(problem);
}

void ReadPin(const xml_node& tree, std::u16string_view name, int32_t& width, int32_t& height,
             int32_t& stride, int32_t& channels, int32_t& pixelSize, uint8_t*& data) {
    int32_t packed = 0, interleaved = 0;
    const xml_node* pin = tree.XmlFindChild(name);
    if (!pin) throw FilterError("the settings tree has no \"" + FilterSpace::ToUtf8(name) + "\"");
    if (BoxBlurFilter::GetOneImageSetting(pin, width, height, stride, packed, interleaved, channels,
                                          pixelSize, data) != 0)
        throw FilterError("\"" + FilterSpace::ToUtf8(name) + "\" is incomplete");
}

intptr_t AddressValue(const xml_node& tree, std::u16string_view key) {
    intptr_t address = 0;
    tree.XmlGetChildIntPtrValueByName(key, address);
    return address;
}

template <typename T>
T* Address(const xml_node& tree, std::u16string_view key) {
    return reinterpret_cast<T*>(AddressValue(tree, key));
}

// The record of one run: both pins, the mask, the host's run control and the radius as the
// execution size.
filtersettings ReadRecord(const xml_node& tree) {
    filtersettings f{};
    ReadPin(tree, u"InputImage0", f.width, f.height, f.inStride, f.inChannelCount, f.inPixelSize,
            f.inData);
    int32_t outWidth = 0, outHeight = 0;
    ReadPin(tree, u"OutputImage0", outWidth, outHeight, f.outStride, f.outChannelCount,
            f.outPixelSize, f.outData);
    if (outWidth != f.width || outHeight != f.height)
        throw FilterError("\"OutputImage0\" is " + std::to_string(outWidth) + " × " +
                          std::to_string(outHeight) + ", the input " + std::to_string(f.width) +
                          " × " + std::to_string(f.height) + ": the blur keeps the size");
    if (!BoxBlurFilter::GetMaskPtr(&tree, f.mask)) throw FilterError("\"Mask\" has no \"Data\"");
    f.processedPtr = Address<int32_t>(tree, u"Processing_Ptr");
    f.processingSizePtr = Address<int32_t>(tree, u"Processing_Size");
    f.killSignalPtr = Address<int32_t>(tree, u"Velox!KillSignal");
    tree.XmlGetChildValueByName(u"Velox!Enabled", f.multiCoreEnabled);
    f.executionSize = ReadRadius(tree);
    return f;
}

// The output pin has the input's geometry; its address is the one the host gave, if any.
void SetOutputPin(xml_node& tree) {
    const xml_node* given = tree.XmlFindChild(u"OutputImage0");
    const intptr_t address = given ? AddressValue(*given, u"Data") : 0;
    auto pin = tree.XmlFindChild(u"InputImage0")->Clone();
    pin->name = u"OutputImage0";
    pin->parent = &tree;
    pin->XmlSetChildValueByName(u"PinName", u"Output", false);
    xml_node* data = pin->XmlFindChild(u"Data");
    (data ? *data : pin->XmlAddTag(u"Data")).XmlSetIntPtrValue(address);
    tree.XmlRemoveChildByName(u"OutputImage0");
    tree.children.push_back(std::move(pin));
}

std::string PathValue(const xml_node& tree, std::u16string_view key) {
    return FilterSpace::ToUtf8(tree.XmlGetChildStringValueByName(key));
}

}  // namespace

int32_t ReadRadius(const xml_node& tree) {
    int32_t radius = kRadiusDefault;
    tree.XmlGetChildValueByName(u"Radius", radius);
    if (radius < kRadiusMin || radius > kRadiusMax)
        throw FilterError("\"Radius\" " + std::to_string(radius) + " is outside " +
                          std::to_string(kRadiusMin) + ".." + std::to_string(kRadiusMax));
    return radius;
}

intptr_t BoxBlurFilter::GetSupportedFormats() {
    xml_node root;
    root.XmlAddTag(u"InputImageCount").value = u"1";
    root.XmlAddTag(u"OutputImageCount").value = u"1";
    for (const char16_t* pin : {u"Input", u"Output"}) {
        xml_node& node = root.XmlAddTag(std::u16string(pin) + u"Image0");
        CreateImageSetting(&node, pin, 0, 0, 0, 1, 1, 0, 0, nullptr);
        SetChannelsBitAllocation(node.XmlFindChild(u"ChannelsBitAllocation"), 0, 8);
    }
    return reinterpret_cast<intptr_t>(root.XML_Tree_Marshal());
}

intptr_t BoxBlurFilter::CreateFilterSettings(const uint8_t* fs, bool silent) {
    if (!fs) throw FilterError("no settings tree");
    if (!silent) throw FilterError("Box blur has no dialog: ask for silent settings");
    xml_node tree(fs);
    if (!tree.XmlFindChild(u"InputImage0"))
        throw FilterError("the settings tree has no \"InputImage0\"");
    SetOutputPin(tree);
    if (tree.XmlIsChildExist(u"LoadPreset"))
        tree.XmlSetChildValueByName(u"Radius", LoadPreset(PathValue(tree, u"LoadPreset")));
    const int32_t radius = ReadRadius(tree);
    tree.XmlSetChildValueByName(u"Radius", radius);
    tree.XmlSetChildValueByName(u"Velox!ExecutionSize", radius);
    // Settings may be asked for before the image exists (addresses 0).
    filtersettings f = ReadRecord(tree);
    Check(f.inData && f.outData ? FilterSpace::FindRecordProblem(&f)
                                : FilterSpace::FindGeometryProblem(&f));
    if (tree.XmlIsChildExist(u"SavePreset")) SavePreset(PathValue(tree, u"SavePreset"), radius);
    return reinterpret_cast<intptr_t>(tree.XML_Tree_Marshal());
}

bool BoxBlurFilter::ExecuteFilter(const uint8_t* fs) {
    if (!fs) throw FilterError("no settings tree");
    filtersettings f = ReadRecord(xml_node(fs));
    return FilterSpace::RunFilter(f, {.core = BoxMean, .executor = FilterSpace::Executor::Box});
}

bool BoxBlurFilter::FilterCore(filtersettings* f, int32_t sx, int32_t sy, int32_t sw, int32_t sh) {
    Check(FilterSpace::FindRecordProblem(f, sx, sy, sw, sh));
    return BoxMean(f, sx, sy, sw, sh, nullptr);
}

}  // namespace BoxBlur
