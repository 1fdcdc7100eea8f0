// Settings trees as a host builds them, for the plug-in tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <bcgfilter/sdk/image_filter_base.h>
#include <bcgfilter/settings/xml_node.h>

namespace FilterSpace::test {

// A pixel buffer whose rows lie stride bytes apart: 5 by 2 with 3 channels and a padding of 1
// gives a stride of 16 and 32 zero bytes. stride is declared before pixels because members are
// initialized in that order and the buffer size is computed from it.
struct Image {
    int32_t width, height, channels, stride;
    std::vector<uint8_t> pixels;

    Image(int32_t w, int32_t h, int32_t n, int32_t padding = 0)
        : width(w),
          height(h),
          channels(n),
          stride(w * n + padding),
          pixels(static_cast<size_t>(stride) * h) {}
    uint8_t* data() { return pixels.data(); }
};

// Only the pixel bytes of each row, without the padding.
inline std::vector<uint8_t> PixelBytes(const Image& img, const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> pixels;
    for (int32_t y = 0; y < img.height; ++y) {
        const auto row = bytes.begin() + y * img.stride;
        pixels.insert(pixels.end(), row, row + img.width * img.channels);
    }
    return pixels;
}

// Appends a complete pin description named pin for img to root.
inline xml_node& AddPin(xml_node& root, const char16_t* pin, Image& img) {
    xml_node& node = root.XmlAddTag(pin);
    ImageFilterBase::CreateImageSetting(&node, u"Pin", img.width, img.height, img.stride, 1, 1,
                                        img.channels, 8 * img.channels, img.data());
    // The lookup needs the child that CreateImageSetting has made; without it bits would stay
    // null. The 8 bits per channel add up to the total passed above, 24 for three channels.
    xml_node* bits = nullptr;
    node.XmlGetChildByName(bits, u"ChannelsBitAllocation");
    for (int32_t c = 0; c < img.channels; ++c)
        ImageFilterBase::SetChannelsBitAllocation(bits, c, 8);
    return node;
}

// The tree holds just the number, so the object must stay alive while the address is in use.
inline void AddAddress(xml_node& root, const char16_t* key, const void* address) {
    root.XmlAddTag(key).XmlSetIntPtrValue(reinterpret_cast<intptr_t>(address));
}

struct Marshalled {
    std::unique_ptr<uint8_t[]> bytes;
    explicit Marshalled(const xml_node& tree) : bytes(tree.XML_Tree_Marshal()) {}
    const uint8_t* get() const { return bytes.get(); }
    std::vector<uint8_t> copy() const {
        // The array begins with its size, which leaves out these four bytes: a size of 100 means
        // 104 bytes to copy.
        int32_t size;
        std::memcpy(&size, bytes.get(), 4);
        return std::vector<uint8_t>(bytes.get(), bytes.get() + size + 4);
    }
};

inline std::vector<std::u16string> ChildNames(const xml_node& node) {
    std::vector<std::u16string> names;
    for (const auto& child : node.children)
        names.push_back(child->name);
    return names;
}

}  // namespace FilterSpace::test
