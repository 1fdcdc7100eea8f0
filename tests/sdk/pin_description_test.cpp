/*
 * Checks the helpers that write an image's description into a tree as child nodes with text values
 * and read it back. Trees come from CreateImageSetting or the support header's AddPin, and the
 * results are checked through GetOneImageSetting, GetMaskPtr or the child nodes themselves. The
 * tests pin down child order, return codes, the handling of null nodes and what output arguments
 * hold after a failed read. Each test builds its own trees, so none depends on another having run.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include <bcgfilter/sdk/image_filter_base.h>
#include <bcgfilter/sdk/pin_formats.h>
#include "support/test_trees.h"

namespace FilterSpace {
namespace {

using test::ChildNames;

TEST(PinDescription, CreateImageSettingReplacesChildrenWithTheTenInOrder) {
    xml_node pin(nullptr, u"InputImage0", u"", u"");
    pin.XmlAddTag(u"Old").XmlAddTag(u"Older");
    // Only the number matters, nothing is read there: an address with its top bit set must come
    // out as signed decimal, "-4096" below.
    const auto* high = reinterpret_cast<const uint8_t*>(static_cast<intptr_t>(-4096));
    ImageFilterBase::CreateImageSetting(&pin, u"Input", 640, 480, -1920, 1, 1, 3, 24, high);
    EXPECT_EQ(ChildNames(pin),
              (std::vector<std::u16string>{u"PinName", u"Width", u"Height", u"Stride", u"Packed",
                                           u"Interleaved", u"ChannelCount", u"PixelSize", u"Data",
                                           u"ChannelsBitAllocation"}));
    // Same order as the names above. The negative stride keeps its sign, and the bit allocation
    // starts with no text.
    const std::u16string values[] = {u"Input", u"640", u"480", u"-1920", u"1",
                                     u"1",     u"3",   u"24",  u"-4096", u""};
    for (size_t i = 0; i < pin.children.size(); ++i) {
        EXPECT_EQ(pin.children[i]->value, values[i]) << i;
        EXPECT_EQ(pin.children[i]->attributes, u"");
        EXPECT_EQ(pin.children[i]->parent, &pin);
    }
    EXPECT_EQ(pin.name, u"InputImage0");  // the caller names the pin
    // There is no result to compare: the call passes by returning.
    ImageFilterBase::CreateImageSetting(nullptr, u"x", 0, 0, 0, 0, 0, 0, 0, nullptr);
}

TEST(PinDescription, SetChannelsBitAllocationUpdatesOrAppends) {
    xml_node bits;
    ImageFilterBase::SetChannelsBitAllocation(&bits, 0, 8);
    ImageFilterBase::SetChannelsBitAllocation(&bits, 0, 16);
    ImageFilterBase::SetChannelsBitAllocation(&bits, 10, 8);
    // A differently cased child is planted first. Setting channel 3 must then update it to 5 and
    // keep its spelling, not append a "Channel3".
    bits.XmlSetChildValueByName(u"channel3", 1);
    ImageFilterBase::SetChannelsBitAllocation(&bits, 3, 5);
    EXPECT_EQ(ChildNames(bits),
              (std::vector<std::u16string>{u"Channel0", u"Channel10", u"channel3"}));
    EXPECT_EQ(bits.children[0]->value, u"16");
    EXPECT_EQ(bits.children[2]->value, u"5");
    ImageFilterBase::SetChannelsBitAllocation(nullptr, 0, 8);
}

TEST(PinDescription, GetOneImageSettingReadsAllOrReportsTheFirstMissing) {
    // The stride expected below is 22: 7 × 3 = 21 bytes of pixels plus the 1 given here.
    test::Image img(7, 5, 3, 1);
    xml_node root;
    xml_node& pin = test::AddPin(root, u"InputImage0", img);
    int32_t w = -1, h = -1, s = -1, p = -1, i = -1, c = -1, ps = -1;
    uint8_t* data = nullptr;
    EXPECT_EQ(ImageFilterBase::GetOneImageSetting(&pin, w, h, s, p, i, c, ps, data), 0);
    EXPECT_EQ(std::vector<int32_t>({w, h, s, p, i, c, ps}),
              std::vector<int32_t>({7, 5, 22, 1, 1, 3, 24}));
    EXPECT_EQ(data, img.data());

    EXPECT_EQ(ImageFilterBase::GetOneImageSetting(nullptr, w, h, s, p, i, c, ps, data), 1);
    // In the order the fields are read, so the index gives the code: without "Stride" (k = 2) the
    // result is 12, w and h are 7 and 5, and s is still -1.
    const char16_t* order[] = {u"Width",       u"Height",       u"Stride",    u"Packed",
                               u"Interleaved", u"ChannelCount", u"PixelSize", u"Data"};
    for (int32_t k = 0; k < 8; ++k) {
        xml_node copy_root;
        xml_node& partial = test::AddPin(copy_root, u"InputImage0", img);
        partial.XmlRemoveChildByName(order[k]);
        w = h = s = -1;
        data = nullptr;
        EXPECT_EQ(ImageFilterBase::GetOneImageSetting(&partial, w, h, s, p, i, c, ps, data),
                  10 + k);
        EXPECT_EQ(w, k > 0 ? 7 : -1);  // values read before the missing one are kept
        EXPECT_EQ(h, k > 1 ? 5 : -1);
        EXPECT_EQ(s, k > 2 ? 22 : -1);
        // Data is read last, so whichever field is missing, the pointer stays unset.
        EXPECT_EQ(data, nullptr);
    }
}

// A missing mask is a success with a null pointer, while a MASK node without Data is a failure. A
// null root also fails, but leaves the pointer as it was.
TEST(PinDescription, GetMaskPtr) {
    uint8_t mask_bytes[4] = {};
    uint8_t* mask = mask_bytes;
    EXPECT_FALSE(ImageFilterBase::GetMaskPtr(nullptr, mask));
    EXPECT_EQ(mask, mask_bytes);

    xml_node root;
    EXPECT_TRUE(ImageFilterBase::GetMaskPtr(&root, mask));
    EXPECT_EQ(mask, nullptr);

    xml_node& node = root.XmlAddTag(u"MASK");
    // Set again, or the null left by the previous call would hide a failure to clear it.
    mask = mask_bytes;
    EXPECT_FALSE(ImageFilterBase::GetMaskPtr(&root, mask));
    EXPECT_EQ(mask, nullptr);

    test::AddAddress(node, u"Data", mask_bytes);
    EXPECT_TRUE(ImageFilterBase::GetMaskPtr(&root, mask));
    EXPECT_EQ(mask, mask_bytes);
}

// The typed helper takes the pin itself: the bits go under its "ChannelsBitAllocation", and any
// other node, that one included, is refused untouched.
TEST(PinDescription, SetPinChannelBitsTakesOnlyAPin) {
    xml_node pin(nullptr, u"OutputImage0", u"", u"");
    ImageFilterBase::CreateImageSetting(&pin, u"Output", 0, 0, 0, 1, 1, 0, 0, nullptr);
    SetPinChannelBits(pin, 0, 8);
    SetPinChannelBits(pin, 1, 8);
    const xml_node* bits = pin.XmlFindChild(u"ChannelsBitAllocation");
    ASSERT_NE(bits, nullptr);
    EXPECT_EQ(ChildNames(*bits), (std::vector<std::u16string>{u"Channel0", u"Channel1"}));
    // Still ten: the bits went under the existing node, not beside it.
    EXPECT_EQ(pin.children.size(), 10u);

    xml_node* allocation = pin.XmlFindChild(u"ChannelsBitAllocation");
    xml_node root;
    for (xml_node* wrong : {allocation, &root}) {
        // The allocation node already holds two channels and the root none, so each is compared
        // with its own count.
        const size_t before = wrong->children.size();
        EXPECT_THROW(SetPinChannelBits(*wrong, 2, 8), std::invalid_argument);
        EXPECT_EQ(wrong->children.size(), before);
    }
}

}  // namespace
}  // namespace FilterSpace
