// Who the filter is and which images it takes and gives.
#include "plugin/image_filter.h"

namespace FilterSpace {

int32_t ImageFilter::GetAPIVersion() {
    return BCG_API_VERSION;
}
std::u16string ImageFilter::GetFilterName() {
    return u"Brightness / Contrast / Gamma";
}
std::u16string ImageFilter::GetFilterGroupName() {
    return u"Line\u00E1ris sz\u0171r\u0151k";
}
int32_t ImageFilter::GetFilterVersion() {
    return 1000000;
}
bool ImageFilter::CanLocalize() {
    return true;
}

intptr_t ImageFilter::GetSupportedFormats() {
    xml_node root;
    root.XmlAddTag(u"InputImageCount").value = u"1";
    root.XmlAddTag(u"OutputImageCount").value = u"1";
    for (const char16_t* pin : {u"Input", u"Output"}) {
        xml_node& node = root.XmlAddTag(std::u16string(pin) + u"Image0");
        CreateImageSetting(&node, pin, 0, 0, 0, 1, 1, 0, 0, nullptr);
        xml_node* bits = nullptr;
        node.XmlGetChildByName(bits, u"ChannelsBitAllocation");
        SetChannelsBitAllocation(bits, 0, 8);
    }
    return reinterpret_cast<intptr_t>(root.XML_Tree_Marshal());
}

}  // namespace FilterSpace
