/*
 * Sets channel depths in pin descriptions and builds a settings tree with one input and one output
 * pin, each with channel 0 at 8 bits, which is handed out in marshalled form as an integer.
 */
#include <bcgfilter/sdk/pin_formats.h>

#include <stdexcept>
#include <string>
#include <utility>

#include <bcgfilter/contract/tree_keys.h>
#include <bcgfilter/sdk/image_filter_base.h>
#include <bcgfilter/settings/utf8.h>

namespace FilterSpace {

// Both children are looked for before anything is written, so a node that is no pin description is
// refused unchanged.
void SetPinChannelBits(xml_node& pin, int32_t channel, int32_t bits) {
    xml_node* allocation = pin.XmlFindChild(keys::kChannelsBitAllocation);
    if (!allocation || !pin.XmlFindChild(keys::kPinName))
        throw std::invalid_argument("\"" + ToUtf8(pin.name) +
                                    "\" is not a pin description: it has no "
                                    "\"ChannelsBitAllocation\" and \"PinName\"");
    ImageFilterBase::SetChannelsBitAllocation(allocation, channel, bits);
}

intptr_t MarshalledFormatsOf8BitChannels() {
    xml_node root;
    root.XmlAddTag(keys::kInputImageCount).value = u"1";
    root.XmlAddTag(keys::kOutputImageCount).value = u"1";
    for (const auto& [tag, pin] :
         {std::pair{keys::kInputImage0, keys::kInput}, {keys::kOutputImage0, keys::kOutput}}) {
        xml_node& node = root.XmlAddTag(tag);
        // There is no image yet, so sizes, stride, channel count and address are 0. This call has
        // to come before SetPinChannelBits, which throws on a node without a description.
        ImageFilterBase::CreateImageSetting(&node, pin, 0, 0, 0, 1, 1, 0, 0, nullptr);
        SetPinChannelBits(node, 0, 8);
    }
    return reinterpret_cast<intptr_t>(root.XML_Tree_Marshal());
}

}  // namespace FilterSpace
