/*
 * Describes images as nodes of a settings tree, with numbers and addresses alike stored as number
 * text. AddPinDescription creates the node, lets WritePinDescription fill in the geometry, then
 * completes the channel bits node it gets back.
 */
#include <bcgfilter/hostkit/pin_writer.h>

#include <bcgfilter/contract/tree_keys.h>
#include <bcgfilter/settings/number_text.h>

namespace hostkit {

namespace keys = FilterSpace::keys;
using FilterSpace::IntPtrText;

void SetNumber(xml_node& node, std::u16string_view key, int64_t value) {
    node.XmlSetChildValueByName(key, IntPtrText(static_cast<intptr_t>(value)), false);
}

// The tree holds the bare address and does not own the pixels, so they must outlive every use of
// it.
void SetAddress(xml_node& node, std::u16string_view key, const void* address) {
    SetNumber(node, key, reinterpret_cast<intptr_t>(address));
}

xml_node& WritePinDescription(xml_node& node, std::u16string_view pin_name,
                              const PinGeometry& image) {
    node.XmlSetChildValueByName(keys::kPinName, pin_name, false);
    SetNumber(node, keys::kWidth, image.width);
    SetNumber(node, keys::kHeight, image.height);
    SetNumber(node, keys::kStride, image.stride);
    SetNumber(node, keys::kPacked, image.packed);
    SetNumber(node, keys::kInterleaved, image.interleaved);
    SetNumber(node, keys::kChannelCount, image.channelCount);
    SetNumber(node, keys::kPixelSize, image.pixelSize);
    SetAddress(node, keys::kData, image.data);
    // Returned without entries: the caller adds the bits of each channel.
    return node.XmlAddTag(keys::kChannelsBitAllocation);
}

xml_node& AddPinDescription(xml_node& root, std::u16string_view pin, int64_t width, int64_t height,
                            int64_t stride, int64_t channels, const void* data) {
    xml_node& node = root.XmlAddTag(pin);
    // Any tag but kInputImage0 is named as an output.
    const std::u16string_view name = pin == keys::kInputImage0 ? keys::kInput : keys::kOutput;
    xml_node& bits = WritePinDescription(
        node, name, {width, height, stride, 1, 1, channels, channels * 8, data});
    // Three channels give entries 0, 1 and 2 of 8 bits each, matching the pixel size of 24 written
    // above.
    for (int64_t channel = 0; channel < channels; ++channel)
        SetNumber(bits, keys::kChannelPrefix + IntPtrText(static_cast<intptr_t>(channel)), 8);
    return node;
}

}  // namespace hostkit
