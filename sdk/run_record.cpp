/*
 * Reads the settings tree of a filter with one input and one output pin into a filtersettings
 * record, and can build the output pin from the input pin. ReadRunRecord loads the input pin
 * straight into the record, checks the output pin's size against it, and then takes the mask, the
 * host's pointers and the Velox values. The host's pointers are stored in the tree as decimal
 * text, so they are parsed as integers and cast back. No state is kept between calls.
 */
#include "sdk/run_record.h"

#include <string>
#include <utility>

#include "contract/tree_keys.h"
#include "sdk/image_filter_base.h"
#include "settings/utf8.h"

namespace FilterSpace {
namespace {

void ReadPin(const xml_node& tree, std::u16string_view name, int32_t& width, int32_t& height,
             int32_t& stride, int32_t& channels, int32_t& pixelSize, uint8_t*& data) {
    // GetOneImageSetting also reports these two values; the record does not take them from here,
    // so they are dropped.
    int32_t packed = 0, interleaved = 0;
    const xml_node* pin = tree.XmlFindChild(name);
    if (!pin) throw RecordError("the settings tree has no \"" + ToUtf8(name) + "\"");
    if (ImageFilterBase::GetOneImageSetting(pin, width, height, stride, packed, interleaved,
                                            channels, pixelSize, data) != 0)
        throw RecordError("\"" + ToUtf8(name) + "\" is incomplete");
}

// A missing key leaves the address 0. Text that is not a decimal integer throws from the getter as
// std::invalid_argument or std::out_of_range, not as RecordError.
intptr_t AddressValue(const xml_node& tree, std::u16string_view key) {
    intptr_t address = 0;
    tree.XmlGetChildIntPtrValueByName(key, address);
    return address;
}

int32_t* HostInt(const xml_node& tree, std::u16string_view key) {
    return reinterpret_cast<int32_t*>(AddressValue(tree, key));
}

}  // namespace

filtersettings ReadRunRecord(const xml_node& tree) {
    filtersettings f{};
    ReadPin(tree, keys::kInputImage0, f.width, f.height, f.inStride, f.inChannelCount,
            f.inPixelSize, f.inData);
    // The output size goes into locals, so that it can be compared with the input's instead of
    // overwriting it.
    int32_t outWidth = 0, outHeight = 0;
    ReadPin(tree, keys::kOutputImage0, outWidth, outHeight, f.outStride, f.outChannelCount,
            f.outPixelSize, f.outData);
    if (outWidth != f.width || outHeight != f.height)
        throw RecordError("\"OutputImage0\" is " + std::to_string(outWidth) + " × " +
                          std::to_string(outHeight) + ", the input " + std::to_string(f.width) +
                          " × " + std::to_string(f.height) + ": the filter keeps the size");
    if (!ImageFilterBase::GetMaskPtr(&tree, f.mask)) throw RecordError("\"Mask\" has no \"Data\"");
    f.processedPtr = HostInt(tree, keys::kProcessingPtr);
    f.processingSizePtr = HostInt(tree, keys::kProcessingSize);
    f.killSignalPtr = HostInt(tree, keys::kVeloxKillSignal);
    tree.XmlGetChildValueByName(keys::kVeloxEnabled, f.multiCoreEnabled);
    tree.XmlGetChildValueByName(keys::kVeloxExecutionSize, f.executionSize);
    return f;
}

void SetOutputPinLikeInput(xml_node& tree) {
    const xml_node* input = tree.XmlFindChild(keys::kInputImage0);
    if (!input) throw RecordError("the settings tree has no \"InputImage0\"");
    const xml_node* given = tree.XmlFindChild(keys::kOutputImage0);
    // The old address must be read before XmlRemoveChildByName destroys the node that `given`
    // points to.
    const intptr_t address = given ? AddressValue(*given, keys::kData) : 0;
    auto pin = input->Clone();
    pin->name = keys::kOutputImage0;
    pin->parent = &tree;
    pin->XmlSetChildValueByName(keys::kPinName, keys::kOutput, false);
    // The clone still carries the input's data address, so it is overwritten even with 0;
    // otherwise both pins would name the same image.
    xml_node* data = pin->XmlFindChild(keys::kData);
    (data ? *data : pin->XmlAddTag(keys::kData)).XmlSetIntPtrValue(address);
    // Lookups return the first match, so an old pin left in front would hide the one appended
    // below.
    tree.XmlRemoveChildByName(keys::kOutputImage0);
    tree.children.push_back(std::move(pin));
}

}  // namespace FilterSpace
