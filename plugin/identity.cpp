// Who the filter is and which images it takes and gives.
#include "contract/tree_keys.h"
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
    root.XmlAddTag(keys::kInputImageCount).value = u"1";
    root.XmlAddTag(keys::kOutputImageCount).value = u"1";
    for (const auto& [tag, pin] :
         {std::pair{keys::kInputImage0, keys::kInput}, {keys::kOutputImage0, keys::kOutput}}) {
        xml_node& node = root.XmlAddTag(tag);
        CreateImageSetting(&node, pin, 0, 0, 0, 1, 1, 0, 0, nullptr);
        xml_node* bits = nullptr;
        node.XmlGetChildByName(bits, keys::kChannelsBitAllocation);
        SetChannelsBitAllocation(bits, 0, 8);
    }
    return reinterpret_cast<intptr_t>(root.XML_Tree_Marshal());
}

}  // namespace FilterSpace
