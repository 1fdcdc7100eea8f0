/*
 * Describes one input and one output image as a tree, each with channel 0 at 8 bits, and marshals
 * it into a buffer whose address the caller gets.
 */
#include "plugin/pin_formats.h"

#include <stdexcept>
#include <string>

#include "plugin/image_filter_base.h"
#include "settings/utf8.h"

namespace FilterSpace {

void SetPinChannelBits(xml_node& pin, int32_t channel, int32_t bits) {
    xml_node* allocation = pin.XmlFindChild(u"ChannelsBitAllocation");
    // Both children are checked before the write, so a node that is not a pin stays unchanged.
    if (!allocation || !pin.XmlFindChild(u"PinName"))
        throw std::invalid_argument("\"" + ToUtf8(pin.name) +
                                    "\" is not a pin description: it has no "
                                    "\"ChannelsBitAllocation\" and \"PinName\"");
    ImageFilterBase::SetChannelsBitAllocation(allocation, channel, bits);
}

intptr_t MarshalledFormatsOf8BitChannels() {
    xml_node root;
    root.XmlAddTag(u"InputImageCount").value = u"1";
    root.XmlAddTag(u"OutputImageCount").value = u"1";
    for (const char16_t* pin : {u"Input", u"Output"}) {
        xml_node& node = root.XmlAddTag(std::u16string(pin) + u"Image0");
        ImageFilterBase::CreateImageSetting(&node, pin, 0, 0, 0, 1, 1, 0, 0, nullptr);
        SetPinChannelBits(node, 0, 8);
    }
    // The tree ends with this call, while the buffer lives on until ReleaseReturnedBuffer().
    return reinterpret_cast<intptr_t>(root.XML_Tree_Marshal());
}

}  // namespace FilterSpace
