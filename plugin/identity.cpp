// Who the filter is and which images it takes and gives.
#include "contract/tree_keys.h"
#include "plugin/image_filter.h"
#include "sdk/pin_formats.h"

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
    return MarshalledFormatsOf8BitChannels();
}

}  // namespace FilterSpace
