// Pin descriptions: the "InputImage0" / "OutputImage0" subtrees that describe one image, and the
// readers that turn a settings tree back into addresses and integers.
#include "sdk/image_filter_base.h"
#include "settings/number_text.h"

namespace FilterSpace {

void ImageFilterBase::CreateImageSetting(xml_node* fs, const std::u16string& pin_name,
                                         int32_t Width, int32_t Height, int32_t Stride,
                                         int32_t Packed, int32_t Interleaved, int32_t ChannelCount,
                                         int32_t PixelSize, const uint8_t* Data) {
    if (!fs) return;
    fs->children.clear();
    fs->XmlAddTag(u"PinName").value = pin_name;
    fs->XmlAddTag(u"Width").XmlSetIntValue(Width);
    fs->XmlAddTag(u"Height").XmlSetIntValue(Height);
    fs->XmlAddTag(u"Stride").XmlSetIntValue(Stride);
    fs->XmlAddTag(u"Packed").XmlSetIntValue(Packed);
    fs->XmlAddTag(u"Interleaved").XmlSetIntValue(Interleaved);
    fs->XmlAddTag(u"ChannelCount").XmlSetIntValue(ChannelCount);
    fs->XmlAddTag(u"PixelSize").XmlSetIntValue(PixelSize);
    fs->XmlAddTag(u"Data").XmlSetIntPtrValue(reinterpret_cast<intptr_t>(Data));
    fs->XmlAddTag(u"ChannelsBitAllocation");
}

void ImageFilterBase::SetChannelsBitAllocation(xml_node* fs, int32_t Channel,
                                               int32_t BitAllocation) {
    if (!fs) return;
    fs->XmlSetChildValueByName(u"Channel" + Int32Text(Channel), BitAllocation);
}

int32_t ImageFilterBase::GetOneImageSetting(const xml_node* fs, int32_t& Width, int32_t& Height,
                                            int32_t& Stride, int32_t& Packed, int32_t& Interleaved,
                                            int32_t& ChannelCount, int32_t& PixelSize,
                                            uint8_t*& Data) {
    if (!fs) return 1;
    struct Field {
        const char16_t* name;
        int32_t& target;
    };
    const Field fields[] = {
        {u"Width", Width},        {u"Height", Height},           {u"Stride", Stride},
        {u"Packed", Packed},      {u"Interleaved", Interleaved}, {u"ChannelCount", ChannelCount},
        {u"PixelSize", PixelSize}};
    int32_t code = 10;
    for (const Field& field : fields) {
        if (!fs->XmlGetChildValueByName(field.name, field.target)) return code;
        ++code;
    }
    intptr_t address = 0;
    if (!fs->XmlGetChildIntPtrValueByName(u"Data", address)) return 17;
    Data = reinterpret_cast<uint8_t*>(address);
    return 0;
}

bool ImageFilterBase::GetMaskPtr(const xml_node* fs, uint8_t*& mask) {
    if (!fs) return false;
    const xml_node* mask_node = fs->XmlFindChild(u"Mask");
    mask = nullptr;
    if (!mask_node) return true;
    intptr_t address = 0;
    if (!mask_node->XmlGetChildIntPtrValueByName(u"Data", address)) return false;
    mask = reinterpret_cast<uint8_t*>(address);
    return true;
}

}  // namespace FilterSpace
