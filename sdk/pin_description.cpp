// Pin descriptions: the "InputImage0" / "OutputImage0" subtrees that describe one image, and the
// readers that turn a settings tree back into addresses and integers.
#include <bcgfilter/contract/tree_keys.h>
#include <bcgfilter/hostkit/pin_writer.h>
#include <bcgfilter/sdk/image_filter_base.h>
#include <bcgfilter/settings/number_text.h>

namespace FilterSpace {

// A null node is ignored. The node's old children are dropped first, so a second call replaces the
// description instead of adding to it.
void ImageFilterBase::CreateImageSetting(xml_node* fs, const std::u16string& pin_name,
                                         int32_t Width, int32_t Height, int32_t Stride,
                                         int32_t Packed, int32_t Interleaved, int32_t ChannelCount,
                                         int32_t PixelSize, const uint8_t* Data) {
    if (!fs) return;
    fs->children.clear();
    hostkit::WritePinDescription(
        *fs, pin_name, {Width, Height, Stride, Packed, Interleaved, ChannelCount, PixelSize, Data});
}

// Expects the "ChannelsBitAllocation" node, not the pin itself; SetPinChannelBits looks that node
// up first. The key is the channel prefix followed by the channel's decimal number.
void ImageFilterBase::SetChannelsBitAllocation(xml_node* fs, int32_t Channel,
                                               int32_t BitAllocation) {
    if (!fs) return;
    fs->XmlSetChildValueByName(keys::kChannelPrefix + Int32Text(Channel), BitAllocation);
}

// Returns 0 for a complete pin, 1 for a null node, or the code of the first key that cannot be
// read. Targets before that key are already overwritten on failure, so a caller must not use them
// unless the result is 0.
int32_t ImageFilterBase::GetOneImageSetting(const xml_node* fs, int32_t& Width, int32_t& Height,
                                            int32_t& Stride, int32_t& Packed, int32_t& Interleaved,
                                            int32_t& ChannelCount, int32_t& PixelSize,
                                            uint8_t*& Data) {
    if (!fs) return 1;
    struct Field {
        const char16_t* name;
        int32_t& target;
    };
    const Field fields[] = {{keys::kWidth, Width},
                            {keys::kHeight, Height},
                            {keys::kStride, Stride},
                            {keys::kPacked, Packed},
                            {keys::kInterleaved, Interleaved},
                            {keys::kChannelCount, ChannelCount},
                            {keys::kPixelSize, PixelSize}};
    // The code advances with the table: 10 is Width, 12 is Stride, 16 is PixelSize, and Data
    // follows with 17. ReadPin turns code - 10 into a key name, so a reordered table needs the
    // same change in its kPinKeys.
    int32_t code = 10;
    for (const Field& field : fields) {
        if (!fs->XmlGetChildValueByName(field.name, field.target)) return code;
        ++code;
    }
    intptr_t address = 0;
    if (!fs->XmlGetChildIntPtrValueByName(keys::kData, address)) return 17;
    Data = reinterpret_cast<uint8_t*>(address);
    return 0;
}

// A mask is optional: without a "Mask" node the result is true and the pointer null. A "Mask"
// without "Data" gives false here, whereas ReadRunRecord takes it as no mask. A null node leaves
// the pointer untouched.
bool ImageFilterBase::GetMaskPtr(const xml_node* fs, uint8_t*& mask) {
    if (!fs) return false;
    const xml_node* mask_node = fs->XmlFindChild(keys::kMask);
    mask = nullptr;
    if (!mask_node) return true;
    intptr_t address = 0;
    if (!mask_node->XmlGetChildIntPtrValueByName(keys::kData, address)) return false;
    mask = reinterpret_cast<uint8_t*>(address);
    return true;
}

}  // namespace FilterSpace
