// Who the filter is, the settings it completes for a host, and its runs.
#include "box_blur.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include <bcgfilter/contract/host_memory.h>
#include <bcgfilter/contract/tree_keys.h>
#include <bcgfilter/parallel/processor_count.h>
#include <bcgfilter/sdk/record_check.h>
#include <bcgfilter/settings/utf8.h>

namespace keys = FilterSpace::keys;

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
    ReadPin(tree, keys::kInputImage0, f.width, f.height, f.inStride, f.inChannelCount,
            f.inPixelSize, f.inData);
    int32_t outWidth = 0, outHeight = 0;
    ReadPin(tree, keys::kOutputImage0, outWidth, outHeight, f.outStride, f.outChannelCount,
            f.outPixelSize, f.outData);
    if (outWidth != f.width || outHeight != f.height)
        throw FilterError("\"OutputImage0\" is " + std::to_string(outWidth) + " × " +
                          std::to_string(outHeight) + ", the input " + std::to_string(f.width) +
                          " × " + std::to_string(f.height) + ": the blur keeps the size");
    if (!BoxBlurFilter::GetMaskPtr(&tree, f.mask)) throw FilterError("\"Mask\" has no \"Data\"");
    f.processedPtr = Address<int32_t>(tree, keys::kProcessingPtr);
    f.processingSizePtr = Address<int32_t>(tree, keys::kProcessingSize);
    f.killSignalPtr = Address<int32_t>(tree, keys::kVeloxKillSignal);
    tree.XmlGetChildValueByName(keys::kVeloxEnabled, f.multiCoreEnabled);
    f.executionSize = ReadRadius(tree);
    return f;
}

// The blur reads pixels around the one it writes, so it cannot work in place.
void CheckSeparateImages(const filtersettings& f) {
    const auto span = [&](const uint8_t* data, int32_t stride) {
        const ptrdiff_t bytes = static_cast<ptrdiff_t>(stride) * (f.height - 1);
        return std::pair{std::min(data, data + bytes),
                         std::max(data, data + bytes) + std::abs(stride)};
    };
    const auto [inFirst, inEnd] = span(f.inData, f.inStride);
    const auto [outFirst, outEnd] = span(f.outData, f.outStride);
    if (inFirst < outEnd && outFirst < inEnd)
        throw FilterError("the output image overlaps the input: a blur needs its own output");
}

// The output pin has the input's geometry; its address is the one the host gave, if any.
void SetOutputPin(xml_node& tree) {
    const xml_node* given = tree.XmlFindChild(keys::kOutputImage0);
    const intptr_t address = given ? AddressValue(*given, keys::kData) : 0;
    auto pin = tree.XmlFindChild(keys::kInputImage0)->Clone();
    pin->name = keys::kOutputImage0;
    pin->parent = &tree;
    pin->XmlSetChildValueByName(keys::kPinName, keys::kOutput, false);
    xml_node* data = pin->XmlFindChild(keys::kData);
    (data ? *data : pin->XmlAddTag(keys::kData)).XmlSetIntPtrValue(address);
    tree.XmlRemoveChildByName(keys::kOutputImage0);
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
    root.XmlAddTag(keys::kInputImageCount).value = u"1";
    root.XmlAddTag(keys::kOutputImageCount).value = u"1";
    for (const auto& [tag, pin] :
         {std::pair{keys::kInputImage0, keys::kInput}, {keys::kOutputImage0, keys::kOutput}}) {
        xml_node& node = root.XmlAddTag(tag);
        CreateImageSetting(&node, pin, 0, 0, 0, 1, 1, 0, 0, nullptr);
        SetChannelsBitAllocation(node.XmlFindChild(keys::kChannelsBitAllocation), 0, 8);
    }
    return reinterpret_cast<intptr_t>(root.XML_Tree_Marshal());
}

intptr_t BoxBlurFilter::CreateFilterSettings(const uint8_t* fs, bool silent) {
    if (!fs) throw FilterError("no settings tree");
    if (!silent) throw FilterError("Box blur has no dialog: ask for silent settings");
    xml_node tree(fs);
    if (!tree.XmlFindChild(keys::kInputImage0))
        throw FilterError("the settings tree has no \"InputImage0\"");
    SetOutputPin(tree);
    if (tree.XmlIsChildExist(u"LoadPreset"))
        tree.XmlSetChildValueByName(u"Radius", LoadPreset(PathValue(tree, u"LoadPreset")));
    const int32_t radius = ReadRadius(tree);
    tree.XmlSetChildValueByName(u"Radius", radius);
    tree.XmlSetChildValueByName(keys::kVeloxExecutionSize, radius);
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
    Check(FilterSpace::FindRecordProblem(&f));
    CheckSeparateImages(f);
    const int32_t total = f.width * f.height;
    FilterSpace::StoreHostInt(f.processedPtr, 0);
    FilterSpace::StoreHostInt(f.processingSizePtr, total);
    // Radius 0 is a copy, not worth threads (and the box executor would widen it to 1).
    const bool threaded =
        f.multiCoreEnabled != 0 && f.executionSize > 0 && FilterSpace::ProcessorCount() != 1;
    const bool done = threaded ? ExecuteFilterBox(&f, BoxMean) : BoxMean(&f, 0, 0, 0, 0, nullptr);
    FilterSpace::StoreHostInt(f.processedPtr, total);
    FilterSpace::StoreHostInt(f.killSignalPtr, 0);
    if (!done) throw FilterError("the core function refused the record");
    return true;
}

bool BoxBlurFilter::FilterCore(filtersettings* f, int32_t sx, int32_t sy, int32_t sw, int32_t sh) {
    Check(FilterSpace::FindRecordProblem(f, sx, sy, sw, sh));
    return BoxMean(f, sx, sy, sw, sh, nullptr);
}

}  // namespace BoxBlur
