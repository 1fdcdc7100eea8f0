/*
 * Checks how a settings tree is turned into a filtersettings record, and what a run does with the
 * tree once it is marshalled. The parsing tests go through ImageFilterTestAccess and compare the
 * record, the tree as changed by the read, the last error message and the message box text. The
 * ExecuteFilter tests pass a marshalled buffer and look at the pixels and counters it points to.
 * Trees hold raw addresses of local images and counters, so those locals must outlive the call
 * that uses them. The error message is shared state and has to be read before another call can
 * replace it.
 */
#include "image_filter.h"

#include <gtest/gtest.h>

#include <memory>

#include <bcgfilter/sdk/last_error.h>
#include <bcgfilter/settings/utf8.h>
#include "support/test_trees.h"

namespace FilterSpace {

struct ImageFilterTestAccess {
    // Takes ownership of the raw pointer from XmlToMyStruct, so a null result becomes an empty
    // pointer that the tests can check as false. The tree is not const because reading adds
    // missing parameters to it.
    static std::unique_ptr<filtersettings> Read(xml_node& tree, bool creating,
                                                std::u16string* box = nullptr) {
        return std::unique_ptr<filtersettings>(ImageFilter::XmlToMyStruct(&tree, creating, box));
    }
};

namespace {

using test::AddAddress;
using test::AddPin;
using test::ChildNames;
using test::Image;

TEST(XmlToMyStruct, MissingOutputPinStandsInWhenCreatingAndFailsOtherwise) {
    Image in(6, 4, 3, 2);
    xml_node tree;
    AddPin(tree, u"INPUTIMAGE0", in);  // names are found in any letter case
    auto record = ImageFilterTestAccess::Read(tree, true);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->outData, in.data());
    EXPECT_EQ(record->inData, in.data());
    EXPECT_EQ(record->outStride, 20);
    EXPECT_EQ(record->outChannelCount, 3);
    EXPECT_EQ(record->outPixelSize, 24);

    std::u16string box;
    EXPECT_FALSE(ImageFilterTestAccess::Read(tree, false, &box));
    EXPECT_EQ(LastErrorMessage(), "OutputImage0 is missing");
    EXPECT_EQ(box, u"XmlToMyStruct - 1 - False");
}

// The reason names the output pin's first missing key; the box text is the caller's to show.
TEST(XmlToMyStruct, IncompletePinsFailWithTheirReasonAndABoxTextOnlyForOutput) {
    Image img(6, 4, 1);
    for (const char16_t* key : {u"Width", u"ChannelCount", u"Data"}) {
        for (bool creating : {true, false}) {
            // A fresh tree for every round, so that neither the removed key nor tags added by an
            // earlier read carry over.
            xml_node tree;
            AddPin(tree, u"InputImage0", img);
            // AddPin returns the new pin, so the key is removed from the pin and not from the
            // root.
            AddPin(tree, u"OutputImage0", img).XmlRemoveChildByName(key);
            std::u16string box;
            EXPECT_FALSE(ImageFilterTestAccess::Read(tree, creating, &box));
            EXPECT_EQ(LastErrorMessage(), "OutputImage0: " + ToUtf8(key) + " is missing");
            // The number tells an incomplete output pin (2) from an absent one (1), and the last
            // word repeats the creating flag.
            EXPECT_EQ(box, creating ? u"XmlToMyStruct - 2 - True" : u"XmlToMyStruct - 2 - False");
        }
    }
    xml_node tree;
    AddPin(tree, u"InputImage0", img).XmlRemoveChildByName(u"Data");
    AddPin(tree, u"OutputImage0", img);
    // One box serves both failing calls below: if either an incomplete or an absent input pin
    // wrote a text, the final check would see it.
    std::u16string box;
    EXPECT_FALSE(ImageFilterTestAccess::Read(tree, false, &box));
    xml_node empty;
    EXPECT_FALSE(ImageFilterTestAccess::Read(empty, false, &box));
    EXPECT_EQ(box, u"");
}

TEST(XmlToMyStruct, ReadsEveryFieldAndAddsMissingParametersInOrder) {
    // The two pins differ in size and padding so that a mixed-up field shows: strides are 12 × 4 =
    // 48 and 10 × 4 + 3 = 43.
    Image in(12, 9, 4), out(10, 8, 4, 3);
    int32_t progress = 0, total = 0, kill = 0;
    uint8_t mask[16] = {};
    xml_node tree;
    tree.XmlAddTag(u"Run_Local").value = u"0";
    AddPin(tree, u"InputImage0", in);
    AddPin(tree, u"OutputImage0", out);
    tree.XmlAddTag(u"gamma").value = u"-40";  // present in another case: kept where it is
    AddAddress(tree.XmlAddTag(u"Mask"), u"Data", mask);
    AddAddress(tree, u"Processing_Ptr", &progress);
    AddAddress(tree, u"Processing_Size", &total);
    AddAddress(tree, u"Velox!KillSignal", &kill);
    tree.XmlAddTag(u"Velox!Enabled").value = u"1";
    tree.XmlAddTag(u"Velox!ExecutionSize").value = u"3";

    auto f = ImageFilterTestAccess::Read(tree, false);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->width, 10);  // the output pin's size wins
    EXPECT_EQ(f->height, 8);
    EXPECT_EQ(f->inStride, 48);
    EXPECT_EQ(f->outStride, 43);
    EXPECT_EQ(f->inPixelSize, 32);
    EXPECT_EQ(f->inData, in.data());
    EXPECT_EQ(f->outData, out.data());
    EXPECT_EQ(f->mask, mask);
    EXPECT_EQ(f->processedPtr, &progress);
    EXPECT_EQ(f->processingSizePtr, &total);
    EXPECT_EQ(f->killSignalPtr, &kill);
    EXPECT_EQ(f->multiCoreEnabled, 1);
    EXPECT_EQ(f->executionSize, 3);
    EXPECT_EQ(f->brightness, 0);
    EXPECT_EQ(f->contrast, 0);
    EXPECT_EQ(f->gamma, -40);
    EXPECT_EQ(f->selector, 511);
    EXPECT_EQ(f->taskIndex, 0);
    EXPECT_EQ(f->pendingProgress, 0);
    // Missing parameters are appended after the host's tags. No "Gamma" appears, because the
    // lower-case tag already answers for it.
    EXPECT_EQ(ChildNames(tree),
              (std::vector<std::u16string>{
                  u"Run_Local", u"InputImage0", u"OutputImage0", u"gamma", u"Mask",
                  u"Processing_Ptr", u"Processing_Size", u"Velox!KillSignal", u"Velox!Enabled",
                  u"Velox!ExecutionSize", u"Brightness", u"Contrast", u"Selector"}));
    EXPECT_EQ(tree.XmlGetChildStringValueByName(u"Selector"), u"511");
}

