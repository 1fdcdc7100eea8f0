// A library with no FilterCore whose supported formats hold the pin a filter builds when it hands
// the pin itself, not its "ChannelsBitAllocation", to SetChannelsBitAllocation: "Channel0"
// lands beside the pin's other keys.
#include <cstdint>

#include <bcgfilter.h>
#include <bcgfilter/sdk/image_filter_base.h>

#define BCG_EXPORT extern "C" __attribute__((visibility("default")))

using FilterSpace::ImageFilterBase;
using FilterSpace::xml_node;

BCG_EXPORT int32_t GetAPIVersion() {
    return BCG_API_VERSION;
}
BCG_EXPORT const char* GetFilterName() {
    return "Malformed pin";
}
BCG_EXPORT const char* GetFilterGroupName() {
    return "Malformed";
}
BCG_EXPORT int32_t GetFilterVersion() {
    return 1;
}
BCG_EXPORT bool CanLocalize() {
    return false;
}
BCG_EXPORT intptr_t GetSupportedFormats() {
    xml_node root;
    xml_node& pin = root.XmlAddTag(u"InputImage0");
    ImageFilterBase::CreateImageSetting(&pin, u"Input", 0, 0, 0, 1, 1, 0, 0, nullptr);
    ImageFilterBase::SetChannelsBitAllocation(&pin, 0, 8);
    return reinterpret_cast<intptr_t>(root.XML_Tree_Marshal());
}
BCG_EXPORT intptr_t CreateFilterSettings(const uint8_t*, bool) {
    return 0;
}
BCG_EXPORT bool ExecuteFilter(const uint8_t*) {
    return false;
}
BCG_EXPORT void ReleaseBuffer(intptr_t buffer) {
    delete[] reinterpret_cast<uint8_t*>(buffer);
}
BCG_EXPORT const char* GetLastErrorMessage() {
    return "";
}
