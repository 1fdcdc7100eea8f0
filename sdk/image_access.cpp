// Clipping, single-pixel access and progress reporting of ImageFilterBase.
#include <cstddef>
#include <cstring>

#include <bcgfilter/contract/progress.h>
#include <bcgfilter/contract/tree_keys.h>
#include <bcgfilter/sdk/clip.h>
#include <bcgfilter/sdk/image_filter_base.h>

namespace FilterSpace {
namespace {

// The eight values of one pin description, as GetOneImageSetting reads them.
struct Pin {
    int32_t stride = 0, packed = 0, interleaved = 0, channels = 0, pixel_size = 0;
    uint8_t* data = nullptr;
};

// True only when the pin exists and GetOneImageSetting reports every value read. Width and height
// are the caller's, so a second call overwrites those of the first.
bool ReadPin(const xml_node* root, std::u16string_view name, int32_t& width, int32_t& height,
             Pin& pin) {
    const xml_node* node = root->XmlFindChild(name);
    return node != nullptr && ImageFilterBase::GetOneImageSetting(
                                  node, width, height, pin.stride, pin.packed, pin.interleaved,
                                  pin.channels, pin.pixel_size, pin.data) == 0;
}

// The stride is widened before the multiplication, since a stride of 40000 times row 60000 is
// already beyond int32_t. Byte may be const or not, so reading and writing share this step.
template <typename Byte>
Byte* RowStart(Byte* img, int32_t s, int32_t y) {
    return img + static_cast<ptrdiff_t>(s) * y;
}

// Set becomes the full value of the target depth and clear becomes 0. The test is for exactly 1,
// so v must already be cut to its lowest bit.
int32_t ConvertFrom1(int32_t v, int32_t bits_dst) {
    switch (bits_dst) {
        case 4:
            return v == 1 ? 15 : 0;
        case 8:
            return v == 1 ? 255 : 0;
        case 24:
            return v == 1 ? 0xFFFFFF : 0;
        default:
            return v;
    }
}

// A 4-bit value lands on the 8-bit scale by 17 (15 becomes 255); at 24 bits in all three bytes.
int32_t ConvertFrom4(int32_t v, int32_t bits_dst) {
    switch (bits_dst) {
        case 1:
            // Keeps the top bit, a threshold at half scale: 7 gives 0 and 8 gives 1.
            return v >> 3;
        case 8:
            return v * 17;
        case 24:
            return v * 17 * 0x010101;
        default:
            return v;
    }
}

// Going down keeps the top bits, so 200 becomes 1 at one bit and 12 at four. Going up to 24 bits
// repeats the byte, giving a grey: 200 becomes 0xC8C8C8.
int32_t ConvertFrom8(int32_t v, int32_t bits_dst) {
    switch (bits_dst) {
        case 1:
            return v >> 7;
        case 4:
            return v >> 4;
        case 24:
            return v * 0x010101;
        default:
            return v;
    }
}

// Narrower depths take the plain mean of the three bytes, rounded down. For 0xFF8000 that is (0 +
// 128 + 255) / 3 = 127, which gives 127 at eight bits, 7 at four and 0 at one.
int32_t ConvertFrom24(int32_t v, int32_t bits_dst) {
    const int32_t mean = ((v & 0xFF) + ((v >> 8) & 0xFF) + ((v >> 16) & 0xFF)) / 3;
    switch (bits_dst) {
        case 1:
            return mean >> 7;
        case 4:
            return mean >> 4;
        case 8:
            return mean;
        default:
            return v;
    }
}

// Equal depths, and depths not listed, return v unchanged. The converters expect v to fit
// bits_src, which SetPixelValue ensures with LowBits.
int32_t ConvertDepth(int32_t v, int32_t bits_src, int32_t bits_dst) {
    switch (bits_src) {
        case 1:
            return ConvertFrom1(v, bits_dst);
        case 4:
            return ConvertFrom4(v, bits_dst);
        case 8:
            return ConvertFrom8(v, bits_dst);
        case 24:
            return ConvertFrom24(v, bits_dst);
        default:
            return v;
    }
}

// Shifting a 32-bit value by 32 or more, or by a negative count, is undefined, so such widths
// return v whole. With 8 bits, 0x1FF becomes 0xFF.
int32_t LowBits(int32_t v, int32_t bits) {
    if (bits < 0 || bits >= 32) return v;
    return static_cast<int32_t>(static_cast<uint32_t>(v) & ((uint32_t{1} << bits) - 1));
}

}  // namespace

void ImageFilterBase::ClipImage(filtersettings* f, int32_t sx, int32_t sy, int32_t sw, int32_t sh) {
    ClipRecord(f, sx, sy, sw, sh);
}

void ImageFilterBase::ClipImage(const xml_node* fs, int32_t sx, int32_t sy, int32_t sw,
                                int32_t sh) {
    if (fs == nullptr) return;
    // Both pins share one width and height, so the output pin's values are the ones used.
    int32_t width = 0, height = 0;
    Pin in, out;
    if (!ReadPin(fs, keys::kInputImage0, width, height, in) ||
        !ReadPin(fs, keys::kOutputImage0, width, height, out)) {
        return;
    }
    // CopyClip moves raw bytes with one pixel width for both sides, so the two layouts have to
    // agree.
    if (in.data == nullptr || out.data == nullptr || in.packed != out.packed ||
        in.interleaved != out.interleaved || in.pixel_size != out.pixel_size) {
        return;
    }
    // The pin's pixel size is in bits: 24 gives 3 bytes. Sizes below 8 give 0, for which CopyClip
    // copies nothing.
    CopyClip(in.data, in.stride, out.data, out.stride, in.pixel_size / 8, width, height, sx, sy, sw,
             sh);
}

void ImageFilterBase::UpdateDestinationPointer(xml_node* filtersetting, int32_t stride,
                                               intptr_t data) {
    if (filtersetting == nullptr) return;
    xml_node* pin = filtersetting->XmlFindChild(keys::kOutputImage0);
    if (pin == nullptr) return;
    xml_node* stride_node = pin->XmlFindChild(keys::kStride);
    // Without a stride child neither value is changed; without a data child the stride is still
    // set.
    if (stride_node == nullptr) return;
    stride_node->XmlSetIntValue(stride);
    if (xml_node* data_node = pin->XmlFindChild(keys::kData)) data_node->XmlSetIntPtrValue(data);
}

// Coordinates are not checked against the image, so x and y must lie inside it. Depths other than
// 1, 4, 8 and 24 read as 0.
int32_t ImageFilterBase::GetPixelValue(const uint8_t* img, int32_t s, int32_t x, int32_t y,
                                       int32_t bits) {
    const uint8_t* row = RowStart(img, s, y);
    switch (bits) {
        case 1:
            // The leftmost pixel is the highest bit: x = 10 is in byte 1, shifted right by 5.
            return (row[x / 8] >> (7 - x % 8)) & 1;
        case 4:
            return x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 0x0F;
        case 8:
            return row[x];
        case 24: {
            const uint8_t* p = row + static_cast<ptrdiff_t>(3) * x;
            // The first byte is the lowest: bytes 10, 20, 30 give 10 + 5120 + 1966080 = 1971210.
            return p[0] + 256 * p[1] + 65536 * p[2];
        }
        default:
            return 0;
    }
}

// Cuts v to the source depth, converts it, then stores it in the layout GetPixelValue reads. At 1
// and 4 bits the byte is read, changed and written back to keep its other pixels, so two threads
// must not write pixels of the same byte at once.
void ImageFilterBase::SetPixelValue(uint8_t* img, int32_t s, int32_t x, int32_t y, int32_t bits_src,
                                    int32_t bits_dst, int32_t v) {
    uint8_t* row = RowStart(img, s, y);
    const int32_t value = ConvertDepth(LowBits(v, bits_src), bits_src, bits_dst);
    switch (bits_dst) {
        case 1: {
            const auto bit = static_cast<uint8_t>(0x80 >> (x % 8));
            row[x / 8] = static_cast<uint8_t>((value & 1) ? row[x / 8] | bit : row[x / 8] & ~bit);
            break;
        }
        case 4: {
            uint8_t& byte = row[x / 2];
            // An even x owns the high half of the byte, an odd x the low half.
            byte = x % 2 == 0 ? static_cast<uint8_t>((byte & 0x0F) | ((value & 0x0F) << 4))
                              : static_cast<uint8_t>((byte & 0xF0) | (value & 0x0F));
            break;
        }
        case 8:
            row[x] = static_cast<uint8_t>(value);
            break;
        case 24: {
            uint8_t* p = row + static_cast<ptrdiff_t>(3) * x;
            p[0] = static_cast<uint8_t>(value);
            p[1] = static_cast<uint8_t>(value >> 8);
            p[2] = static_cast<uint8_t>(value >> 16);
            break;
        }
        default:
            break;
    }
}

void ImageFilterBase::UpdateFilterStatus(filtersettings* f, int32_t processed_pixels,
                                         Updater* updater) {
    if (f == nullptr) return;
    // The running count lives in the record, so calls add up only when they pass the same one.
    f->pendingProgress += processed_pixels;
    ReportProgress(f->processedPtr, f->pendingProgress, updater);
}

}  // namespace FilterSpace