TEST(XmlToMyStruct, DefaultsWithoutRunControlAndMaskWithoutData) {
    Image img(5, 5, 1);
    xml_node tree;
    AddPin(tree, u"InputImage0", img);
    AddPin(tree, u"OutputImage0", img);
    // A mask tag without Data gives a null mask and the read still succeeds, whereas a pin without
    // Data makes it fail.
    tree.XmlAddTag(u"Mask");
    tree.XmlAddTag(u"Selector").value = u"7";
    auto f = ImageFilterTestAccess::Read(tree, false);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->mask, nullptr);
    EXPECT_EQ(f->processedPtr, nullptr);
    EXPECT_EQ(f->processingSizePtr, nullptr);
    EXPECT_EQ(f->killSignalPtr, nullptr);
    EXPECT_EQ(f->multiCoreEnabled, 0);
    EXPECT_EQ(f->executionSize, 1);
    EXPECT_EQ(f->selector, 7);
    EXPECT_EQ(tree.XmlGetChildStringValueByName(u"Selector"), u"7");
}

TEST(XmlToMyStruct, MalformedNumberRaisesTheParsingError) {
    Image img(5, 5, 1);
    xml_node tree;
    AddPin(tree, u"InputImage0", img);
    AddPin(tree, u"OutputImage0", img);
    // A hexadecimal prefix is not accepted as a number. The error leaves as an exception, not as a
    // null record, so a direct caller has to catch it.
    tree.XmlAddTag(u"Brightness").value = u"0x10";
    EXPECT_THROW(ImageFilterTestAccess::Read(tree, false), std::invalid_argument);
}

TEST(ExecuteFilter, KeepsProgressTotalAndAbortFlagInOrder) {
    Image in(300, 200, 3), out(300, 200, 3);
    // The cast keeps the low eight bits, so values wrap: byte 4 is 28, and byte 40 is 280 - 256 =
    // 24.
    for (size_t i = 0; i < in.pixels.size(); ++i)
        in.pixels[i] = static_cast<uint8_t>(i * 7);
    // Starting at -5 makes an untouched counter distinguishable from one set to 0.
    int32_t progress = -5, total = -5, kill = 0;
    xml_node tree;
    AddPin(tree, u"InputImage0", in);
    AddPin(tree, u"OutputImage0", out);
    tree.XmlAddTag(u"Brightness").value = u"10";
    AddAddress(tree, u"Processing_Ptr", &progress);
    AddAddress(tree, u"Processing_Size", &total);
    AddAddress(tree, u"Velox!KillSignal", &kill);
    const test::Marshalled buffer(tree);
    const auto before = buffer.copy();
    ASSERT_TRUE(ImageFilter::ExecuteFilter(buffer.get()));
    EXPECT_EQ(buffer.copy(), before);  // the host's buffer is only read
    // Progress counts pixels, not bytes: 300 × 200 = 60000, although the buffer holds 180000
    // bytes.
    EXPECT_EQ(total, 60000);
    EXPECT_EQ(progress, 60000);
    EXPECT_EQ(kill, 0);
    EXPECT_EQ(out.pixels[4], std::min(255, in.pixels[4] + 10));
}

TEST(ExecuteFilter, FailuresReportAndLeaveTheCountersAlone) {
    EXPECT_FALSE(ImageFilter::ExecuteFilter(nullptr));
    Image img(5, 5, 1);
    int32_t progress = -5;
    xml_node tree;
    AddPin(tree, u"InputImage0", img);
    AddAddress(tree, u"Processing_Ptr", &progress);
    // The temporary Marshalled lives until the end of the full expression, so its buffer stays
    // valid throughout the call.
    EXPECT_FALSE(ImageFilter::ExecuteFilter(test::Marshalled(tree).get()));
    EXPECT_EQ(progress, -5);
    EXPECT_EQ(LastErrorMessage(), "OutputImage0 is missing");
}

TEST(FilterCore, NullRecordIsRefused) {
    EXPECT_FALSE(ImageFilter::FilterCore(nullptr, 0, 0, 0, 0));
}

}  // namespace
}  // namespace FilterSpace
